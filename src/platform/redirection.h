// The WOW64 file-system redirection switch of the calling thread.
#pragma once

#include "platform/win32.h"

namespace platform {

// Wow64EnableWow64FsRedirection, as the system offers it.
using RedirectionSwitch = BOOLEAN(WINAPI*)(BOOLEAN);

// The switch, looked up by name in "kernel32"; null on a system without it.
RedirectionSwitch FindRedirectionSwitch();

// Redirection off for the holder's life, and on again however the scope ends
// through the same switch: a second lookup that failed would leave it off.
class ScopedRedirectionOff {
public:
    ScopedRedirectionOff() : switch_(FindRedirectionSwitch()) {
        if (switch_) switch_(FALSE);
    }
    ~ScopedRedirectionOff() {
        if (switch_) switch_(TRUE);
    }
    ScopedRedirectionOff(const ScopedRedirectionOff&) = delete;
    ScopedRedirectionOff& operator=(const ScopedRedirectionOff&) = delete;

private:
    RedirectionSwitch switch_;
};

}  // namespace platform
