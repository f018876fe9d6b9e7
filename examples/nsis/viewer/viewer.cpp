// A debug-output viewer for the scenarios, reading as DebugView's "Capture Win32" does: the
// shared buffer DBWIN_BUFFER and its two events, which OutputDebugStringA fills only when no
// debugger took the line and the process's own handlers let it through.
//
//   viewer.exe OUTPUT STOP
//
// Makes OUTPUT once it listens, then appends each line it reads to it (without its line end),
// until the file STOP exists. Exit code 0, or 1 when it could not listen (another viewer runs).
#include <windows.h>

#include <cstring>
#include <string>

namespace {

struct Buffer {
    DWORD process;
    char text[4096 - sizeof(DWORD)];
};

void Append(HANDLE output, std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    line += "\r\n";
    DWORD written = 0;
    WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    if (!ready || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
    HANDLE filled = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Buffer), "DBWIN_BUFFER");
    const auto* buffer =
        mapping ? static_cast<const Buffer*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(Buffer))) : nullptr;
    if (!filled || !buffer) return 1;
    HANDLE output = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return 1;
    SetEvent(ready);
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        if (WaitForSingleObject(filled, 100) != WAIT_OBJECT_0) continue;
        Append(output, std::string(buffer->text, strnlen(buffer->text, sizeof buffer->text)));
        SetEvent(ready);
    }
    CloseHandle(output);
    UnmapViewOfFile(buffer);
    CloseHandle(mapping);
    CloseHandle(filled);
    CloseHandle(ready);
    return 0;
}
