#include "setup_log.h"

#include <cstdio>

namespace caller {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

SetupLog::~SetupLog() {
    if (IsOpen()) CloseHandle(file_);
}

DWORD SetupLog::Open(const wchar_t* path) {
    if (IsOpen()) return ERROR_ALREADY_INITIALIZED;
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    // Appending only: each write lands at the end, whoever else appends. With the reparse-point
    // flag a link at the name is opened itself, never followed, and then refused below.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1) {
        CloseHandle(file);
        return ERROR_CANT_ACCESS_FILE;
    }
    file_ = file;
    return 0;
}

DWORD SetupLog::Write(std::string_view line) {
    if (!IsOpen()) return ERROR_INVALID_HANDLE;
    std::string text;
    text.reserve(line.size() + 2);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // A line feed or an escape sequence in a line would forge lines or reach a terminal.
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHexDigits[byte >> 4];
            text += kHexDigits[byte & 0xF];
        } else {
            text += c;
        }
    }
    text += "\r\n";
    DWORD written = 0;
    if (!WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return GetLastError();
    return written == text.size() ? 0 : ERROR_WRITE_FAULT;
}

DWORD SetupLog::WriteStamped(std::string_view line) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, " [%04u-%02u-%02u %02u:%02u:%02u.%03u UTC]", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::string text(line);
    text += stamp;
    return Write(text);
}

std::string AnsiText(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string(text.size(), '?');
    std::string ansi(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, ansi.data(), needed, nullptr, nullptr);
    return ansi;
}

}  // namespace caller
