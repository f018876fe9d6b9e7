#include "fileutil/file_helpers.h"

#include "entry/module_context.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/letter_case.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace fileutil {

namespace {

constexpr std::string_view kDeleteStep = "DeleteFile";
constexpr std::string_view kTreeStep = "DeleteTree";

// DeleteTree's working buffers: a path of MAX_PATH characters and its terminator.
constexpr SIZE_T kTreeBufferSize = MAX_PATH + 1;

// The attributes that SetFileAttributesA sets; the directory and link bits are the item's own.
constexpr DWORD kSettableAttributes = ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

// Attributes belong to the file, not to the name: a file with another name (a hard link that
// anyone may make to a file elsewhere) keeps them, and so cannot be made writable here. Also when
// the names cannot be counted.
bool MayResetAttributes(LPCSTR path) {
    const platform::UniqueFile file(CreateFileA(path, FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file && GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks == 1;
}

// Only the read-only bit goes; hidden, system and the rest stay until the file does. The
// result of the deletion, for the caller that reports it.
BOOL DeleteClearingReadOnlyBit(LPCSTR path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) && MayResetAttributes(path))
        SetFileAttributesA(path, attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileA(path);
}

// What an entry that is deleted through its own handle is opened for: its attributes read and
// reset, and its deletion.
constexpr DWORD kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
// What a folder is held with while it is listed: a handle with the right to delete would keep the
// listing from opening it (Wine's listing does not share deleting), so the folder is opened again
// for its own deletion once its entries are done.
constexpr DWORD kHoldAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// The link itself where the entry is one, never what it leads to; folders open too.
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// "\\?\" and a path of MAX_PATH characters, with room to tell a longer one.
constexpr std::size_t kFinalPathSize = MAX_PATH + 8;

// An entry opened for deletion, with what its own handle says of it; no handle when it did not
// open, or when it was not the entry that its path named (`elsewhere`).
struct OpenedEntry {
    platform::UniqueFile handle;
    DWORD attributes = 0;
    DWORD names = 0;
    bool elsewhere = false;
};

// Whether the system's path for the handle is `path` itself: then no folder on the way was a
// link, or had been swapped for one, when the entry was opened.
bool OpenedAt(HANDLE handle, std::string_view path) {
    constexpr std::string_view kLocalPrefix = "\\\\?\\";
    char opened[kFinalPathSize];
    const DWORD length = GetFinalPathNameByHandleA(handle, opened, sizeof opened, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof opened) return false;
    const std::string_view final_path(opened, length);
    return final_path.starts_with(kLocalPrefix) && platform::EqualNoCase(final_path.substr(kLocalPrefix.size()), path);
}

// Opens `path` for deletion and confirms through the handle that what was opened is the entry
// that `path` names. From then on the handle holds that entry wherever it is moved, and what is
// done through it is done to that entry alone; an entry that another program has swapped for a
// link, or that lies below a folder swapped for one, is never touched. Nothing shares deleting
// with the handle, so that on Windows no one can rename or exchange the entry while it is held
// (a folder, for the whole walk through it). Each failure is reported, as DeleteFileA's would be.
OpenedEntry OpenChecked(std::string_view step, LPCSTR path, DWORD access = kEntryAccess) {
    OpenedEntry entry;
    entry.handle.reset(CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   kEntryFlags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.handle || !GetFileInformationByHandle(entry.handle.get(), &info)) {
        ReportFailedDeletion(step, path);
        entry.handle.reset();
        return entry;
    }
    if (!OpenedAt(entry.handle.get(), path)) {
        platform::ReportStep(platform::kStepFailed, step, path,
                             "not the entry that its path named: a link, or a folder swapped for one, on the way; "
                             "it stays");
        entry.handle.reset();
        entry.elsewhere = true;
        return entry;
    }
    entry.attributes = info.dwFileAttributes;
    entry.names = info.nNumberOfLinks;
    return entry;
}

// Deletes the opened entry when its handle closes. A file or link loses its read-only bit alone
// first, unless the file has another name (attributes belong to the file); a folder keeps its
// attributes, and must be empty. The result of the deletion, with its error as the last error.
BOOL DeleteThrough(const OpenedEntry& entry, bool clear_read_only = true) {
    const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool file = !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (clear_read_only && (entry.attributes & FILE_ATTRIBUTE_READONLY) && (link || (file && entry.names == 1))) {
        FILE_BASIC_INFO basic{};
        // 0 would leave the attributes as they are
        basic.FileAttributes = (entry.attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY)
                                   ? entry.attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY
                                   : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

bool IsFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

SetupStatus DeleteHeldTree(LPCSTR path, OpenedEntry hold);

// Deletes what the listing of `pattern` holds inside `folder`, depth first, each entry through
// its own handle.
void DeleteEntries(std::string_view folder, LPCSTR pattern, char* entry) {
    WIN32_FIND_DATAA found{};
    platform::UniqueFind listing(FindFirstFileA(pattern, &found));
    if (!listing) return;
    // the first entry is the folder's own "."
    while (FindNextFileA(listing.get(), &found)) {
        // ".." is passed over, and so is every name that does not name its entry
        const auto name = ListedName(found);
        if (!name) continue;
        // an entry whose path does not fit is left in place, like one that cannot be opened
        if (!platform::JoinInto({entry, kTreeBufferSize}, {folder, "\\", *name})) continue;
        auto opened = OpenChecked(kTreeStep, entry);
        if (!opened.handle) continue;
        // a link is removed, never entered: what it leads to may lie anywhere and belong to anyone
        if (IsFolder(opened.attributes)) {
            opened.handle.reset();
            if (auto hold = OpenChecked(kTreeStep, entry, kHoldAccess); hold.handle) DeleteHeldTree(entry, std::move(hold));
        } else if (!DeleteThrough(opened)) {
            ReportFailedDeletion(kTreeStep, entry);
        }
    }
}

// DeleteTree on a folder opened and checked, and held while its entries are deleted: then the
// folder itself, opened and checked again.
SetupStatus DeleteHeldTree(LPCSTR path, OpenedEntry hold) {
    // without its buffers the walk cannot run, and half a walk is worse than none
    platform::UniqueLocal pattern(LocalAlloc(LPTR, kTreeBufferSize));
    if (!pattern) return kTreeNoPath;
    platform::UniqueLocal entry(LocalAlloc(LPTR, kTreeBufferSize));
    if (!entry) return kTreeNoPath;
    char* pattern_text = static_cast<char*>(pattern.get());
    if (platform::JoinInto({pattern_text, kTreeBufferSize}, {path, "\\*.*"}))
        DeleteEntries(path, pattern_text, static_cast<char*>(entry.get()));
    hold.handle.reset();
    const auto folder = OpenChecked(kTreeStep, path);
    // fails while something inside is left (which told of itself)
    if (folder.handle && !DeleteThrough(folder) && GetLastError() != ERROR_DIR_NOT_EMPTY)
        ReportFailedDeletion(kTreeStep, path);
    return kSetupSuccess;
}

}  // namespace

void ReportFailedDeletion(std::string_view step, std::string_view path) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        platform::ReportStep(platform::kStepFailed, step, path, "not deleted: it stays", error);
}

SetupStatus DeleteFileForced(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return kDeleteNoFile;
    if (!DeleteClearingReadOnlyBit(path, attributes)) {
        const DWORD error = GetLastError();
        ReportFailedDeletion(kDeleteStep, path);
        return WithError(kDeleteFailed, error);
    }
    return kSetupSuccess;
}

void MakeNormalIfReadOnly(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) && MayResetAttributes(path))
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
}

void DeleteAfterMakingNormal(LPCSTR path) {
    MakeNormalIfReadOnly(path);
    if (!DeleteFileA(path)) ReportFailedDeletion(kDeleteStep, path);
}

SetupStatus DeleteTree(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return kTreeNoPath;
    auto hold = OpenChecked(kTreeStep, path, kHoldAccess);
    // a folder reached through a link is not the one its path named, as for DeleteTreeBelow
    if (!hold.handle) return hold.elsewhere ? kTreeNoPath : kSetupSuccess;
    if (IsFolder(hold.attributes)) return DeleteHeldTree(path, std::move(hold));
    hold.handle.reset();
    // a link goes by itself, and a file stays, as the removal of a folder leaves one
    if (!(hold.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetLastError(ERROR_DIRECTORY);
        ReportFailedDeletion(kTreeStep, path);
        return kSetupSuccess;
    }
    const auto link = OpenChecked(kTreeStep, path);
    if (link.handle && !DeleteThrough(link)) ReportFailedDeletion(kTreeStep, path);
    return kSetupSuccess;
}

void DeleteFileChecked(std::string_view step, LPCSTR path) {
    const auto opened = OpenChecked(step, path);
    if (!opened.handle) return;
    // DeleteFileA removes no folder, and no read-only file
    if (IsFolder(opened.attributes)) {
        SetLastError(ERROR_ACCESS_DENIED);
        ReportFailedDeletion(step, path);
    } else if (!DeleteThrough(opened, false)) {
        ReportFailedDeletion(step, path);
    }
}

SetupStatus MakeDirTree(int csidl, LPCSTR path) {
    std::string prefix;
    std::string_view rest = path;
    if (csidl != 0) {
        const auto folder = entry::SpecialFolder(nullptr, csidl, true);
        if (!folder) return kFolderUnresolved;
        prefix = *folder + "\\";
        if (rest.starts_with('\\')) rest.remove_prefix(1);
    }
    SetupStatus status = kSetupSuccess;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view component = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (component.empty()) continue;
        const auto folder = platform::JoinPath({prefix, component});
        if (!folder) {
            // every deeper folder is longer still
            status = kFolderNotCreated;
            break;
        }
        // a component that exists as a file counts as existing; the deeper creations then fail
        const bool missing = GetFileAttributesA(folder->c_str()) == INVALID_FILE_ATTRIBUTES;
        if (missing && !CreateDirectoryA(folder->c_str(), nullptr)) status = kFolderNotCreated;
        prefix = *folder + "\\";
    }
    return status;
}

SetupStatus DeleteTreeBelow(std::string_view trusted, LPCSTR path) {
    const std::string_view tree(path);
    const auto last = tree.find_last_of('\\');
    // the tree itself may be a link: DeleteTree removes that as a link
    if (last == std::string_view::npos) return kTreeNoPath;
    if (PassesThroughLink(trusted, tree.substr(0, last))) {
        platform::ReportStep(platform::kStepFailed, kTreeStep, path,
                             "a link on the folder's path, which others may have placed: the folder is left alone");
        return kTreeNoPath;
    }
    return DeleteTree(path);
}

bool PassesThroughLink(std::string_view trusted, std::string_view path) {
    // a path that does not lie below the trusted folder is never taken for one that does
    if (!path.starts_with(trusted)) return true;
    std::string folder(trusted);
    std::string_view rest = path.substr(trusted.size());
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        const std::string_view component = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (component.empty()) continue;
        folder += "\\";
        folder += component;
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // nothing deeper is there
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    }
    return false;
}

std::optional<std::string_view> ListedName(const WIN32_FIND_DATAA& found) {
    const std::string_view name(found.cFileName, strnlen(found.cFileName, sizeof found.cFileName));
    if (platform::IsPlainName(name)) return name;
    if (name != "." && name != "..")
        platform::ReportStep(platform::kNameNotPlain, "listing", name,
                             "a listed name that is no single plain component: its entry is left where it is");
    return std::nullopt;
}

DWORD PathExistsUnder(int csidl, LPCSTR path) {
    if (csidl == 0) return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    const auto folder = entry::SpecialFolder(nullptr, csidl, true);
    if (!folder) return kFolderUnresolved;
    const auto full = platform::JoinPath({*folder, JoinSeparator(path), path});
    if (!full) return 0;
    return GetFileAttributesA(full->c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

}  // namespace fileutil
