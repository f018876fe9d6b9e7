#include "entry/programs.h"

#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <vector>

namespace entry {

#if defined(_WIN32) && !defined(_WIN64) && !defined(TESSEL_WINSIM)
static_assert(sizeof(STARTUPINFOA) == 68, "the start-up record of a 32-bit process");
#endif

void CloseRunningApp() {
    if (HWND window = FindWindowA(nullptr, names::kApplicationWindowTitle))
        SendMessageA(window, WM_COMMAND, names::kApplicationCloseCommand, 0);
}

bool RunProgram(const std::string& command_line, DWORD creation_flags) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessA may write into the command line
    std::vector<char> command(command_line.begin(), command_line.end());
    command.push_back('\0');
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, creation_flags, nullptr, nullptr, &startup,
                        &started)) {
        platform::ReportStep(platform::kStepFailed, "RunProgram", command_line, "the program did not start",
                             GetLastError());
        return false;
    }
    platform::UniqueHandle process(started.hProcess);
    platform::UniqueHandle thread(started.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    process.reset();
    thread.reset();
    return true;
}

bool RunIfPresent(const std::string& path) {
    if (!PathFileExistsA(path.c_str())) return false;
    RunProgram(platform::CommandLine(path), 0);
    return true;
}

}  // namespace entry
