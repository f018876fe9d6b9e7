// Reading a driver package folder from the host's disk as it is to ship: its folders and files
// with the names Windows would give them. Nothing is written, and nothing outside the folder is
// read: links are not followed, and each entry is read through what was opened (host_folder.h).
#pragma once

#include "finding.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace check {

// A folder with more entries than this, or more deeply nested, is no driver package.
inline constexpr std::size_t kMaxEntries = 20000;
inline constexpr int kMaxDepth = 32;
// Files up to this size are read; a larger one, or one past the budget of what is read in all,
// is known by its size alone (the preview copies a stand-in of it).
inline constexpr std::uint64_t kLoadLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kLoadBudget = std::uint64_t{256} << 20;

struct PackageFile {
    std::string path;  // below the package root, "\"-separated, UTF-8: "QEVHDAud\PkgStage64.exe"
    bool folder = false;
    std::uint64_t size = 0;
    bool read_only = false;  // nobody may write it: Windows' read-only attribute
    bool loaded = false;     // `content` holds the file
    std::string content;
};

struct Package {
    std::vector<PackageFile> entries;  // sorted by path, so every folder comes before what it holds
    std::vector<Finding> findings;     // the entries left out

    // The entry at `path` (letter case aside, as Windows finds it), or null.
    const PackageFile* Find(std::string_view path) const;
    bool HasFile(std::string_view path) const;
    bool HasFolder(std::string_view path) const;
    // The entries directly in the folder at `path`.
    std::vector<const PackageFile*> In(std::string_view path) const;
};

struct Unreadable {
    std::string message;
};

// The package in the folder `root`; Unreadable with a message for the person who gave it when
// `root` is no folder, cannot be read, or holds more than kMaxEntries entries. Names that Windows
// cannot hold and entries that are neither files nor folders are left out, each with a finding.
// `after_listing`, for tests, runs after each folder is listed and before its entries are opened,
// with the folder's path below the root ("" for the root itself).
using AfterListing = std::function<void(const std::string& folder)>;
std::variant<Package, Unreadable> ReadPackage(const std::filesystem::path& root, const AfterListing& after_listing = {});

// Why Windows cannot hold `name` as one component of a path; empty when it can.
std::string WhyUnusableName(std::string_view name);

}  // namespace check
