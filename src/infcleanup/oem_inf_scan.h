// Removal of the codec driver's OEM INF copies by a text search of the INF folders.
#pragma once

#include "platform/win32.h"

namespace infcleanup {

// The line buffer that InfContains fills: a piece of at most 255 characters and its terminator.
constexpr DWORD kInfLineBuffer = 256;

// Deletes every file matching `pattern` in the Windows INF folders ("inf", "inf\other",
// "inf\internet") that holds `text` on one of its lines; returns 0 in every case.
LONG RemoveOemInfsByScan(LPCSTR pattern, LPCSTR text);

// The running character count through the first piece after `start_offset` that holds
// `text` (that piece is copied into `line_buffer`, at least kInfLineBuffer bytes), 0 when
// none does, -1 when the file cannot be opened for reading.
LONG InfContains(LPCSTR path, LPCSTR text, char* line_buffer, LONG start_offset);

}  // namespace infcleanup
