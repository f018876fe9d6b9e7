// The library's one diagnostic channel: what it passes over in the package (a line, a value, a
// file, an option, an overlay, a mixer mapping) and which step of a sequence failed, one event
// at a time. Nothing else changes for it: no file, no registry value, no result. In the DLL each
// event becomes one line of debug output (OutputDebugStringA), which a debugger or a debug-output
// viewer shows and which costs next to nothing when none listens; a program that runs the
// library in its own process, as the package check does, collects the events instead.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <string_view>

namespace platform {

// One event. Its texts need to live only until Report returns.
struct Diagnostic {
    std::string_view code;    // short and stable, lower case with hyphens: what happened
    std::string_view file;    // the package file, for an event about package text; else empty
    DWORD line = 0;           // the line of that file, counted from 1; 0 for the file as a whole
    std::string_view step;    // the step of a sequence, for an event that is not about package text
    std::string_view reason;  // why, in one line
    DWORD error = 0;          // the Windows error of the failed call, 0 when there is none
};

// Receives the events in place of the debug output; `context` is the one given with it.
using DiagnosticSink = void (*)(const Diagnostic& event, void* context);

// What begins each line of the library's debug output.
inline constexpr std::string_view kDiagnosticPrefix = "Tessel64: ";

// The room a line takes at most, its terminator included; a longer line is cut.
inline constexpr std::size_t kDiagnosticLineSize = 1024;

// Sends one event to the sink of the moment, or as one line of debug output when there is none.
// GetLastError reads afterwards as it read before: the code around a report may still look at
// the error of its own last call, and OutputDebugStringA does not keep it.
void Report(const Diagnostic& event);

// The event's line of debug output, terminated, into `buffer` of `size` bytes (cut to fit):
// "Tessel64: <code> <file>:<line>: <reason> (error <n>)\n", with the step in place of the file
// and line when there is no file, and without the error part when there is no error. Returns
// the length written, the terminator not counted.
std::size_t FormatDiagnostic(const Diagnostic& event, char* buffer, std::size_t size);

// Sends the events to `sink` for the holder's life, in place of the one before it, which it
// puts back at the end. The channel is process-wide, like the sequences that use it.
class ScopedDiagnosticSink {
public:
    ScopedDiagnosticSink(DiagnosticSink sink, void* context);
    ~ScopedDiagnosticSink();
    ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
    ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
    DiagnosticSink previous_sink_;
    void* previous_context_;
};

}  // namespace platform
