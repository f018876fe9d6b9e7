// Merging an overlay settings file into the control-panel application's own.
#pragma once

#include "platform/win32.h"

namespace panelapp {

// Writes every key of the sections of `source` into `target` through the
// profile writer, replacing keys that the target has and keeping the others.
// 1 when the source was read to its end; 0 for a null path, a source that does
// not open, or an empty source.
LONG MergeIniFile(LPCSTR target, LPCSTR source);

}  // namespace panelapp
