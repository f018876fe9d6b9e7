// Catches the process's debug output (OutputDebugStringA and W) as it is made, for a holder's
// life, and hands each line to a callback. The lines go on to a debugger or debug-output viewer
// as before.
#pragma once

#include <windows.h>

#include <string_view>

namespace caller {

// Receives one line of debug output, without its line end; it may hold any bytes but NUL.
// Called on the thread that made the line, one call at a time.
using DebugLineSink = void (*)(std::string_view line, void* context);

// Windows delivers a line of debug output as the exception DBG_PRINTEXCEPTION_C, first to a
// debugger when one is attached (which then takes the line, and the process never sees the
// exception), otherwise to the process's vectored handlers and then to OutputDebugStringA's own
// handler, which passes it to a debug-output viewer. A vectored handler that only looks and
// lets the search go on therefore sees every line no debugger takes, and nothing else changes.
class DebugOutputCapture {
public:
    DebugOutputCapture(DebugLineSink sink, void* context);
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // Whether the handler is in place (AddVectoredExceptionHandler can fail).
    bool Active() const { return handler_ != nullptr; }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* exception);

    DebugLineSink sink_;
    void* context_;
    PVOID handler_ = nullptr;
};

}  // namespace caller
