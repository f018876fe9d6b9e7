// File and folder helpers shared by the install and uninstall sequences.
#pragma once

#include "platform/setup_status.h"

#include <cstring>
#include <string_view>

namespace fileutil {

constexpr SetupStatus kDeleteNoFile = 0xE601F000;
constexpr SetupStatus kDeleteFailed = 0xE6010000;  // with the low 16 bits of the error
constexpr SetupStatus kTreeNoPath = 0xE602F000;
constexpr SetupStatus kFolderUnresolved = 0xE605F005;
constexpr SetupStatus kFolderNotCreated = 0xE605F010;

// Deletes one file, clearing its read-only attribute first.
SetupStatus DeleteFileForced(LPCSTR path);

// Sets the attributes of a read-only file to FILE_ATTRIBUTE_NORMAL; any other path is left alone.
void MakeNormalIfReadOnly(LPCSTR path);

// MakeNormalIfReadOnly, then deletes the file; for the callers that do not examine the result.
void DeleteMadeNormal(LPCSTR path);

// Deletes a folder with everything below it; links (reparse points) are removed, never entered.
SetupStatus DeleteTree(LPCSTR path);

// Creates every missing folder of `path`, below the special folder `csidl` unless it is 0.
SetupStatus MakeDirTree(int csidl, LPCSTR path);

// 1 when the path exists (file or folder), 0 when not, kFolderUnresolved when `csidl` has no folder.
DWORD PathExistsUnder(int csidl, LPCSTR path);

// What goes between a special folder and a path below it: nothing when the path begins with "\".
inline std::string_view JoinSeparator(std::string_view path) { return path.starts_with('\\') ? "" : "\\"; }

// The name of a listed entry, never read beyond its field.
inline std::string_view FoundName(const WIN32_FIND_DATAA& found) {
    return {found.cFileName, strnlen(found.cFileName, sizeof found.cFileName)};
}

}  // namespace fileutil
