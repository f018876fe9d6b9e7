#include "platform/redirection.h"

namespace platform {

void SetFsRedirection(bool enabled) {
    using Switch = BOOLEAN(WINAPI*)(BOOLEAN);
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (!kernel) return;
    FARPROC found = GetProcAddress(kernel, "Wow64EnableWow64FsRedirection");
    if (!found) return;
    reinterpret_cast<Switch>(reinterpret_cast<void*>(found))(enabled ? TRUE : FALSE);
}

}  // namespace platform
