#include "fileutil/tree_copy.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <optional>
#include <string>
#include <string_view>

namespace fileutil {

namespace {

struct ItemPaths {
    std::string source;
    std::string target;
};

// The source and target of `name`; nullopt when either would be longer than a
// path may be, and the item then counts as missing.
std::optional<ItemPaths> PathsOf(std::string_view source, std::string_view prefix, std::string_view name) {
    auto from = platform::JoinPath({source, "\\", name});
    auto to = platform::JoinPath({prefix, name});
    if (!from || !to) return std::nullopt;
    return ItemPaths{std::move(*from), std::move(*to)};
}

constexpr std::string_view kStep = "CopyTree";

// A target that is there already is overwritten, a read-only one included.
BOOL CopyOver(const ItemPaths& item) {
    SetFileAttributesA(item.target.c_str(), FILE_ATTRIBUTE_NORMAL);
    const BOOL copied = CopyFileA(item.source.c_str(), item.target.c_str(), FALSE);
    if (!copied) {
        // both ends: error 32 may be the package's file or the installed copy that is in use
        const DWORD error = GetLastError();
        platform::ReportStep(platform::kStepFailed, kStep, item.source + " -> " + item.target,
                             "not copied: a file already at the target stays as it was", error);
    }
    return copied;
}

// The listing of `source` + "\" + `pattern`; not open when it yields nothing or the pattern does not fit.
platform::UniqueFind OpenListing(std::string_view source, std::string_view pattern, WIN32_FIND_DATAA& found) {
    const auto path = platform::JoinPath({source, "\\", pattern});
    return platform::UniqueFind(path ? FindFirstFileA(path->c_str(), &found) : INVALID_HANDLE_VALUE);
}

SetupStatus CopyExactNames(LPCSTR source, std::string_view prefix, const char* const* list) {
    SetupStatus status = kSetupSuccess;
    for (; *list; ++list) {
        const auto item = PathsOf(source, prefix, *list);
        if (!item) {
            platform::ReportStep(platform::kStepFailed, kStep, *list,
                                 "its path would be longer than 259 characters: not copied");
            status = kCopyMissing;
            continue;
        }
        if (GetFileAttributesA(item->source.c_str()) == INVALID_FILE_ATTRIBUTES) {
            platform::ReportStep(platform::kStepFailed, kStep, item->source, "not there: not copied", GetLastError());
            status = kCopyMissing;
            continue;
        }
        if (!CopyOver(*item)) status = kCopyFailed;
    }
    return status;
}

SetupStatus CopyPatterns(LPCSTR source, std::string_view prefix, const char* const* list) {
    SetupStatus status = kSetupSuccess;
    bool told_no_source = false;
    for (; *list; ++list) {
        WIN32_FIND_DATAA found{};
        const auto listing = OpenListing(source, *list, found);
        if (!listing) {
            // a pattern may match nothing; a source folder that is not there is worth a line, once
            if (const DWORD error = GetLastError(); error == ERROR_PATH_NOT_FOUND && !told_no_source) {
                told_no_source = true;
                platform::ReportStep(platform::kStepFailed, kStep, source,
                                     "the folder is not there: nothing of it is copied", error);
            }
            status = kCopyMissing;
            continue;
        }
        // folders that the pattern matches are tried as well; their copy fails unexamined
        do {
            const auto name = ListedName(found);
            if (const auto item = name ? PathsOf(source, prefix, *name) : std::nullopt) CopyOver(*item);
        } while (FindNextFileA(listing.get(), &found));
    }
    return status;
}

SetupStatus CopyAllFiles(LPCSTR source, std::string_view prefix) {
    WIN32_FIND_DATAA found{};
    const auto listing = OpenListing(source, "*.*", found);
    if (!listing) return kCopyNoList;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const auto name = ListedName(found);
        if (const auto item = name ? PathsOf(source, prefix, *name) : std::nullopt) CopyOver(*item);
    } while (FindNextFileA(listing.get(), &found));
    return kSetupSuccess;
}

SetupStatus CopyWholeTree(int csidl, LPCSTR destination, LPCSTR source, std::string_view prefix) {
    CopyTree(csidl, destination, source, nullptr, kCopyAllFiles);
    WIN32_FIND_DATAA found{};
    const auto listing = OpenListing(source, "*.*", found);
    if (!listing) return kCopyNoList;
    SetupStatus status = kSetupSuccess;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || lstrcmpA(found.cFileName, ".") == 0 ||
            lstrcmpA(found.cFileName, "..") == 0)
            continue;
        // a name that does not name its subfolder is passed over like "." and ".."
        const auto name = ListedName(found);
        if (!name) continue;
        // a subfolder whose paths do not fit counts as missing: the status of a source that cannot be listed
        const auto item = PathsOf(source, prefix, *name);
        status = item ? CopyTree(0, item->target.c_str(), item->source.c_str(), nullptr, kCopyWholeTree) : kCopyNoList;
    } while (FindNextFileA(listing.get(), &found));
    return status;
}

}  // namespace

SetupStatus CopyTree(int csidl, LPCSTR destination, LPCSTR source, const char* const* file_list, int mode) {
    const bool needs_list = (mode & 2) == 0;
    if (needs_list && (!file_list || !*file_list)) return kCopyNoList;
    if (MakeDirTree(csidl, destination) != kSetupSuccess) {
        platform::ReportStep(platform::kStepFailed, kStep, destination,
                             "the destination folder was not made: nothing is copied");
        return kCopyNoDestination;
    }
    std::string prefix = destination;
    if (csidl != 0) {
        const auto folder = entry::SpecialFolder(nullptr, csidl, true);
        if (!folder) return kFolderUnresolved;
        prefix = *folder + std::string(JoinSeparator(destination)) + destination;
    }
    // a trailing backslash on the destination is kept, so the prefix then ends in two;
    // the prefix is never a path by itself, and each join with a name is checked
    prefix += "\\";
    switch (mode) {
        case kCopyExactNames:
            return CopyExactNames(source, prefix, file_list);
        case kCopyPatterns:
            return CopyPatterns(source, prefix, file_list);
        case kCopyAllFiles:
            return CopyAllFiles(source, prefix);
        case kCopyWholeTree:
            return CopyWholeTree(csidl, destination, source, prefix);
    }
    return kCopyBadMode;
}

}  // namespace fileutil
