#include "platform/diagnostics.h"

#include <cstdio>

namespace platform {

namespace {

DiagnosticSink g_sink = nullptr;
void* g_context = nullptr;

// For "%.*s", which wants a pointer even for no text.
int Length(std::string_view text) { return static_cast<int>(text.size()); }
const char* Text(std::string_view text) { return text.empty() ? "" : text.data(); }

}  // namespace

std::size_t FormatDiagnostic(const Diagnostic& event, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    char where[kDiagnosticLineSize] = {};
    if (!event.file.empty() && event.line != 0)
        std::snprintf(where, sizeof where, "%.*s:%lu", Length(event.file), Text(event.file),
                      static_cast<unsigned long>(event.line));
    else if (!event.file.empty())
        std::snprintf(where, sizeof where, "%.*s", Length(event.file), Text(event.file));
    else
        std::snprintf(where, sizeof where, "%.*s%s%.*s", Length(event.step), Text(event.step),
                      event.step.empty() || event.subject.empty() ? "" : " ", Length(event.subject),
                      Text(event.subject));
    char error[32] = {};
    if (event.error != 0) std::snprintf(error, sizeof error, " (error %lu)", static_cast<unsigned long>(event.error));
    const int written =
        std::snprintf(buffer, size, "%.*s%.*s %s: %.*s%s\n", Length(kDiagnosticPrefix), Text(kDiagnosticPrefix),
                      Length(event.code), Text(event.code), where, Length(event.reason), Text(event.reason), error);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // a line cut short still ends as a line
    if (static_cast<std::size_t>(written) >= size) {
        if (size >= 2) buffer[size - 2] = '\n';
        return size - 1;
    }
    return static_cast<std::size_t>(written);
}

void Report(const Diagnostic& event) {
    const DWORD error = GetLastError();
    if (g_sink) {
        g_sink(event, g_context);
    } else {
        char line[kDiagnosticLineSize];
        FormatDiagnostic(event, line, sizeof line);
        OutputDebugStringA(line);
    }
    SetLastError(error);
}

void ReportText(std::string_view code, std::string_view file, DWORD line, std::string_view reason, DWORD error) {
    Report({code, file, line, {}, {}, reason, error});
}

void ReportStep(std::string_view code, std::string_view step, std::string_view subject, std::string_view reason,
                DWORD error) {
    Report({code, {}, 0, step, subject, reason, error});
}

ScopedDiagnosticSink::ScopedDiagnosticSink(DiagnosticSink sink, void* context)
    : previous_sink_(g_sink), previous_context_(g_context) {
    g_sink = sink;
    g_context = context;
}

ScopedDiagnosticSink::~ScopedDiagnosticSink() {
    g_sink = previous_sink_;
    g_context = previous_context_;
}

}  // namespace platform
