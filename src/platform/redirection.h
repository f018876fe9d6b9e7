// The WOW64 file-system redirection switch of the calling thread.
#pragma once

#include "platform/win32.h"

namespace platform {

// Turns the redirection of system32 to SysWOW64 on or off for the calling
// thread, looking the switch up by name in "kernel32" each time; on a system
// without it nothing happens.
void SetFsRedirection(bool enabled);

// Redirection off for the holder's life, on again however the scope ends.
class ScopedRedirectionOff {
public:
    ScopedRedirectionOff() { SetFsRedirection(false); }
    ~ScopedRedirectionOff() { SetFsRedirection(true); }
    ScopedRedirectionOff(const ScopedRedirectionOff&) = delete;
    ScopedRedirectionOff& operator=(const ScopedRedirectionOff&) = delete;
};

}  // namespace platform
