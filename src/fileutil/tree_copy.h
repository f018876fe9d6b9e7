// Copying files from a package folder into a destination folder.
#pragma once

#include "platform/setup_status.h"

namespace fileutil {

// What CopyTree copies. A mode with the bit of value 2 clear needs a file list.
constexpr int kCopyExactNames = 0;  // each listed name, as a plain file name
constexpr int kCopyPatterns = 1;    // whatever the listing yields for each listed pattern
constexpr int kCopyAllFiles = 2;    // every entry of the source folder that is not a folder
constexpr int kCopyWholeTree = 6;   // the files, then each subfolder as a whole tree

constexpr SetupStatus kCopyNoList = 0xE606F000;         // a needed list is absent, or the source cannot be listed
constexpr SetupStatus kCopyNoDestination = 0xE606F010;  // the destination folder was not made
constexpr SetupStatus kCopyMissing = 0xE6060002;        // a listed file is absent, or a pattern yields nothing
constexpr SetupStatus kCopyFailed = 0xE606F001;         // a copy of a listed file failed
constexpr SetupStatus kCopyBadMode = 0xE606F002;        // none of the four modes

// Copies from `source` (no trailing backslash) into `destination`, below the
// special folder `csidl` unless it is 0, after creating the destination.
// `file_list` ends with a null entry and may be null in the modes that need none.
SetupStatus CopyTree(int csidl, LPCSTR destination, LPCSTR source, const char* const* file_list, int mode);

}  // namespace fileutil
