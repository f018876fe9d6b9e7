// The exports that a setup program calls (tessel_caller.h): the NSIS setup program through its
// System plug-in.
#include "tessel_caller.h"

#include "library_call.h"
#include "setup_log.h"

namespace {

void WriteToLog(std::string_view line, void* context) { static_cast<caller::SetupLog*>(context)->WriteStamped(line); }

DWORD CallWithLog(caller::LibraryExport which, HWND owner, LPCWSTR packageRoot, LPCWSTR logPath, INT* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    caller::SetupLog log;
    if (logPath && *logPath && log.Open(logPath) == 0 && IsDebuggerPresent())
        log.WriteStamped("TesselCaller: a debugger is attached: it takes the library's lines, and this log does not get them");
    const caller::LibraryCallResult call =
        caller::CallLibraryExport(which, owner, packageRoot, log.IsOpen() ? WriteToLog : nullptr, &log);
    if (log.IsOpen() && !call.captured)
        log.WriteStamped("TesselCaller: the library's lines could not be caught for this log");
    if (call.error == 0) *result = call.result;
    return call.error;
}

}  // namespace

extern "C" {

DWORD WINAPI CallInstallAudio(HWND owner, LPCWSTR packageRoot, LPCWSTR logPath, INT* result) {
    return CallWithLog(caller::LibraryExport::InstallAudio, owner, packageRoot, logPath, result);
}

DWORD WINAPI CallUnInstallAudio(HWND owner, LPCWSTR packageRoot, LPCWSTR logPath, INT* result) {
    return CallWithLog(caller::LibraryExport::UnInstallAudio, owner, packageRoot, logPath, result);
}

DWORD WINAPI AppendSetupLogLine(LPCWSTR logPath, LPCWSTR text) {
    caller::SetupLog log;
    if (const DWORD error = log.Open(logPath)) return error;
    return log.Write(caller::AnsiText(text ? text : L""));
}

}  // extern "C"
