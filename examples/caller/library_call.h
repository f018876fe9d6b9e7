// One call of an export of the package's Tessel64.dll, made as a setup program started from the
// package would make it, with the library's debug output handed to a callback as it comes.
#pragma once

#include "debug_output_capture.h"

#include <windows.h>

namespace caller {

enum class LibraryExport { InstallAudio, UnInstallAudio };

// The export's name in Tessel64.dll.
const char* ExportName(LibraryExport which);

struct LibraryCallResult {
    DWORD error = 0;  // 0: called; otherwise why not (see CallInstallAudio in tessel_caller.h)
    int result = 0;   // the export's result, when called
    bool captured = false;  // whether the lines were caught (see DebugOutputCapture::Active)
};

// Loads <packageRoot>\QEVHDAud\Tessel64.dll (its dependencies from its own folder and the system
// folder only), makes the package root the current folder, calls the export with `owner` and
// two zeros, and puts back the current folder and frees the library. Each line of debug output
// made meanwhile goes to `sink` (which may be null) and on to a debugger or viewer.
LibraryCallResult CallLibraryExport(LibraryExport which, HWND owner, const wchar_t* packageRoot, DebugLineSink sink,
                                    void* context);

}  // namespace caller
