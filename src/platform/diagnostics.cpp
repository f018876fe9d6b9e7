#include "platform/diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

DiagnosticSink g_sink = nullptr;
void* g_context = nullptr;

// The events of the call under way, by their fingerprints. A call that reports more different
// events than this reports the rest every time: a repeat is a nuisance, a lost event is not.
constexpr std::size_t kRememberedEvents = 512;
std::uint64_t g_seen[kRememberedEvents];
std::size_t g_seen_count = 0;
bool g_in_call = false;

std::uint64_t Fingerprint(const Diagnostic& event) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    const auto add = [&](std::string_view text) {
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xFFu) * 1099511628211ull;  // a separator no text byte of a field ends with alone
    };
    char numbers[24];
    std::snprintf(numbers, sizeof numbers, "%lu/%lu", static_cast<unsigned long>(event.line),
                  static_cast<unsigned long>(event.error));
    for (std::string_view field : {event.code, event.file, event.step, event.subject, event.reason,
                                   std::string_view(numbers)})
        add(field);
    return hash;
}

// Whether the call under way has reported this event already; remembers it when not.
bool ReportedInThisCall(const Diagnostic& event) {
    if (!g_in_call) return false;
    const std::uint64_t fingerprint = Fingerprint(event);
    if (std::find(g_seen, g_seen + g_seen_count, fingerprint) != g_seen + g_seen_count) return true;
    if (g_seen_count < kRememberedEvents) g_seen[g_seen_count++] = fingerprint;
    return false;
}

// Parts written one after another into a buffer, each cut at `limit` (a length of the line).
class LineWriter {
public:
    LineWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void Add(std::string_view text, std::size_t limit) {
        limit = std::min(limit, capacity_);
        if (length_ >= limit) return;
        const std::size_t count = std::min(text.size(), limit - length_);
        if (count > 0) std::memcpy(buffer_ + length_, text.data(), count);
        length_ += count;
    }
    void Add(std::string_view text) { Add(text, capacity_); }
    std::size_t length() const { return length_; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t FormatDiagnostic(const Diagnostic& event, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    char line_number[16] = {};
    if (!event.file.empty() && event.line != 0)
        std::snprintf(line_number, sizeof line_number, ":%lu", static_cast<unsigned long>(event.line));
    char error[32] = {};
    if (event.error != 0) std::snprintf(error, sizeof error, " (error %lu)", static_cast<unsigned long>(event.error));
    const bool about_text = !event.file.empty();
    const std::string_view place[] = {
        about_text ? event.file : event.step,
        about_text ? std::string_view(line_number)
                   : (event.step.empty() || event.subject.empty() ? std::string_view() : std::string_view(" ")),
        about_text ? std::string_view() : event.subject,
    };
    const std::string_view head[] = {kDiagnosticPrefix, event.code, " ", place[0], place[1], place[2], ": "};
    const std::string_view tail[] = {error, "\n"};
    std::size_t fixed = 0;
    for (auto part : head) fixed += part.size();
    for (auto part : tail) fixed += part.size();

    // the terminator takes one byte, the line feed is kept in the last
    const std::size_t capacity = size - 1;
    constexpr std::string_view kCut = "...";
    LineWriter line(buffer, capacity);
    if (fixed + event.reason.size() <= capacity) {
        for (auto part : head) line.Add(part);
        line.Add(event.reason);
        for (auto part : tail) line.Add(part);
    } else if (fixed + kCut.size() <= capacity) {
        // the reason gives way, so that what and where and the error stay
        for (auto part : head) line.Add(part);
        line.Add(event.reason, capacity - fixed - kCut.size() + line.length());
        line.Add(kCut);
        for (auto part : tail) line.Add(part);
    } else if (capacity > 0) {
        // not even the place fits: as much of the line as there is room for, and the line feed
        for (auto part : head) line.Add(part, capacity - 1);
        line.Add(error, capacity - 1);
        line.Add("\n");
    }
    buffer[line.length()] = '\0';
    return line.length();
}

void Report(const Diagnostic& event) {
    const DWORD error = GetLastError();
    if (!ReportedInThisCall(event)) {
        if (g_sink) {
            g_sink(event, g_context);
        } else {
            char line[kDiagnosticLineSize];
            FormatDiagnostic(event, line, sizeof line);
            OutputDebugStringA(line);
        }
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

ScopedDiagnosticCall::ScopedDiagnosticCall() : previous_in_call_(g_in_call) {
    g_in_call = true;
    g_seen_count = 0;
}

// a call within a call (an export called from a sink) leaves the outer one to start afresh
ScopedDiagnosticCall::~ScopedDiagnosticCall() {
    g_in_call = previous_in_call_;
    g_seen_count = 0;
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
