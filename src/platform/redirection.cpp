#include "platform/redirection.h"

namespace platform {

RedirectionSwitch FindRedirectionSwitch() {
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (!kernel) return nullptr;
    FARPROC found = GetProcAddress(kernel, "Wow64EnableWow64FsRedirection");
    return found ? reinterpret_cast<RedirectionSwitch>(reinterpret_cast<void*>(found)) : nullptr;
}

}  // namespace platform
