// winsim: child processes, windows and messages, message boxes, WinExec.
#include "state.h"

#include <cstring>

using namespace winsim;

namespace {

// The program a command line names: the quoted first word, or the text up to the first blank.
std::string ProgramOf(std::string_view command_line) {
    // Blanks before the first word are passed over; a line of blanks alone names no program.
    std::size_t start = command_line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return "";
    if (command_line[start] == '"') {
        // The quotes are left out of the result, so "C:\a b\x.exe" /s gives C:\a b\x.exe. With no
        // closing quote, the rest of the line is the name.
        const auto close = command_line.find('"', start + 1);
        return std::string(command_line.substr(start + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                           : close - start - 1));
    }
    const auto end = command_line.find_first_of(" \t", start);
    return std::string(command_line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Tells whether the caller filled in anything besides cb: the size is copied into a zeroed
// structure first, so a byte-wise comparison differs only where some other field was set.
bool RestZero(const STARTUPINFOA& info) {
    STARTUPINFOA zero{};
    zero.cb = info.cb;
    return std::memcmp(&zero, &info, sizeof info) == 0;
}

}  // namespace

// Starts no real process. The program is looked up in the simulated file system, the arguments are
// kept as a ProcessStart, and the function registered for that program, if there is one, runs
// before the call returns.
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
    const std::string command_line = lpCommandLine ? lpCommandLine : "";
    if (auto error = Enter("CreateProcessA", lpApplicationName ? lpApplicationName : command_line)) {
        SetLastError(*error);
        return FALSE;
    }
    if (!lpStartupInfo || !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An application name is taken whole, blanks included; only a bare command line has its first
    // word cut out.
    const std::string program = lpApplicationName ? std::string(lpApplicationName) : ProgramOf(command_line);
    // a program path beyond MAX_PATH is not found, even where the file is there (so Wine does)
    if (program.size() > MAX_PATH - 1) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    Lookup found = program.empty() ? Lookup{} : FindPath(program.c_str(), true);
    if (!found.node || found.node->folder) {
        // A folder is refused with access denied. Otherwise the lookup's own error goes first, and
        // ERROR_FILE_NOT_FOUND covers a lookup that set none, such as one skipped for an empty
        // name.
        SetLastError(found.node ? ERROR_ACCESS_DENIED : (found.error ? found.error : ERROR_FILE_NOT_FOUND));
        return FALSE;
    }
    auto& s = Current();
    ProcessStart start;
    if (lpApplicationName) start.application_name = lpApplicationName;
    start.command_line = command_line;
    start.program = found.path;
    start.process_attributes_null = lpProcessAttributes == nullptr;
    start.thread_attributes_null = lpThreadAttributes == nullptr;
    start.inherit_handles = bInheritHandles;
    start.creation_flags = dwCreationFlags;
    start.environment_null = lpEnvironment == nullptr;
    if (lpCurrentDirectory) start.current_directory = lpCurrentDirectory;
    start.startup_cb = lpStartupInfo->cb;
    start.startup_rest_zero = RestZero(*lpStartupInfo);
    // Read before the push, this is the place of the new record; the ids and both handles are
    // derived from it.
    const std::size_t index = s.processes.size();
    s.processes.push_back(start);
    // The key must be formed as register_program forms it, from the upper-cased physical path, or
    // the registered function is not found. It gets the stored record, not the local one, so what
    // it changes there is kept.
    if (auto it = s.programs.find(Upper(found.path)); it != s.programs.end() && it->second)
        it->second(*s.machine, s.processes[index]);
    lpProcessInformation->hProcess = s.NewHandle();
    lpProcessInformation->hThread = s.NewHandle();
    // The first process gets ids 1000 and 2000, the second 1004 and 2004.
    lpProcessInformation->dwProcessId = static_cast<DWORD>(1000 + index * 4);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(2000 + index * 4);
    // Both handles lead to the same record; the flag tells the thread's handle from the process's.
    s.process_handles[lpProcessInformation->hProcess] = {index, false};
    s.process_handles[lpProcessInformation->hThread] = {index, true};
    return TRUE;
}

// Returns at once, whatever the timeout: the program's function has already finished inside
// CreateProcessA. The timeout is kept with the process so that it can be looked at later.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    if (auto error = Enter("WaitForSingleObject", std::to_string(dwMilliseconds))) {
        SetLastError(*error);
        return WAIT_FAILED;
    }
    auto& s = Current();
    auto it = s.process_handles.find(hHandle);
    if (it == s.process_handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    s.processes[it->second.process].waits.push_back(dwMilliseconds);
    return WAIT_OBJECT_0;
}

// Reports exit code 0 for a known handle. A null lpExitCode gets the same error as an unknown
// handle.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (auto error = Enter("GetExitCodeProcess", "")) {
        SetLastError(*error);
        return FALSE;
    }
    if (!Current().process_handles.count(hProcess) || !lpExitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = 0;
    return TRUE;
}

UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
    // WinExec reports failure by a result below 32, so a larger error code would read as success
    // and becomes 0: 5 stays 5, 1004 turns into 0.
    if (auto error = Enter("WinExec", Subject(lpCmdLine))) return *error < 32 ? *error : 0;
    auto& s = Current();
    const std::string command = lpCmdLine ? lpCmdLine : "";
    // Kept before the lookup, so commands that fail are listed too, in the form "setup.exe /s
    // (show 1)".
    s.winexecs.push_back(command + " (show " + std::to_string(uCmdShow) + ")");
    const std::string program = ProgramOf(command);
    Lookup found = program.empty() ? Lookup{} : FindPath(program.c_str(), true);
    if (!found.node || found.node->folder) return ERROR_FILE_NOT_FOUND;
    // Any result above 31 means success to a caller of WinExec.
    return 33;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    if (auto error = Enter("FindWindowA", Subject(lpWindowName))) {
        SetLastError(*error);
        return nullptr;
    }
    (void)lpClassName;  // windows of every class are searched; the system's code passes none
    // The whole title must match, without regard to case. A null title matches no window, and the
    // first match wins.
    for (const auto& [handle, window] : Current().windows_by_handle)
        if (lpWindowName && EqualNoCase(window.title, lpWindowName)) return handle;
    return nullptr;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (auto error = Enter("SendMessageA", std::to_string(Msg))) {
        SetLastError(*error);
        return 0;
    }
    auto& s = Current();
    auto it = s.windows_by_handle.find(hWnd);
    if (it == s.windows_by_handle.end()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Noted before the window's function runs, so messages which that function sends in turn come
    // later in the list.
    s.sent.push_back({hWnd, Msg, wParam, lParam});
    // A copy, because the function may remove its own window while it runs, which would destroy
    // the one held in the map.
    WindowProc proc = it->second.proc;
    return proc ? proc(*s.machine, hWnd, Msg, wParam, lParam) : 0;
}

// No box is shown and nothing waits: its contents are noted and the answer is IDOK, whatever
// buttons uType asks for.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    if (auto error = Enter("MessageBoxA", Subject(lpText))) {
        SetLastError(*error);
        return 0;
    }
    MessageBoxShown box;
    box.owner = hWnd;
    box.text = lpText ? lpText : "";
    if (lpCaption) box.caption = lpCaption;
    box.type = uType;
    Current().boxes.push_back(box);
    return IDOK;
}

namespace winsim {

void Machine::register_program(std::string_view path, Program program) {
    // CreateProcessA needs a file at the path before it looks for a registered function, so a
    // missing one is made; an existing file keeps its content.
    if (!exists(path)) write_file(path, "MZ");
    state_->programs[Upper(PhysicalPath(path, false, false))] = std::move(program);
}
const std::vector<ProcessStart>& Machine::processes() const { return state_->processes; }

// The counter only moves up, in steps of 4, so the handle of a removed window is not given to a
// later one.
HWND Machine::add_window(std::string_view title, WindowProc proc) {
    HWND handle = reinterpret_cast<HWND>(state_->next_window += 4);
    state_->windows_by_handle[handle] = Window{std::string(title), std::move(proc)};
    return handle;
}
// From here on SendMessageA answers ERROR_INVALID_WINDOW_HANDLE for this handle; removing an
// unknown window does nothing.
void Machine::remove_window(HWND window) { state_->windows_by_handle.erase(window); }
bool Machine::window_exists(HWND window) const { return state_->windows_by_handle.count(window) != 0; }
const std::vector<SentMessage>& Machine::sent_messages() const { return state_->sent; }
const std::vector<MessageBoxShown>& Machine::message_boxes() const { return state_->boxes; }
const std::vector<std::string>& Machine::winexec_commands() const { return state_->winexecs; }

}  // namespace winsim
