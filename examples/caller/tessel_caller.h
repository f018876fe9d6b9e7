// TesselCaller.dll: the setup program's own small library around Tessel64.dll. It ships in the
// setup program beside Tessel64.dll, not in the driver package. A setup program calls the
// package's library through it, so that the library's diagnostic lines (its debug output) land
// in the setup program's log with time stamps instead of being lost when no debug viewer runs.
//
// 32-bit, stdcall, exported by undecorated name; it imports only kernel32 (and the C runtime's
// msvcrt). Every export is safe to call from NSIS's System plug-in:
//
//   System::Call '$PLUGINSDIR\TesselCaller.dll::CallInstallAudio(p $HWNDPARENT, w "$INSTDIR", w "$LogFile", *i .r0) i .r1'
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Calls InstallAudio of <packageRoot>\QEVHDAud\Tessel64.dll with `owner` as its window:
// - the current folder is the package root for the call, and the one before it afterwards;
// - the library is loaded from the package with its own folder and the system folder as the
//   only places its dependencies come from, and freed after the call;
// - every line of debug output that the process makes during the call (the library's, whatever
//   their text) is appended to `logPath` as it comes, "<line> [YYYY-MM-DD hh:mm:ss.mmm UTC]",
//   and still goes on to a debugger or debug-output viewer. A `logPath` that is null or empty,
//   or a log that cannot be opened (see AppendSetupLogLine), leaves the lines to those alone;
//   the call is made all the same.
// Returns 0 when the export was called, its result (0, -1, -2) in *result; otherwise the
// Windows error that kept it from being called and *result untouched: the load's error (126 no
// such file), ERROR_PROC_NOT_FOUND (127) for a library without the export,
// ERROR_INVALID_PARAMETER (87) for a missing package root or result, or a root too long for a
// path, ERROR_CURRENT_DIRECTORY (16) or the error of SetCurrentDirectoryW when the package
// root cannot be made the current folder.
DWORD WINAPI CallInstallAudio(HWND owner, LPCWSTR packageRoot, LPCWSTR logPath, INT* result);

// The same for UnInstallAudio.
DWORD WINAPI CallUnInstallAudio(HWND owner, LPCWSTR packageRoot, LPCWSTR logPath, INT* result);

// Appends one line, the text in the ANSI code page (characters it cannot hold become "?",
// control characters "\xNN") and CR LF, to the log `logPath`, made when it is missing. The log
// is opened without following a link at its name and refused when it is a link, a folder, not a
// disk file, or a file with more than one name (ERROR_CANT_ACCESS_FILE, 1920): on a machine
// that others share, anyone may set up the name of a log in the temporary folder in advance.
// Returns 0, or the Windows error.
DWORD WINAPI AppendSetupLogLine(LPCWSTR logPath, LPCWSTR text);

#ifdef __cplusplus
}
#endif
