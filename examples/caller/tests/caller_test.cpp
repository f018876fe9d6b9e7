// TesselCaller.dll through its exports, as a setup program calls it: the call, the lines in the
// log, the reasons it could not call, and the log that it refuses. Built with mingw, run under
// Wine; TesselCaller.dll and the stand-in library lie beside this program.
#include "tessel_caller.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CallExport = DWORD(WINAPI*)(HWND, LPCWSTR, LPCWSTR, INT*);
using AppendExport = DWORD(WINAPI*)(LPCWSTR, LPCWSTR);

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\'));
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::ifstream file(Narrow(path), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) lines.push_back(line);
    return lines;
}

// The caller library, the exports by their undecorated names, and a package folder of its own
// in the temporary folder whose QEVHDAud\Tessel64.dll is the stand-in.
class CallerTest : public testing::Test {
protected:
    void SetUp() override {
        caller_ = LoadLibraryW((ProgramFolder() + L"\\TesselCaller.dll").c_str());
        ASSERT_NE(caller_, nullptr) << GetLastError();
        install_ = reinterpret_cast<CallExport>(reinterpret_cast<void*>(GetProcAddress(caller_, "CallInstallAudio")));
        uninstall_ =
            reinterpret_cast<CallExport>(reinterpret_cast<void*>(GetProcAddress(caller_, "CallUnInstallAudio")));
        append_ =
            reinterpret_cast<AppendExport>(reinterpret_cast<void*>(GetProcAddress(caller_, "AppendSetupLogLine")));
        ASSERT_TRUE(install_ && uninstall_ && append_);

        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"caller-test-" + std::to_wstring(GetCurrentProcessId());
        RemoveTree(root_);
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        package_ = root_ + L"\\Package Root";
        ASSERT_TRUE(CreateDirectoryW(package_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((package_ + L"\\QEVHDAud").c_str(), nullptr));
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\caller-fake-library.dll").c_str(),
                              (package_ + L"\\QEVHDAud\\Tessel64.dll").c_str(), FALSE));
        log_ = root_ + L"\\setup.log";
    }
    void TearDown() override {
        if (caller_) FreeLibrary(caller_);
        if (!root_.empty()) RemoveTree(root_);
    }

    HMODULE caller_ = nullptr;
    CallExport install_ = nullptr;
    CallExport uninstall_ = nullptr;
    AppendExport append_ = nullptr;
    std::wstring root_, package_, log_;
};

const std::regex kStamp(R"( \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} UTC\]$)");

// Each line of the log, which must end in its time stamp, without the stamp.
std::vector<std::string> Unstamped(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        std::smatch stamp;
        EXPECT_TRUE(std::regex_search(line, stamp, kStamp)) << line;
        texts.push_back(stamp.empty() ? line : line.substr(0, stamp.position(0)));
    }
    return texts;
}

TEST_F(CallerTest, InstallAudioIsCalledInThePackageRootAndItsLinesGoToTheLog) {
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_EQ(append_(log_.c_str(), L"the setup program's line"), 0u);
    INT result = 12345;
    ASSERT_EQ(install_(nullptr, package_.c_str(), log_.c_str(), &result), 0u);
    EXPECT_EQ(result, 0);

    std::vector<std::string> lines = ReadLines(log_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "the setup program's line\r");
    for (std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
        line.pop_back();
    }
    lines.erase(lines.begin());
    const std::vector<std::string> expected = {
        "fake: attached",
        "Tessel64: first",
        "no line end",
        "two",
        "lines",
        "escape \\x1B[31m and a tab\\x09",
        "long " + std::string(3000, 'x'),
        "wide",
        "fake: current folder " + Narrow(package_),
        "fake: detached",
    };
    EXPECT_EQ(Unstamped(lines), expected);

    wchar_t after[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(after, before);
}

TEST_F(CallerTest, UnInstallAudioGivesItsResultAndAPackageRootWithABackslashAtItsEndIsTheSame) {
    INT result = 12345;
    ASSERT_EQ(uninstall_(nullptr, (package_ + L"\\").c_str(), log_.c_str(), &result), 0u);
    EXPECT_EQ(result, -1);
    const std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Unstamped({lines[1].substr(0, lines[1].size() - 1)})[0], "fake: current folder " + Narrow(package_));
}

// No log, or one that is refused: the call is made all the same.
TEST_F(CallerTest, WithoutALogTheCallIsMadeAllTheSame) {
    const std::wstring folder_as_log = root_;
    for (const wchar_t* log : {static_cast<const wchar_t*>(nullptr), L"", folder_as_log.c_str()}) {
        INT result = 12345;
        EXPECT_EQ(install_(nullptr, package_.c_str(), log, &result), 0u);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(CallerTest, WhyTheExportCouldNotBeCalled) {
    const std::wstring empty_package = root_ + L"\\empty";
    ASSERT_TRUE(CreateDirectoryW(empty_package.c_str(), nullptr));
    const std::wstring other_library = root_ + L"\\other";
    ASSERT_TRUE(CreateDirectoryW(other_library.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((other_library + L"\\QEVHDAud").c_str(), nullptr));
    // a DLL without the exports
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\TesselCaller.dll").c_str(),
                          (other_library + L"\\QEVHDAud\\Tessel64.dll").c_str(), FALSE));
    const std::wstring too_long = root_ + L"\\" + std::wstring(MAX_PATH - 10 - root_.size(), L'a');
    ASSERT_TRUE(CreateDirectoryW(too_long.c_str(), nullptr));
    const std::wstring missing = root_ + L"\\missing";
    struct Case {
        const wchar_t* root;
        bool with_result;
        DWORD error;
    } cases[] = {
        {empty_package.c_str(), true, ERROR_MOD_NOT_FOUND},
        {other_library.c_str(), true, ERROR_PROC_NOT_FOUND},
        {missing.c_str(), true, ERROR_FILE_NOT_FOUND},
        {too_long.c_str(), true, ERROR_INVALID_PARAMETER},
        {nullptr, true, ERROR_INVALID_PARAMETER},  // 5
        {L"", true, ERROR_INVALID_PARAMETER},
        {package_.c_str(), false, ERROR_INVALID_PARAMETER},
    };
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        INT result = 12345;
        EXPECT_EQ(install_(nullptr, cases[row].root, log_.c_str(), cases[row].with_result ? &result : nullptr),
                  cases[row].error)
            << "row " << row;
        EXPECT_EQ(result, 12345) << "row " << row;
        wchar_t after[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, after);
        EXPECT_STREQ(after, before) << "row " << row;
    }
}

TEST_F(CallerTest, LogLinesAreAppendedInTheAnsiCodePageWithControlCharactersShown) {
    const std::wstring log = root_ + L"\\new.log";
    ASSERT_EQ(append_(log.c_str(), L"first"), 0u);
    ASSERT_EQ(append_(log.c_str(), L"\x65e5\x672c \x1b[2J line\nfeed"), 0u);
    ASSERT_EQ(append_(log.c_str(), L""), 0u);
    const std::vector<std::string> expected = {"first\r", "?? \\x1B[2J line\\x0Afeed\r", "\r"};
    EXPECT_EQ(ReadLines(log), expected);
}

// Someone who may write the temporary folder sets up the log's name in advance as a second name
// of a file of theirs choosing: the line is refused and the other file stays as it was.
TEST_F(CallerTest, ALogWithASecondNameIsRefused) {
    const std::wstring victim = root_ + L"\\victim.txt";
    {
        std::ofstream(Narrow(victim), std::ios::binary) << "victim\n";
    }
    const std::wstring log = root_ + L"\\hard.log";
    ASSERT_TRUE(CreateHardLinkW(log.c_str(), victim.c_str(), nullptr)) << GetLastError();
    EXPECT_EQ(append_(log.c_str(), L"line"), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
    INT result = 12345;
    EXPECT_EQ(install_(nullptr, package_.c_str(), log.c_str(), &result), 0u);
    EXPECT_EQ(ReadLines(victim), std::vector<std::string>{"victim"});
    EXPECT_NE(append_(root_.c_str(), L"line"), 0u);
}

// Run only as the debuggee of the test below, which names the package and the log.
TEST(CallerDebuggee, DISABLED_Install) {
    HMODULE caller = LoadLibraryW((ProgramFolder() + L"\\TesselCaller.dll").c_str());
    ASSERT_NE(caller, nullptr);
    const auto install =
        reinterpret_cast<CallExport>(reinterpret_cast<void*>(GetProcAddress(caller, "CallInstallAudio")));
    wchar_t package[MAX_PATH] = {}, log[MAX_PATH] = {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"CALLER_TEST_PACKAGE", package, MAX_PATH));
    ASSERT_TRUE(GetEnvironmentVariableW(L"CALLER_TEST_LOG", log, MAX_PATH));
    INT result = 12345;
    EXPECT_EQ(install(nullptr, package, log, &result), 0u);
    EXPECT_EQ(result, 0);
    FreeLibrary(caller);
}

// A debugger takes each line before the process sees it: it still gets every line, and the log
// says where they went instead of looking as if the library had nothing to say.
TEST_F(CallerTest, UnderADebuggerTheDebuggerTakesTheLinesAndTheLogSaysSo) {
    SetEnvironmentVariableW(L"CALLER_TEST_PACKAGE", package_.c_str());
    SetEnvironmentVariableW(L"CALLER_TEST_LOG", log_.c_str());
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=CallerDebuggee.DISABLED_Install";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                               nullptr, &startup, &process))
        << GetLastError();
    std::vector<std::string> seen;
    DWORD exit_code = 1;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 60000)) break;
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT && !event.u.DebugString.fUnicode) {
            std::string text(event.u.DebugString.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, event.u.DebugString.lpDebugStringData, text.data(), text.size(), &read);
            text.resize(strnlen(text.c_str(), read));
            seen.push_back(text);
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                   event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            exit_code = event.u.ExitProcess.dwExitCode;
            running = false;
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
            CloseHandle(event.u.LoadDll.hFile);
        } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile) {
            CloseHandle(event.u.CreateProcessInfo.hFile);
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exit_code, 0u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Tessel64: first\n"), seen.end());

    std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 1u);
    lines[0].pop_back();
    EXPECT_EQ(Unstamped(lines)[0],
              "TesselCaller: a debugger is attached: it takes the library's lines, and this log does not get them");
}

}  // namespace
