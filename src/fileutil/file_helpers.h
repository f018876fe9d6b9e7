// File and folder helpers shared by the install and uninstall sequences.
#pragma once

#include "platform/setup_status.h"

#include <optional>
#include <string_view>

namespace fileutil {

constexpr SetupStatus kDeleteNoFile = 0xE601F000;
constexpr SetupStatus kDeleteFailed = 0xE6010000;  // with the low 16 bits of the error
constexpr SetupStatus kTreeNoPath = 0xE602F000;
constexpr SetupStatus kFolderUnresolved = 0xE605F005;
constexpr SetupStatus kFolderNotCreated = 0xE605F010;

// Reports, through the diagnostic channel, the deletion of `path` by `step` that has just failed
// with the last error; a file or folder that was not there is nothing to report.
void ReportFailedDeletion(std::string_view step, std::string_view path);

// Deletes one file after clearing its read-only bit alone (hidden, system and the rest stay),
// and reports how it went.
SetupStatus DeleteFileForced(LPCSTR path);

// Sets the attributes of a read-only file to FILE_ATTRIBUTE_NORMAL (every other bit goes too);
// any other path is left alone.
void MakeNormalIfReadOnly(LPCSTR path);

// MakeNormalIfReadOnly, then deletes the file, returning nothing: the steps of the sequences
// whose results are not examined (a failure goes to the diagnostic channel alone).
void DeleteAfterMakingNormal(LPCSTR path);

// Deletes the file at `path` as DeleteFileA would (a read-only file or a folder stays), but only
// once its own handle has shown that it is the file that `path` names, with no link on the way:
// for fixed paths in folders that others may create or swap. A failure is reported under `step`.
void DeleteFileChecked(std::string_view step, LPCSTR path);

// Each of them leaves a file that has another name (a hard link) with its attributes, so that
// it stays when it is read-only: attributes belong to the file, not to a name.

// Deletes a folder with everything below it; links (reparse points) are removed, never entered.
// Each entry is opened without following a link, confirmed through its handle to be the entry at
// its path, and reset and deleted through that handle, so that a folder swapped for a link during
// the walk leads the deletion nowhere; the result is kTreeNoPath when the folder itself is not the
// one its path named.
SetupStatus DeleteTree(LPCSTR path);

// DeleteTree, unless a folder between `trusted` and `path` is a link: then the tree is left
// alone and the result is kTreeNoPath. `path` lies below `trusted`, a folder that only
// administrators can write (or, for the fixed paths of the Windows temporary folder, the drive).
SetupStatus DeleteTreeBelow(std::string_view trusted, LPCSTR path);

// True when a folder of `path` below `trusted`, `path` itself included, is a link (a reparse
// point): others may have placed it, and what it leads to is not the operation's to write or
// delete. Also true when `path` does not begin with `trusted`.
bool PassesThroughLink(std::string_view trusted, std::string_view path);

// Creates every missing folder of `path`, below the special folder `csidl` unless it is 0.
SetupStatus MakeDirTree(int csidl, LPCSTR path);

// 1 when the path exists (file or folder), 0 when not, kFolderUnresolved when `csidl` has no folder.
DWORD PathExistsUnder(int csidl, LPCSTR path);

// What goes between a special folder and a path below it: nothing when the path begins with "\".
inline std::string_view JoinSeparator(std::string_view path) { return path.starts_with('\\') ? "" : "\\"; }

// The name of a listed entry, never read beyond its field, when it can be joined to its folder.
// The ANSI listing gives a name that the code page cannot hold by best fit, so that the entry
// "..＼..＼x" (fullwidth backslashes) lists as "..\..\x": a name that is not a plain single
// component (platform::IsPlainName) is nullopt, and its entry is left where it is.
std::optional<std::string_view> ListedName(const WIN32_FIND_DATAA& found);

}  // namespace fileutil
