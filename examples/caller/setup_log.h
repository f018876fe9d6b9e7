// The setup program's log: a text file that lines are appended to, opened so that a name set up
// in advance by someone else cannot send the lines into another file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace caller {

// An open log. Each line is written as it comes, so a run that hangs or is killed keeps what
// came before.
class SetupLog {
public:
    SetupLog() = default;
    ~SetupLog();
    SetupLog(const SetupLog&) = delete;
    SetupLog& operator=(const SetupLog&) = delete;

    // Opens `path` for appending, made when missing, refusing a link, a folder, a device or a
    // file with more than one name (ERROR_CANT_ACCESS_FILE). Returns 0 or the Windows error.
    DWORD Open(const wchar_t* path);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // Appends the bytes of `line` (ANSI text), control characters written as "\xNN", then CR LF.
    // Returns 0 or the Windows error.
    DWORD Write(std::string_view line);
    // The same with " [YYYY-MM-DD hh:mm:ss.mmm UTC]" after the line, the time of the call.
    DWORD WriteStamped(std::string_view line);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The text in the ANSI code page; characters it cannot hold become "?".
std::string AnsiText(std::wstring_view text);

}  // namespace caller
