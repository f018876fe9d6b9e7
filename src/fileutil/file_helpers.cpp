#include "fileutil/file_helpers.h"

#include "entry/module_context.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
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

// A junction or symbolic link goes by itself; what it leads to may lie anywhere
// and belong to anyone, so it is never listed. A read-only link refuses removal
// until its bit is cleared, as a file does.
void RemoveLink(LPCSTR path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path, attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY);
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path) : DeleteFileA(path);
    if (!removed) ReportFailedDeletion(kTreeStep, path);
}

// Deletes what the listing of `pattern` holds inside `folder`, depth first.
void DeleteEntries(std::string_view folder, LPCSTR pattern, char* entry) {
    WIN32_FIND_DATAA found{};
    platform::UniqueFind listing(FindFirstFileA(pattern, &found));
    if (!listing) return;
    // the first entry is the folder's own "."
    while (FindNextFileA(listing.get(), &found)) {
        // ".." is passed over, and so is every name that does not name its entry
        const auto name = ListedName(found);
        if (!name) continue;
        // an entry whose path does not fit is left in place, like one whose attributes cannot be read
        if (!platform::JoinInto({entry, kTreeBufferSize}, {folder, "\\", *name})) continue;
        const DWORD attributes = GetFileAttributesA(entry);
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            RemoveLink(entry, attributes);
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            DeleteTree(entry);
        else if (!DeleteClearingReadOnlyBit(entry, attributes))
            ReportFailedDeletion(kTreeStep, entry);
    }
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
    // without its buffers the walk cannot run, and half a walk is worse than none
    platform::UniqueLocal pattern(LocalAlloc(LPTR, kTreeBufferSize));
    if (!pattern) return kTreeNoPath;
    platform::UniqueLocal entry(LocalAlloc(LPTR, kTreeBufferSize));
    if (!entry) return kTreeNoPath;

    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(path, attributes);
        return kSetupSuccess;
    }
    char* pattern_text = static_cast<char*>(pattern.get());
    if (platform::JoinInto({pattern_text, kTreeBufferSize}, {path, "\\*.*"})) DeleteEntries(path, pattern_text, static_cast<char*>(entry.get()));
    // fails while something inside is left (which told of itself), or when the path names a file
    if (!RemoveDirectoryA(path) && GetLastError() != ERROR_DIR_NOT_EMPTY) ReportFailedDeletion(kTreeStep, path);
    return kSetupSuccess;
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
