#include "debug_output_capture.h"

#include <atomic>
#include <cstring>

namespace caller {

namespace {

// The exception code of a line of debug output; its arguments are the length of the text with
// its terminator, and the text. OutputDebugStringW makes its line through OutputDebugStringA
// when no debugger takes the wide form (DBG_PRINTEXCEPTION_WIDE_C, Windows 10 and later), so
// this one code sees each line once.
constexpr DWORD kDebugPrintException = 0x40010006;

// More than a line of the library ever holds; the rest of a longer one is not read.
constexpr std::size_t kLongestText = 64 * 1024;

// The capture of the moment: a vectored handler gets no context of its own.
std::atomic<DebugOutputCapture*> g_capture{nullptr};
std::atomic<DebugLineSink> g_sink{nullptr};
std::atomic<void*> g_context{nullptr};
SRWLOCK g_sink_lock = SRWLOCK_INIT;
// A sink that itself made debug output would wait for its own lock.
thread_local bool t_in_sink = false;

// Hands the text to the sink a line at a time; a line end at the very end makes no empty line.
void PassLines(std::string_view text, DebugLineSink sink, void* context) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        sink(line, context);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

DebugOutputCapture::DebugOutputCapture(DebugLineSink sink, void* context) : sink_(sink), context_(context) {
    DebugOutputCapture* expected = nullptr;
    // One capture at a time: a second one, while the first lives, stays inactive.
    if (!sink_ || !g_capture.compare_exchange_strong(expected, this)) return;
    g_sink = sink_;
    g_context = context_;
    handler_ = AddVectoredExceptionHandler(1, Handler);
    if (!handler_) g_capture = nullptr;
}

DebugOutputCapture::~DebugOutputCapture() {
    if (!handler_) return;
    RemoveVectoredExceptionHandler(handler_);
    // a line being handled on another thread ends before the sink's owner goes
    AcquireSRWLockExclusive(&g_sink_lock);
    g_sink = nullptr;
    g_context = nullptr;
    g_capture = nullptr;
    ReleaseSRWLockExclusive(&g_sink_lock);
}

LONG CALLBACK DebugOutputCapture::Handler(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
    if (!record || record->ExceptionCode != kDebugPrintException || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::size_t length = static_cast<std::size_t>(record->ExceptionInformation[0]);
    if (!text || length == 0) return EXCEPTION_CONTINUE_SEARCH;
    // The length counts the terminator; stop at the first NUL all the same.
    if (length > kLongestText) length = kLongestText;
    if (t_in_sink) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD error = GetLastError();
    t_in_sink = true;
    AcquireSRWLockExclusive(&g_sink_lock);
    if (DebugLineSink sink = g_sink.load()) PassLines({text, strnlen(text, length)}, sink, g_context.load());
    ReleaseSRWLockExclusive(&g_sink_lock);
    t_in_sink = false;
    SetLastError(error);
    // Let the search go on: OutputDebugStringA's own handler passes the line to a viewer.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace caller
