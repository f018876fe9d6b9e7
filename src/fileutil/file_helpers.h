// File and folder helpers shared by the install and uninstall sequences.
#pragma once

#include "platform/setup_status.h"

namespace fileutil {

constexpr SetupStatus kDeleteNoFile = 0xE601F000;
constexpr SetupStatus kDeleteFailed = 0xE6010000;  // with the low 16 bits of the error
constexpr SetupStatus kTreeNoPath = 0xE602F000;
constexpr SetupStatus kFolderUnresolved = 0xE605F005;
constexpr SetupStatus kFolderNotCreated = 0xE605F010;

// Deletes one file, clearing its read-only attribute first.
SetupStatus DeleteFileForced(LPCSTR path);

// Deletes a folder with everything below it.
SetupStatus DeleteTree(LPCSTR path);

// Creates every missing folder of `path`, below the special folder `csidl` unless it is 0.
SetupStatus MakeDirTree(int csidl, LPCSTR path);

// 1 when the path exists (file or folder), 0 when not, kFolderUnresolved when `csidl` has no folder.
DWORD PathExistsUnder(int csidl, LPCSTR path);

}  // namespace fileutil
