// winsim: drives, folders, files, listings, junctions and the system32 redirection.
#include "state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>

namespace winsim {

namespace {

// The attribute bits a node stores. The directory, reparse point and normal bits are left out
// because AttributesOf derives them from the node, so setting FILE_ATTRIBUTE_NORMAL stores 0.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | 0x100 /*temporary*/ | 0x2000 /*not indexed*/;
constexpr DWORD kMountPointTag = 0xA0000003;
constexpr DWORD kSymlinkTag = 0xA000000C;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Upper case, since drives are looked up by this letter; an empty path gives '\0'.
char DriveOf(std::string_view physical) { return physical.empty() ? '\0' : UpperChar(physical[0]); }

// Writes "C:\A\B" from the drive and its names; without names the backslash stays, as "C:\". The
// parts must not be views into out, whose text is replaced here.
void JoinInto(std::string& out, char drive, const std::vector<std::string_view>& parts) {
    std::size_t size = 3;
    for (const auto part : parts) size += 1 + part.size();
    out.reserve(size);
    out.assign({drive, ':'});
    if (parts.empty()) out += '\\';
    for (const auto part : parts) out.append("\\").append(part);
}

// Folders below the system folder that WOW64 leaves unredirected.
bool Exempt(std::span<const std::string_view> rest) {
    // The names in rest follow System32 in a path. None means the system folder itself, which is
    // redirected.
    if (rest.empty()) return false;
    for (const char* name : {"catroot", "catroot2", "logfiles", "spool"})
        if (EqualNoCase(rest[0], name)) return true;
    return rest.size() >= 2 && EqualNoCase(rest[0], "drivers") && EqualNoCase(rest[1], "etc");
}

std::shared_ptr<FsNode> NewFolder(std::string name) {
    auto node = std::make_shared<FsNode>();
    node->name = std::move(name);
    node->folder = true;
    return node;
}

// Lookups pass create as false, so a drive that was not set up is missing for the code under test;
// the control API adds it on first use.
std::shared_ptr<FsNode> DriveRoot(char drive, bool create) {
    auto& drives = Current().drives;
    auto it = drives.find(drive);
    if (it != drives.end()) return it->second;
    if (!create) return nullptr;
    return drives[drive] = NewFolder(std::string{drive, ':'});
}

// The backslash after the drive belongs to the root, so it is kept: "C:\a" gives "C:\", while
// "C:\a\b" gives "C:\a".
std::string_view ParentOf(std::string_view physical) {
    const auto cut = physical.find_last_of('\\');
    if (cut == std::string_view::npos || cut <= 2) return physical.substr(0, 3);
    return physical.substr(0, cut);
}

// The last name of a path, as SplitPath(path).back() gives it.
std::string_view LastName(std::string_view path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The comparison with ' ' must come first: strchr also finds the terminating zero, so '\0' would
// otherwise count as one of the listed characters. Bytes from 0x80 up pass, and the callers sort
// those out themselves.
bool ShortNameCharacter(char c) {
    return static_cast<unsigned char>(c) > ' ' && std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

bool IsAscii(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The split is at the first dot, so in "a.b.c" the extension is "b.c" and its dot fails the
// character test. A trailing dot, as in "name.", is refused as well.
bool IsEightDotThree(std::string_view name) {
    if (!IsAscii(name)) return false;
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string_view::npos && extension.empty()) return false;
    return std::all_of(base.begin(), base.end(), ShortNameCharacter) &&
           std::all_of(extension.begin(), extension.end(), ShortNameCharacter);
}

// The 8.3 name that Windows gives a long name ("d.inix" is D~1.INI); empty for a name that is one already.
// Listings match a pattern against both names, which is why "*.ini" also lists "d.inix".
std::string ShortName(std::string_view name) {
    if (name == "." || name == ".." || IsEightDotThree(name)) return "";
    // A dot at the very start or end begins no extension: ".profile" is all base name and becomes
    // "PROFIL~1".
    const auto dot = name.find_last_of('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
    // Spaces and dots are dropped, other unsuitable characters become "_", and the limit counts
    // what is kept: "my file.html" gives "MYFILE" and "HTM", together "MYFILE~1.HTM".
    auto cleaned = [](std::string_view part, std::size_t limit) {
        std::string out;
        for (char c : part) {
            if (out.size() == limit) break;
            const auto byte = static_cast<unsigned char>(c);
            // a character beyond ASCII is one "_", whatever number of bytes UTF-8 gives it
            if (c == ' ' || c == '.' || (byte >> 6) == 2) continue;
            out += byte < 0x80 && ShortNameCharacter(c) ? c : '_';
        }
        return Upper(out);
    };
    // The short name is computed from the long name alone, without a look at the other names in
    // the folder.
    std::string out = cleaned(name.substr(0, has_extension ? dot : name.size()), 6) + "~1";
    if (has_extension) out += "." + cleaned(name.substr(dot + 1), 3);
    return out;
}

bool ListingMatch(std::string_view pattern, const std::string& name) {
    if (WildcardMatch(pattern, name)) return true;
    const std::string short_name = ShortName(name);
    return !short_name.empty() && WildcardMatch(pattern, short_name);
}

// Builds one listing entry. Fields not set here stay zero from the initialiser, and names longer
// than the fixed arrays are cut by snprintf.
WIN32_FIND_DATAA FindData(const std::string& name, const FsNode& node) {
    WIN32_FIND_DATAA data{};
    data.dwFileAttributes = AttributesOf(node);
    data.nFileSizeLow = static_cast<DWORD>(node.content.size());
    // For a reparse point this field carries its tag, by which a caller tells a folder junction
    // from a file link.
    if (node.junction) data.dwReserved0 = node.folder ? kMountPointTag : kSymlinkTag;
    // the ANSI listing gives each name in the code page, by best fit: a character without an
    // exact form becomes a near one, which may be a separator, or "?"
    std::snprintf(data.cFileName, sizeof data.cFileName, "%s", Utf8ToAnsi(name).c_str());
    std::snprintf(data.cAlternateFileName, sizeof data.cAlternateFileName, "%s", ShortName(name).c_str());
    return data;
}

// Sets the last error itself, so a caller just returns its failure value. The path must not be
// null. The default limit is 259 bytes, which leaves one of MAX_PATH's 260 for the ending zero.
bool TooLong(LPCSTR path, std::size_t limit = MAX_PATH - 1) {
    if (std::strlen(path) <= limit) return false;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

// The folder node that a physical folder path names, junctions followed; control API only.
std::shared_ptr<FsNode> MakeFolders(std::string_view physical) {
    // The drive and the folders on the way are created as needed, unlike in Find. A link met on
    // the way is resolved before going below it, so new folders land in its target.
    auto node = DriveRoot(DriveOf(physical), true);
    // The min keeps substr from throwing on a path shorter than the drive prefix.
    for (PathNames names(physical.substr(std::min<std::size_t>(2, physical.size()))); !names.done();) {
        const std::string_view part = names.next();
        while (node->junction) node = MakeFolders(*node->junction);
        auto child = node->children.find(UpperKey(part));
        if (child == node->children.end()) child = node->children.emplace(UpperKey(part), nullptr).first;
        if (!child->second) child->second = NewFolder(std::string(part));
        node = child->second;
    }
    while (node->junction) node = MakeFolders(*node->junction);
    // A link at the end has been followed too, so what a caller adds to this node's children ends
    // up in the target folder.
    return node;
}

// The control API names items as they are stored, as a \\?\ path does: no name is trimmed.
std::string ControlPath(std::string_view path) { return PhysicalPath(path, false, false); }

}  // namespace

// A plain file with nothing stored reports FILE_ATTRIBUTE_NORMAL, which Windows uses only on its
// own; any other bit replaces it. A hidden folder gives 0x10 | 0x02 = 0x12.
DWORD AttributesOf(const FsNode& node) {
    const DWORD link = node.junction ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    if (node.folder) return FILE_ATTRIBUTE_DIRECTORY | node.attributes | link;
    return node.attributes || link ? node.attributes | link : FILE_ATTRIBUTE_NORMAL;
}

std::string PhysicalPath(std::string_view path, bool redirect, bool trim_last_name) {
    std::string out;
    PhysicalPathInto(out, path, redirect, trim_last_name);
    return out;
}

// Makes the path absolute, resolves "." and "..", applies the redirection and joins the names
// again. With the current folder "C:\Work" and trimming on, "..\Temp\a.txt. " becomes
// "C:\Temp\a.txt". The names are not looked up, so the result need not exist. The given path must
// not be a view into out, which is cleared first.
void PhysicalPathInto(std::string& out, std::string_view path, bool redirect, bool trim_last_name) {
    auto& s = Current();
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    out.clear();
    // The empty result tells callers that the path cannot be resolved: it was empty or began with
    // two separators, as network paths do.
    if (path.empty() || (path.size() >= 2 && separator(path[0]) && separator(path[1]))) return;
    // one buffer for every call, since paths are resolved all the time; the result is made from it
    static std::string absolute;
    absolute.clear();
    // "C:\x" is absolute already. "C:x" continues from the current folder if that is on C:, and
    // otherwise from the root of C:, because one current folder is kept and not one per drive.
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        if (path.size() >= 3 && separator(path[2]))
            absolute = path;
        else if (DriveOf(s.current) == DriveOf(path))
            absolute.append(s.current).append("\\").append(path.substr(2));
        else
            absolute.append(path.substr(0, 2)).append("\\").append(path.substr(2));
    } else if (separator(path[0])) {
        // A path from the root, such as "\x", takes just the drive letter and colon of the current
        // folder.
        absolute.append(s.current.substr(0, 2)).append(path);
    } else {
        absolute.append(s.current).append("\\").append(path);
    }
    // Done before the path is taken apart, since the test for a trailing separator below looks for
    // a backslash alone.
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    const char drive = DriveOf(absolute);
    // views into `absolute`, in one list for every call too
    static std::vector<std::string_view> parts;
    parts.clear();
    PathNames given(std::string_view(absolute).substr(2));
    while (!given.done()) {
        std::string_view part = given.next();
        // the last name of a path loses its trailing dots and spaces ("name. " is "name"), unless
        // it is made of nothing else
        if (trim_last_name && given.done() && absolute.back() != '\\') {
            // "." and ".." have no character to keep, so they reach the tests below unchanged.
            const auto kept = part.find_last_not_of(". ");
            if (kept != std::string_view::npos) part = part.substr(0, kept + 1);
        }
        if (part == ".") continue;
        if (part == "..") {
            // At the root there is nothing left to remove and ".." is ignored: "C:\..\a" is
            // "C:\a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Checked after "." and ".." are resolved, so that the comparison sees the folders the path
    // really leads to, however it was spelled.
    if (redirect && s.redirection && DriveOf(s.windows) == drive) {
        PathNames windows(std::string_view(s.windows).substr(2));
        std::size_t depth = 0;
        while (!windows.done() && depth < parts.size() && EqualNoCase(windows.next(), parts[depth])) ++depth;
        const bool below_windows = windows.done() && depth < parts.size();
        if (below_windows && EqualNoCase(parts[depth], "System32") &&
            !Exempt(std::span(parts).subspan(depth + 1)))
            parts[depth] = "SysWOW64";
    }
    JoinInto(out, drive, parts);
}

// Walked through the slots that hold the nodes, so that only the nodes of the result are shared.
Lookup Find(std::string_view physical, bool follow_last, bool with_path) {
    Lookup out;
    if (physical.size() < 3) {
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    std::shared_ptr<FsNode> root = DriveRoot(DriveOf(physical), false);
    std::shared_ptr<FsNode> hop;  // the target of the last junction followed
    if (with_path) {
        out.path.reserve(physical.size());
        out.path = physical.substr(0, 2);
    }
    if (!root) {
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    PathNames parts(physical.substr(2));
    if (parts.done()) {
        out.node = std::move(root);
        if (with_path) out.path += "\\";
        return out;
    }
    const std::shared_ptr<FsNode>* node = &root;
    while (!parts.done()) {
        const std::string_view part = parts.next();
        const bool last = parts.done();
        int hops = 0;
        while ((*node)->junction && ++hops < 32) {
            auto target = Find(*(*node)->junction, true, false);
            if (!target.node) {
                out.error = ERROR_PATH_NOT_FOUND;
                return out;
            }
            hop = std::move(target.node);
            node = &hop;
        }
        if (!(*node)->folder) {
            out.error = ERROR_PATH_NOT_FOUND;
            return out;
        }
        const auto it = (*node)->children.find(UpperKey(part));
        if (it == (*node)->children.end()) {
            if (!last) {
                // a wildcard names no folder: the "?" of a name that the ANSI code page could not hold
                out.error = part.find_first_of("?*") != std::string_view::npos ? ERROR_INVALID_NAME
                                                                                : ERROR_PATH_NOT_FOUND;
                return out;
            }
            out.parent = *node;
            out.name = part;
            if (with_path) out.path.append("\\").append(part);
            out.error = ERROR_FILE_NOT_FOUND;
            return out;
        }
        if (with_path) out.path.append("\\").append(it->second->name);
        if (last) {
            out.parent = *node;
            out.name = it->second->name;
            out.node = FileOf(it->second);
        }
        node = &FileOf(it->second);
    }
    if (follow_last) {
        int hops = 0;
        while (out.node && out.node->junction && ++hops < 32) {
            auto target = Find(*out.node->junction, true, false);
            out.node = target.node;
            if (!out.node) out.error = ERROR_PATH_NOT_FOUND;
        }
    }
    return out;
}

// A null path is treated as an empty one and reports ERROR_PATH_NOT_FOUND. ASCII text is the same
// in both encodings, so it goes on without a copy.
Lookup FindPath(LPCSTR path, bool follow_last, bool with_path) {
    const std::string_view ansi = path ? path : "";
    return Ascii(ansi) ? FindPathUtf8(ansi, follow_last, with_path)
                       : FindPathUtf8(AnsiToUtf8(ansi), follow_last, with_path);
}

Lookup FindPathUtf8(std::string_view path, bool follow_last, bool with_path) {
    if (path.empty()) {
        Lookup out;
        out.error = ERROR_PATH_NOT_FOUND;
        return out;
    }
    // resolved in one buffer for every lookup: nothing below resolves a path again
    static std::string physical;
    PhysicalPathInto(physical, path);
    // The path was not empty, so an empty result means that it began with two separators.
    if (physical.empty()) {
        Lookup out;
        out.error = ERROR_BAD_PATHNAME;
        return out;
    }
    return Find(physical, follow_last, with_path);
}

// Tries the pattern recursively, ignoring case. A "*" is tried against each possible rest of the
// name, the empty one included: for "*.ini" and "a.ini" it takes "" first, fails on "a" against
// ".", then takes "a" and matches.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    const char p = pattern[0];
    if (p == '*') {
        for (std::size_t i = 0; i <= name.size(); ++i)
            if (WildcardMatch(pattern.substr(1), name.substr(i))) return true;
        return false;
    }
    if (p == '?') {
        if (name.empty()) return WildcardMatch(pattern.substr(1), name);
        return WildcardMatch(pattern.substr(1), name.substr(1));
    }
    if (p == '.' && name.empty())
        // "*.*" matches names without a dot, and "name." matches "name"
        return pattern.find_first_not_of(".*?") == std::string_view::npos;
    if (name.empty()) return false;
    return UpperChar(p) == UpperChar(name[0]) &&
           WildcardMatch(pattern.substr(1), name.substr(1));
}

}  // namespace winsim

using namespace winsim;

// ---- Win32 ----------------------------------------------------------------------------------

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    if (auto error = Enter("GetFileAttributesA", Subject(lpFileName))) {
        SetLastError(*error);
        return INVALID_FILE_ATTRIBUTES;
    }
    // TooLong measures with strlen, hence the null test before it; a null path goes on to
    // FindPath, which reports the error.
    if (lpFileName && TooLong(lpFileName)) return INVALID_FILE_ATTRIBUTES;
    // A link is not followed, so its own attributes are reported, with the reparse point bit. That
    // works for a link whose target is gone.
    Lookup found = FindPath(lpFileName, false, false);
    if (!found.node) {
        SetLastError(found.error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(*found.node);
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    if (auto error = Enter("SetFileAttributesA", Subject(lpFileName))) {
        SetLastError(*error);
        return FALSE;
    }
    if (lpFileName && TooLong(lpFileName)) return FALSE;
    Lookup found = FindPath(lpFileName);
    if (!found.node) {
        SetLastError(found.error);
        return FALSE;
    }
    if (found.node->access == Access::None) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Bits that are not stored are dropped without an error, so a caller cannot turn a file into a
    // folder or a link.
    found.node->attributes = dwFileAttributes & kStoredAttributes;
    char detail[16];
    // The trace shows the value GetFileAttributesA would now report: storing 0 on a plain file is
    // recorded as 0x80.
    std::snprintf(detail, sizeof detail, "0x%X", AttributesOf(*found.node));
    Current().Record("set attributes", found.path, detail);
    return TRUE;
}

namespace {

// The bodies of the A and W functions, on a path in UTF-8.

BOOL DeleteFileAt(const std::string& path) {
    Lookup found = FindPathUtf8(path);
    if (!found.node) {
        SetLastError(found.error);
        return FALSE;
    }
    FsNode& node = *found.node;
    // These tests come before the sharing test, so a read-only file that is also open elsewhere
    // reports ERROR_ACCESS_DENIED.
    if (node.folder || (node.attributes & FILE_ATTRIBUTE_READONLY) || node.access == Access::None) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // deleting opens the file for DELETE, which every handle open on it must share
    if (node.access == Access::ReadOnly || !SharingAllows(node, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const bool link = node.junction.has_value();
    // One name goes, not necessarily the file: other hard links and open handles share the node
    // and still reach its content.
    --node.names;
    found.parent->children.erase(UpperKey(found.name));
    Current().Record("delete file", found.path, link ? "(link)" : "");
    return TRUE;
}

BOOL RemoveDirectoryAt(const std::string& path) {
    Lookup found = FindPathUtf8(path);
    if (!found.node) {
        SetLastError(found.error);
        return FALSE;
    }
    const FsNode& node = *found.node;
    // Without a parent the folder is a drive root. The read-only test stands before the folder
    // test, so a read-only file yields ERROR_ACCESS_DENIED and not ERROR_DIRECTORY.
    if (!found.parent || (node.attributes & FILE_ATTRIBUTE_READONLY) || node.access == Access::None) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!node.folder) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (node.access == Access::ReadOnly) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // A junction can be removed whatever its target holds, because only the link goes and the
    // target stays.
    if (!node.junction && !node.children.empty()) {
        SetLastError(ERROR_DIR_NOT_EMPTY);
        return FALSE;
    }
    const bool junction = node.junction.has_value();
    found.parent->children.erase(UpperKey(found.name));
    Current().Record("remove folder", found.path, junction ? "(junction)" : "");
    return TRUE;
}

BOOL CreateDirectoryAt(const std::string& path) {
    Lookup found = FindPathUtf8(path);
    if (found.node) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Without a parent there is nowhere to put the folder. ERROR_BAD_PATHNAME is passed on, and
    // other causes are reported as a missing path, so one call creates one level and not the
    // folders above it.
    if (!found.parent) {
        SetLastError(found.error == ERROR_BAD_PATHNAME ? ERROR_BAD_PATHNAME : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Children are keyed by the upper-case name, as lookups expect, while the node keeps the
    // spelling given.
    found.parent->children[Upper(found.name)] = NewFolder(found.name);
    Current().Record("create folder", found.path);
    return TRUE;
}

constexpr DWORD kReadAccess = GENERIC_READ | FILE_READ_DATA;
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA;

HANDLE CreateFileAt(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // a link is followed unless the open asks for the link itself (Windows' documentation: Wine opens
    // what the link leads to even then, docs/real-windows-checks.md)
    Lookup found = FindPathUtf8(path, (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0);
    const bool write = (access & kWriteAccess) != 0;
    if (found.node) {
        const FsNode& node = *found.node;
        // a folder opens only for its attributes, with the backup flag
        if ((node.folder && !(flags & FILE_FLAG_BACKUP_SEMANTICS)) || node.access == Access::None ||
            (write && (node.attributes & FILE_ATTRIBUTE_READONLY))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // deleting through the handle needs the entry as much as DeleteFileA does
        const bool changes = write || (access & DELETE);
        if ((changes && node.access == Access::ReadOnly) || !SharingAllows(node, access, share)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        if (!found.parent) {
            SetLastError(found.error);
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        auto node = std::make_shared<FsNode>();
        node->name = found.name;
        node->attributes = FILE_ATTRIBUTE_ARCHIVE;
        found.parent->children[Upper(found.name)] = node;
        found.node = node;
    }
    FileHandle file{found.node, found.path, write, 0, false, access, share};
    if (write && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        found.node->content.clear();
        file.written = true;
    }
    auto& s = Current();
    HANDLE handle = s.NewHandle();
    s.files.add(handle, std::move(file));
    return handle;
}

// Where an open entry lies now: its folder, the key of its slot there and its path.
struct Place {
    std::shared_ptr<FsNode> folder;
    std::string key;
    std::string path;
};

bool IsEntryOf(const std::shared_ptr<FsNode>& slot, const FsNode* wanted) {
    return slot.get() == wanted || FileOf(slot).get() == wanted;
}

// Looks for `wanted` below `folder`, whose path is `path`; links are not entered.
bool Locate(const std::shared_ptr<FsNode>& folder, const FsNode* wanted, std::string& path, Place& out) {
    for (const auto& [key, child] : folder->children) {
        const std::size_t kept = path.size();
        path.append("\\").append(child->name);
        if (IsEntryOf(child, wanted)) {
            out = {folder, key, path};
            return true;
        }
        if (child->folder && !child->junction && Locate(child, wanted, path, out)) return true;
        path.resize(kept);
    }
    return false;
}

// The path that an open entry has now, as Windows keeps it for the handle: the path it was opened
// by while that still leads to it through no link, otherwise wherever the folders hold it now (a
// folder above it was renamed or exchanged). Nothing for an entry that is no longer there. From
// Windows' documentation: Wine keeps the path a handle was opened by (docs/real-windows-checks.md).
std::optional<Place> PlaceOf(const FileHandle& file) {
    auto& s = Current();
    const FsNode* wanted = file.node.get();
    const std::string_view opened = file.path;
    if (auto node = DriveRoot(DriveOf(opened), false)) {
        Place place;
        place.path.assign(opened.substr(0, 2));
        bool direct = true;
        for (PathNames names(opened.substr(std::min<std::size_t>(2, opened.size()))); direct && !names.done();) {
            const std::string_view name = names.next();
            const auto it = node->children.find(UpperKey(name));
            if (node->junction || it == node->children.end()) {
                direct = false;
                break;
            }
            place.folder = node;
            place.key = it->first;
            place.path.append("\\").append(it->second->name);
            if (!names.done() && (it->second->junction || it->second->same_file)) direct = false;
            node = FileOf(it->second);
        }
        if (direct && place.folder && node.get() == wanted) return place;
    }
    for (const auto& [letter, root] : s.drives) {
        std::string path{letter, ':'};
        Place place;
        if (Locate(root, wanted, path, place)) return place;
    }
    return std::nullopt;
}

// A handle that is closing: an entry whose deletion it asked for goes when no other handle
// holds it any more, as Windows deletes at the last close.
void FinishClose(FileHandle& closing) {
    if (!closing.delete_on_close) return;
    auto& s = Current();
    for (auto& [handle, other] : s.files)
        if (&other != &closing && other.node == closing.node) {
            other.delete_on_close = true;
            return;
        }
    const auto place = PlaceOf(closing);
    if (!place) return;
    FsNode& node = *closing.node;
    // a folder that has been given entries since stays (Windows lets none in while it waits)
    if (node.folder && !node.junction && !node.children.empty()) return;
    const bool link = node.junction.has_value();
    const bool folder = node.folder;
    if (!folder) --node.names;
    place->folder->children.erase(place->key);
    if (folder)
        s.Record("remove folder", place->path, link ? "(junction)" : "");
    else
        s.Record("delete file", place->path, link ? "(link)" : "");
}

}  // namespace

// Sharing is checked both ways: earlier handles must share what is now asked, and the new open
// must share what they hold. If one handle reads and shares reading alone, an open for writing
// fails. If one handle writes, a new open must offer FILE_SHARE_WRITE even if it just reads.
bool winsim::SharingAllows(const FsNode& node, DWORD access, DWORD share) {
    const auto wants = [](DWORD rights) {
        // The same order, read, write, delete, is used in both lambdas; the loop below compares
        // them by position.
        return std::array<bool, 3>{(rights & kReadAccess) != 0, (rights & kWriteAccess) != 0, (rights & DELETE) != 0};
    };
    const auto shares = [](DWORD mode) {
        return std::array<bool, 3>{(mode & FILE_SHARE_READ) != 0, (mode & FILE_SHARE_WRITE) != 0,
                                   (mode & FILE_SHARE_DELETE) != 0};
    };
    const auto asked = wants(access), offered = shares(share);
    for (const auto& [handle, open] : Current().files) {
        // Compared by node and not by path, so opening a file through another hard link meets the
        // same handles.
        if (open.node.get() != &node) continue;
        const auto held = wants(open.access), allowed = shares(open.share);
        for (std::size_t i = 0; i < 3; ++i)
            if ((asked[i] && !allowed[i]) || (held[i] && !offered[i])) return false;
    }
    return true;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    if (auto error = Enter("DeleteFileA", Subject(lpFileName))) {
        SetLastError(*error);
        return FALSE;
    }
    if (lpFileName && TooLong(lpFileName)) return FALSE;
    // The length was measured on the ANSI text, since the same name can take more bytes in UTF-8.
    // A null path becomes an empty one, which fails in the lookup.
    return DeleteFileAt(lpFileName ? AnsiToUtf8(lpFileName) : std::string());
}

// The W functions check no length, so they reach paths that the A functions refuse. The path is
// converted first because the trace needs it as the subject.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    const std::string path = lpFileName ? Utf16ToUtf8(lpFileName) : std::string();
    if (auto error = Enter("DeleteFileW", path)) {
        SetLastError(*error);
        return FALSE;
    }
    return DeleteFileAt(path);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    if (auto error = Enter("RemoveDirectoryA", Subject(lpPathName))) {
        SetLastError(*error);
        return FALSE;
    }
    if (lpPathName && TooLong(lpPathName)) return FALSE;
    return RemoveDirectoryAt(lpPathName ? AnsiToUtf8(lpPathName) : std::string());
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    const std::string path = lpPathName ? Utf16ToUtf8(lpPathName) : std::string();
    if (auto error = Enter("RemoveDirectoryW", path)) {
        SetLastError(*error);
        return FALSE;
    }
    return RemoveDirectoryAt(path);
}

// The limit is 260 - 13 = 247 bytes: a path of 247 is accepted and one of 248 fails with
// ERROR_FILENAME_EXCED_RANGE.
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (auto error = Enter("CreateDirectoryA", Subject(lpPathName))) {
        SetLastError(*error);
        return FALSE;
    }
    // CreateDirectory leaves room for an 8.3 name below the folder
    if (lpPathName && TooLong(lpPathName, MAX_PATH - 13)) return FALSE;
    return CreateDirectoryAt(lpPathName ? AnsiToUtf8(lpPathName) : std::string());
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    const std::string path = lpPathName ? Utf16ToUtf8(lpPathName) : std::string();
    if (auto error = Enter("CreateDirectoryW", path)) {
        SetLastError(*error);
        return FALSE;
    }
    return CreateDirectoryAt(path);
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    const std::string subject = JoinSubject({Subject(lpExistingFileName), " -> ", Subject(lpNewFileName)});
    if (auto error = Enter("CopyFileA", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    if ((lpExistingFileName && TooLong(lpExistingFileName)) || (lpNewFileName && TooLong(lpNewFileName)))
        return FALSE;
    // The source is followed through a link, so the copy gets the target's content and is not a
    // link itself.
    Lookup source = FindPath(lpExistingFileName, true);
    if (!source.node) {
        SetLastError(source.error);
        return FALSE;
    }
    if (source.node->folder || source.node->access == Access::None) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Lookup target = FindPath(lpNewFileName);
    if (!target.parent) {
        SetLastError(target.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : target.error);
        return FALSE;
    }
    if (target.node) {
        // Comes before the access tests, so with bFailIfExists an existing target gives
        // ERROR_FILE_EXISTS even if it is read-only or a folder.
        if (bFailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (target.node->folder || (target.node->attributes & FILE_ATTRIBUTE_READONLY) ||
            target.node->access == Access::None) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (target.node->access == Access::ReadOnly) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (target.node) {
        // the file there is overwritten, not replaced: every name of it sees the new content
        FsNode& file = *target.node;
        file.content = source.node->content;
        // The version is kept beside the content and not inside it, so it has to be copied along.
        file.version = source.node->version;
        file.attributes = source.node->attributes | FILE_ATTRIBUTE_ARCHIVE;
    } else {
        // Copies the whole node, then resets what belongs to the source's entry and not to the new
        // file: the name, the access restriction and the number of hard links. Without this, the
        // copy of a held file would be held as well.
        auto copy = std::make_shared<FsNode>(*source.node);
        copy->name = target.name;
        copy->attributes |= FILE_ATTRIBUTE_ARCHIVE;
        copy->access = Access::Full;
        copy->names = 1;
        target.parent->children[Upper(copy->name)] = copy;
    }
    Current().Record("copy file", target.path, "from " + source.path);
    return TRUE;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (auto error = Enter("FindFirstFileA", Subject(lpFileName))) {
        SetLastError(*error);
        return INVALID_HANDLE_VALUE;
    }
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (TooLong(lpFileName)) return INVALID_HANDLE_VALUE;
    std::string text = AnsiToUtf8(lpFileName);
    std::replace(text.begin(), text.end(), '/', '\\');
    const auto cut = text.find_last_of('\\');
    std::string folder, pattern;
    if (cut == std::string::npos) {
        const bool drive_relative = text.size() >= 2 && text[1] == ':';
        folder = drive_relative ? text.substr(0, 2) : ".";
        pattern = drive_relative ? text.substr(2) : text;
    } else {
        folder = text.substr(0, cut + 1);
        pattern = text.substr(cut + 1);
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string physical = PhysicalPath(folder);
    Lookup dir = physical.empty() ? Lookup{} : Find(physical, true, false);
    if (!dir.node || !dir.node->folder) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // the listing opens its folder sharing reading and writing only, as Wine's does: a handle
    // that holds the folder with the right to delete keeps it from being listed
    if (!SharingAllows(*dir.node, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    FindHandle find;
    // room for a usual listing at once; no more, since a pattern may match few of a full folder
    find.entries.reserve(std::min<std::size_t>(dir.node->children.size() + 2, 64));
    if (dir.parent) {
        for (const char* dots : {".", ".."}) {
            if (!WildcardMatch(pattern, dots)) continue;
            FsNode self;
            self.folder = true;
            find.entries.push_back(FindData(dots, self));
        }
    }
    for (const auto& [upper, child] : dir.node->children)
        if (ListingMatch(pattern, child->name)) find.entries.push_back(FindData(child->name, *FileOf(child)));
    if (find.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto& s = Current();
    HANDLE handle = s.NewHandle();
    *lpFindFileData = find.entries[0];
    find.next = 1;
    s.finds.add(handle, std::move(find));
    return handle;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    if (auto error = Enter("FindNextFileA", "")) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.finds.find(hFindFile);
    if (it == s.finds.end() || !lpFindFileData) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // ERROR_NO_MORE_FILES is the normal end of a listing, by which callers tell it from a failure.
    // The handle stays open until FindClose.
    if (it->second.next >= it->second.entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = it->second.entries[it->second.next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (auto error = Enter("FindClose", "")) {
        SetLastError(*error);
        return FALSE;
    }
    if (!Current().finds.erase(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (auto error = Enter("CreateFileA", Subject(lpFileName))) {
        SetLastError(*error);
        return INVALID_HANDLE_VALUE;
    }
    if (lpFileName && TooLong(lpFileName)) return INVALID_HANDLE_VALUE;
    return CreateFileAt(lpFileName ? AnsiToUtf8(lpFileName) : std::string(), dwDesiredAccess, dwShareMode,
                        dwCreationDisposition, dwFlagsAndAttributes);
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    const std::string path = lpFileName ? Utf16ToUtf8(lpFileName) : std::string();
    if (auto error = Enter("CreateFileW", path)) {
        SetLastError(*error);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileAt(path, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
}

namespace {
// The place of a name that a link is to take: false, with the last error set, when the name is
// taken or its folder is missing.
bool NewName(LPCSTR path, Lookup& out) {
    out = FindPath(path);
    if (out.node || !out.parent) {
        SetLastError(out.node ? ERROR_ALREADY_EXISTS : out.error);
        return false;
    }
    return true;
}
}  // namespace

BOOL WINAPI CreateHardLinkA(LPCSTR lpFileName, LPCSTR lpExistingFileName, LPSECURITY_ATTRIBUTES) {
    const std::string subject = JoinSubject({Subject(lpFileName), " -> ", Subject(lpExistingFileName)});
    if (auto error = Enter("CreateHardLinkA", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    Lookup existing = FindPath(lpExistingFileName, true);
    if (!existing.node) {
        SetLastError(existing.error);
        return FALSE;
    }
    if (existing.node->folder) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Lookup link;
    if (!NewName(lpFileName, link)) return FALSE;
    auto entry = std::make_shared<FsNode>();
    entry->name = link.name;
    entry->same_file = existing.node;
    link.parent->children[Upper(link.name)] = entry;
    ++existing.node->names;
    Current().Record("create hard link", link.path, "to " + existing.path);
    return TRUE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    if (auto error = Enter("GetFileInformationByHandle", "")) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.files.find(hFile);
    if (it == s.files.end() || !lpFileInformation) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FsNode& node = *it->second.node;
    *lpFileInformation = BY_HANDLE_FILE_INFORMATION{};
    lpFileInformation->dwFileAttributes = AttributesOf(node);
    lpFileInformation->nFileSizeLow = static_cast<DWORD>(node.content.size());
    lpFileInformation->nNumberOfLinks = static_cast<DWORD>(node.names);
    return TRUE;
}

namespace {
// The subject of a call on a file handle: the path it was opened by.
std::string_view HandleSubject(HANDLE handle) {
    auto& s = Current();
    const auto it = s.files.find(handle);
    return it == s.files.end() ? std::string_view() : std::string_view(it->second.path);
}
}  // namespace

DWORD WINAPI GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD) {
    if (auto error = Enter("GetFinalPathNameByHandleA", HandleSubject(hFile))) {
        SetLastError(*error);
        return 0;
    }
    auto& s = Current();
    const auto it = s.files.find(hFile);
    if (it == s.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const auto place = PlaceOf(it->second);
    if (!place) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::string path = "\\\\?\\" + Utf8ToAnsi(place->path);
    // too small: the size it needs with its terminator, and nothing written (Windows' documentation)
    if (!lpszFilePath || cchFilePath <= path.size()) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(lpszFilePath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL WINAPI SetFileInformationByHandle(HANDLE hFile, FILE_INFO_BY_HANDLE_CLASS FileInformationClass,
                                       LPVOID lpFileInformation, DWORD dwBufferSize) {
    if (auto error = Enter("SetFileInformationByHandle", HandleSubject(hFile))) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    const auto it = s.files.find(hFile);
    if (it == s.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileHandle& file = it->second;
    FsNode& node = *file.node;
    if (FileInformationClass == FileBasicInfo) {
        if (!lpFileInformation || dwBufferSize < sizeof(FILE_BASIC_INFO)) {
            SetLastError(ERROR_BAD_LENGTH);
            return FALSE;
        }
        // Windows' documentation; Wine sets them without the right (docs/real-windows-checks.md)
        if (!(file.access & (FILE_WRITE_ATTRIBUTES | GENERIC_WRITE)) || node.access == Access::None) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const DWORD attributes = static_cast<const FILE_BASIC_INFO*>(lpFileInformation)->FileAttributes;
        if (attributes == 0) return TRUE;  // 0 leaves them as they are
        node.attributes = attributes & kStoredAttributes;
        char detail[16];
        std::snprintf(detail, sizeof detail, "0x%X", AttributesOf(node));
        const auto place = PlaceOf(file);
        s.Record("set attributes", place ? place->path : file.path, detail);
        return TRUE;
    }
    if (FileInformationClass == FileDispositionInfo) {
        if (!lpFileInformation || dwBufferSize < sizeof(FILE_DISPOSITION_INFO)) {
            SetLastError(ERROR_BAD_LENGTH);
            return FALSE;
        }
        const bool wanted = static_cast<const FILE_DISPOSITION_INFO*>(lpFileInformation)->DeleteFile != 0;
        if (!(file.access & DELETE) || (wanted && (node.attributes & FILE_ATTRIBUTE_READONLY))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const auto place = wanted ? PlaceOf(file) : std::nullopt;
        if (wanted && !place) {
            SetLastError(ERROR_ACCESS_DENIED);  // the root of a drive, or an entry no longer there
            return FALSE;
        }
        if (wanted && node.folder && !node.junction && !node.children.empty()) {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return FALSE;
        }
        file.delete_on_close = wanted;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// For the conformance tests of links (Windows' documentation: Wine 8 succeeds and makes nothing).
// A link is stored as a junction is: its target, physical.
BOOLEAN WINAPI CreateSymbolicLinkA(LPCSTR lpSymlinkFileName, LPCSTR lpTargetFileName, DWORD dwFlags) {
    const std::string subject = JoinSubject({Subject(lpSymlinkFileName), " -> ", Subject(lpTargetFileName)});
    if (auto error = Enter("CreateSymbolicLinkA", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    if (!lpSymlinkFileName || !lpTargetFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lookup link;
    if (!NewName(lpSymlinkFileName, link)) return FALSE;
    const std::string target = PhysicalPath(AnsiToUtf8(lpTargetFileName));
    auto node = (dwFlags & SYMBOLIC_LINK_FLAG_DIRECTORY) ? NewFolder(link.name) : std::make_shared<FsNode>();
    node->name = link.name;
    if (!node->folder) node->attributes = FILE_ATTRIBUTE_ARCHIVE;
    node->junction = target;
    link.parent->children[Upper(link.name)] = node;
    Current().Record("create link", link.path, "to " + target);
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, void*) {
    if (auto error = Enter("ReadFile", "")) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.files.find(hFile);
    if (it == s.files.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileHandle& file = it->second;
    const std::string& content = file.node->content;
    // Another handle may have emptied the file since the last read, leaving the position past the
    // end; without the test the unsigned subtraction would wrap to a huge count.
    const std::size_t available = file.position < content.size() ? content.size() - file.position : 0;
    // A read near the end is shortened and one at the end succeeds with 0 bytes. With 10 bytes of
    // content and the position at 8, a read of 4 gives 2 and the next gives 0.
    const std::size_t count = std::min<std::size_t>(available, nNumberOfBytesToRead);
    if (count) std::memcpy(lpBuffer, content.data() + file.position, count);
    file.position += count;
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(count);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      void*) {
    if (auto error = Enter("WriteFile", "")) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.files.find(hFile);
    if (it == s.files.end() || !it->second.write) {
        SetLastError(it == s.files.end() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FileHandle& file = it->second;
    std::string& content = file.node->content;
    // Grows the file if the write ends past it and never shortens it: 10 bytes with 4 written at
    // position 8 become 12. A gap before the position is filled with zeros.
    if (content.size() < file.position + nNumberOfBytesToWrite) content.resize(file.position + nNumberOfBytesToWrite);
    if (nNumberOfBytesToWrite) std::memcpy(content.data() + file.position, lpBuffer, nNumberOfBytesToWrite);
    file.position += nNumberOfBytesToWrite;
    // Remembered for CloseHandle, which records the write once with the final size, however many
    // calls it took.
    file.written = true;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
    auto& s = Current();
    // a child's handles are named in the trace, so that the order of their closing shows
    std::string subject;
    if (auto it = s.process_handles.find(hObject); it != s.process_handles.end())
        subject = (it->second.thread ? "thread of " : "process ") + s.processes[it->second.process].program;
    if (auto error = Enter("CloseHandle", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    if (auto it = s.files.find(hObject); it != s.files.end()) {
        if (it->second.written)
            s.Record("write file", it->second.path, std::to_string(it->second.node->content.size()) + " bytes");
        FinishClose(it->second);
        s.files.erase(it);
        return TRUE;
    }
    if (auto it = s.process_handles.find(hObject); it != s.process_handles.end()) {
        auto& process = s.processes[it->second.process];
        (it->second.thread ? process.thread_handle_closed : process.process_handle_closed) = true;
        s.process_handles.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

namespace {
// Too little room returns the size needed with the ending zero, success the length without it. For
// "C:\Windows", a size of 10 returns 11 and copies nothing, while 11 copies the name and returns
// 10. The size is counted after conversion, since the buffer holds ANSI text.
UINT CopyFolderName(const std::string& stored, LPSTR buffer, UINT size) {
    const std::string text = Utf8ToAnsi(stored);
    if (!buffer || size < text.size() + 1) return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}
}  // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    if (auto error = Enter("GetWindowsDirectoryA", "")) {
        SetLastError(*error);
        return 0;
    }
    return CopyFolderName(Current().windows, lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
    if (auto error = Enter("GetSystemDirectoryA", "")) {
        SetLastError(*error);
        return 0;
    }
    // The name is given as system32 even while redirection leads paths below it to SysWOW64; the
    // switch happens when such a path is resolved.
    return CopyFolderName(Current().windows + "\\system32", lpBuffer, uSize);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    EnterQuiet("GetCurrentDirectoryA", "");
    return CopyFolderName(Current().current, lpBuffer, nBufferLength);
}

BOOL WINAPI PathFileExistsA(LPCSTR pszPath) {
    if (auto error = Enter("PathFileExistsA", Subject(pszPath))) {
        SetLastError(*error);
        return FALSE;
    }
    // An unusable path is simply not there: this returns before the last error is touched.
    if (!pszPath || std::strlen(pszPath) >= MAX_PATH) return FALSE;
    Lookup found = FindPath(pszPath);
    if (!found.node) SetLastError(found.error);
    return found.node != nullptr;
}

BOOLEAN WINAPI Wow64EnableWow64FsRedirection(BOOLEAN Wow64FsEnableRedirection) {
    if (auto error = Enter("Wow64EnableWow64FsRedirection", Wow64FsEnableRedirection ? "TRUE" : "FALSE")) {
        SetLastError(*error);
        return FALSE;
    }
    // Read at each path resolution, so it takes effect for the next path. Handles that are already
    // open keep their nodes.
    Current().redirection = Wow64FsEnableRedirection != 0;
    return TRUE;
}

namespace winsim {

// ---- Control API ----------------------------------------------------------------------------

void Machine::write_file(std::string_view path, std::string_view content, DWORD attributes) {
    // The control API sets up files directly: missing folders are created, and read-only
    // attributes, access and open handles are not checked. Nothing is recorded in the trace.
    const std::string physical = ControlPath(path);
    auto folder = MakeFolders(ParentOf(physical));
    const std::string_view name = LastName(physical);
    // A reference to the slot in the folder, which the index operator creates empty if the name is
    // new; the code below fills it in place.
    auto& node = folder->children[UpperKey(name)];
    // A file that is there keeps its node, and with it its access and version. A folder of that
    // name is replaced with its content.
    if (!node || node->folder) {
        node = std::make_shared<FsNode>();
        node->name = name;
    }
    node->content.assign(content);
    node->attributes = attributes & kStoredAttributes;
}

void Machine::make_folders(std::string_view path) { MakeFolders(ControlPath(path)); }

void Machine::make_junction(std::string_view path, std::string_view target) {
    const std::string physical = ControlPath(path);
    const std::string target_path = ControlPath(target);
    // The target is made first, so the new junction leads somewhere. It is stored as a path and
    // looked up at each use, so removing the target later leaves a broken junction.
    MakeFolders(target_path);
    auto folder = MakeFolders(ParentOf(physical));
    const std::string name(LastName(physical));
    auto node = NewFolder(name);
    node->junction = target_path;
    folder->children[Upper(name)] = node;
}

void Machine::make_file_link(std::string_view path, std::string_view target) {
    const std::string target_path = ControlPath(target);
    // Creates an empty target if none exists. An existing one keeps its content.
    if (!Find(target_path).node) write_file(target, "");
    const std::string physical = ControlPath(path);
    auto folder = MakeFolders(ParentOf(physical));
    const std::string name(LastName(physical));
    // The node is not a folder but has a junction path: that pair marks a file link, which
    // FindData reports with the symlink tag.
    auto node = std::make_shared<FsNode>();
    node->name = name;
    node->attributes = FILE_ATTRIBUTE_ARCHIVE;
    node->junction = target_path;
    folder->children[Upper(name)] = node;
}

// A link counts as existing even if its target does not, since it is not followed.
bool Machine::exists(std::string_view path) const { return Find(ControlPath(path), false, false).node != nullptr; }

std::optional<std::string> Machine::file(std::string_view path) const {
    // The link itself is looked at here too, so a file link gives its own empty content and not
    // that of the target.
    auto found = Find(ControlPath(path), false, false);
    if (!found.node || found.node->folder) return std::nullopt;
    return found.node->content;
}

std::optional<DWORD> Machine::attributes(std::string_view path) const {
    auto found = Find(ControlPath(path));
    if (!found.node) return std::nullopt;
    return AttributesOf(*found.node);
}

void Machine::set_attributes(std::string_view path, DWORD attributes) {
    auto found = Find(ControlPath(path));
    if (found.node) found.node->attributes = attributes & kStoredAttributes;
}

std::vector<std::string> Machine::list(std::string_view folder) const {
    std::vector<std::string> out;
    // Follows a junction, so its target's names are listed; a missing folder gives an empty list,
    // the same as an empty folder.
    auto found = Find(ControlPath(folder), true);
    if (found.node)
        for (const auto& [upper, child] : found.node->children) out.push_back(child->name);
    return out;
}

std::vector<std::string> Machine::tree(std::string_view folder) const {
    std::vector<std::string> out;
    auto found = Find(ControlPath(folder));
    if (!found.node) return out;
    // A std::function, because the lambda has to call itself. Each folder comes before what it
    // holds.
    std::function<void(const FsNode&, const std::string&)> walk = [&](const FsNode& node, const std::string& path) {
        for (const auto& [upper, child] : node.children) {
            const std::string child_path = path + "\\" + child->name;
            out.push_back(child_path);
            // A junction is listed but not entered, so a junction to a folder above it does not
            // make the walk endless.
            if (child->folder && !child->junction) walk(*child, child_path);
        }
    };
    // A drive root comes back as "C:\"; without its backslash the children read "C:\a" and not
    // "C:\\a".
    std::string base = found.path;
    if (!base.empty() && base.back() == '\\') base.pop_back();
    walk(*found.node, base);
    return out;
}

void Machine::set_file_access(std::string_view path, Access access) {
    auto found = Find(ControlPath(path));
    if (found.node) found.node->access = access;
}

void Machine::set_file_version(std::string_view path, WORD a, WORD b, WORD c, WORD d) {
    auto found = Find(ControlPath(path));
    if (!found.node) {
        // A version needs a file to belong to, so a missing one is created with a short content
        // and looked up again to get its node.
        write_file(path, "MZ");
        found = Find(ControlPath(path));
    }
    found.node->version = std::array<WORD, 4>{a, b, c, d};
}

void Machine::remove(std::string_view path) {
    auto found = Find(ControlPath(path));
    if (!found.node || !found.parent) return;
    // Removes the entry whatever its attributes, access or open handles, and a folder with all
    // below it. The count goes down for the other hard links, as in DeleteFileAt.
    --found.node->names;
    found.parent->children.erase(UpperKey(found.name));
}

void Machine::make_hard_link(std::string_view path, std::string_view existing) {
    // The existing path has to name a file that is there already, since its node is shared and its
    // link count raised below.
    auto file = Find(ControlPath(existing), true);
    const std::string physical = ControlPath(path);
    auto folder = MakeFolders(ParentOf(physical));
    const std::string name(LastName(physical));
    auto entry = std::make_shared<FsNode>();
    entry->name = name;
    entry->same_file = file.node;
    folder->children[Upper(name)] = entry;
    ++file.node->names;
}

// Acts as another program with the file open: SharingAllows sees this handle like those of the
// code under test. The file must exist. The handle is not returned, and release_held_files closes
// it through the mark set here.
void Machine::hold_file(std::string_view path, DWORD access, DWORD share) {
    auto found = Find(ControlPath(path), true);
    auto& s = *state_;
    FileHandle held{found.node, found.path, (access & GENERIC_WRITE) != 0, 0, false, access, share, true};
    s.files.add(s.NewHandle(), std::move(held));
}

void Machine::release_held_files() {
    auto& files = state_->files;
    for (auto& [handle, file] : files)
        if (file.other_program) {
            FinishClose(file);
            file.delete_on_close = false;
        }
    files.erase_if([](const auto& entry) { return entry.second.other_program; });
}

void Machine::exchange(std::string_view a, std::string_view b) {
    const Lookup first = Find(ControlPath(a)), second = Find(ControlPath(b));
    if (!first.node || !second.node || !first.parent || !second.parent) return;
    const auto slot_a = first.parent->children.find(Upper(first.name));
    const auto slot_b = second.parent->children.find(Upper(second.name));
    std::swap(slot_a->second, slot_b->second);
    std::swap(slot_a->second->name, slot_b->second->name);
}

void Machine::set_windows_folder(std::string_view path) {
    auto& s = *state_;
    // Set first, since the redirection compares paths with this folder. Moving it does not move
    // the files in the old one.
    s.windows = ControlPath(path);
    MakeFolders(s.windows + "\\System32");
    MakeFolders(s.windows + "\\SysWOW64");
    s.special_folders[CSIDL_WINDOWS] = s.windows;
    s.special_folders[CSIDL_SYSTEM] = s.windows + "\\system32";
    s.special_folders[CSIDL_SYSTEMX86] = s.windows + "\\SysWOW64";
}

std::string Machine::windows_folder() const { return state_->windows; }

// The folder is neither created nor checked, so relative paths fail in the lookup until it exists.
void Machine::set_current_folder(std::string_view path) { state_->current = ControlPath(path); }

bool Machine::redirection_enabled() const { return state_->redirection; }
void Machine::set_redirection_enabled(bool enabled) { state_->redirection = enabled; }

}  // namespace winsim
