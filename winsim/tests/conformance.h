// Shared by the conformance tests. Win32 only, so that the same source runs
// natively against winsim and, built with mingw, under Wine.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <winsim/win32.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace conformance {

// The scratch places of the tests; every fixture removes its own part first and last.
constexpr const char* kScratchFolder = "C:\\TesselConformance";
constexpr const char* kScratchKey = "Software\\TesselConformance";

// Wine's ntdll exports wine_get_version; Windows' and winsim's do not.
inline bool RunningOnWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Writes `bytes` into a new file, replacing one that is there.
inline ::testing::AssertionResult WriteBytes(const std::string& path, std::string_view bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure() << "CreateFileA " << path << ": error " << GetLastError();
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || written != bytes.size())
        return ::testing::AssertionFailure() << "WriteFile " << path << ": error " << error;
    return ::testing::AssertionSuccess();
}

// The whole content of a file; empty when it does not open.
inline std::string ReadBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string content;
    char block[4096];
    DWORD read = 0;
    while (ReadFile(file, block, sizeof block, &read, nullptr) && read > 0) content.append(block, read);
    CloseHandle(file);
    return content;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Removes a folder with everything below it, read-only items included; an absent folder is fine.
inline void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path.c_str());
        return;
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    for (const auto& name : names) RemoveTree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
}

// A scratch folder below kScratchFolder, fresh for each test and removed after it.
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(const char* name) : root_(std::string(kScratchFolder) + "\\" + name) {}
    void SetUp() override {
        RemoveTree(root_);
        CreateDirectoryA(kScratchFolder, nullptr);
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr)) << root_ << ": error " << GetLastError();
    }
    void TearDown() override {
        RemoveTree(root_);
        RemoveDirectoryA(kScratchFolder);  // fails while another area's folder is there, which is fine
    }
    std::string Path(std::string_view name) const { return root_ + "\\" + std::string(name); }

    std::string root_;
};

// Deletes a key with its subkeys, in the view `view` (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY); absent is fine.
inline void DeleteKeyTree(HKEY root, const std::string& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return;
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0; RegEnumKeyA(key, index, name, sizeof name) == ERROR_SUCCESS; ++index) names.push_back(name);
    RegCloseKey(key);
    for (const auto& child : names) DeleteKeyTree(root, path + "\\" + child, view);
    RegDeleteKeyExA(root, path.c_str(), view, 0);
}

}  // namespace conformance

// Labels the failures of one row of a table of cases with its number and label.
#define SCOPED_ROW(index, row) SCOPED_TRACE(::testing::Message() << "row " << (index) << ": " << (row).label)

// A behaviour in which Wine differs from Windows: the test is skipped under Wine, with the reason.
#define SKIP_ON_WINE(reason)                                                                        \
    do {                                                                                            \
        if (::conformance::RunningOnWine()) GTEST_SKIP() << "known difference of Wine: " << reason; \
    } while (0)
