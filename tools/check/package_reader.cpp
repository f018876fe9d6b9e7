#include "package_reader.h"

#include "host_folder.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <set>

namespace check {

namespace fs = std::filesystem;

namespace {

// A path's text in UTF-8, as the check keeps names (on Windows the narrow form would be the ANSI
// code page's, with "?" for what it cannot hold).
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A host path for a message on standard error, escaped as the text report escapes names.
std::string Quoted(const fs::path& path) { return "\"" + Printable(Utf8(path)) + "\""; }

// The names that Windows keeps for its devices, with or without an extension.
bool IsDeviceName(std::string_view name) {
    const std::string base = UpperAscii(name.substr(0, name.find('.')));
    static const std::set<std::string> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (kDevices.count(base)) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

struct Reader {
    fs::path root;
    const AfterListing& after_listing;
    Package package;
    std::uint64_t loaded = 0;
    std::size_t count = 0;
    std::string error;  // why the package cannot be read

    void LeaveOut(const std::string& path, std::string reason) {
        package.findings.push_back({std::string(kUnusableEntry), path, 0, std::move(reason), 0, std::nullopt, {}});
    }

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }

    std::string Shown(const std::string& path) const { return Quoted(root / fs::path(std::u8string(path.begin(), path.end()))); }

    // Takes the file `file`, at `path` below the root; false when it cannot be read.
    bool TakeFile(HostEntry& file, const std::string& path) {
        PackageFile taken{path, false, file.size(), file.read_only(), false, {}};
        if (file.size() <= kLoadLimit && loaded + file.size() <= kLoadBudget) {
            std::string why;
            auto content = file.Read(file.size(), why);
            if (!content) return Fail("cannot read " + Shown(path) + ": " + why);
            taken.content = std::move(*content);
            taken.size = taken.content.size();
            taken.loaded = true;
            loaded += taken.size;
        }
        package.entries.push_back(std::move(taken));
        return true;
    }

    // Reads the folder `folder`, at `path` below the root, and everything in it, in the order of
    // the names, so that of two names that differ in letter case alone the same one is left out.
    bool ReadFolder(HostFolder& folder, const std::string& path, int depth) {
        if (depth > kMaxDepth)
            return Fail(Shown(path) + " lies more than " + std::to_string(kMaxDepth) +
                        " folders deep: no driver package is that deep");
        std::string why;
        auto names = folder.Names(why);
        if (!names) return Fail("cannot read " + Shown(path) + ": " + why);
        count += names->size();
        if (count > kMaxEntries)
            return Fail(Quoted(root) + " holds more than " + std::to_string(kMaxEntries) +
                        " files and folders: no driver package is that large");
        std::sort(names->begin(), names->end());
        if (after_listing) after_listing(path);
        std::set<std::string> upper_names;
        for (const auto& name : *names) {
            const std::string child_path = path.empty() ? name : path + "\\" + name;
            if (const std::string unusable = WhyUnusableName(name); !unusable.empty()) {
                LeaveOut(child_path, unusable);
                continue;
            }
            if (!upper_names.insert(UpperAscii(name)).second) {
                LeaveOut(
                    child_path,
                    "another name in its folder differs from it only in letter case, and Windows holds one of them");
                continue;
            }
            auto entry = folder.Open(name, why);
            if (!entry) return Fail("cannot read " + Shown(child_path) + ": " + why);
            switch (entry->kind()) {
                case HostKind::Link:
                    LeaveOut(child_path,
                             "a link: what it leads to is not part of the package, and the check does not follow it");
                    break;
                case HostKind::Other:
                    LeaveOut(child_path, "neither a file nor a folder (a device, a pipe or a socket)");
                    break;
                case HostKind::Folder: {
                    auto sub = entry->AsFolder(why);
                    if (!sub) return Fail("cannot read " + Shown(child_path) + ": " + why);
                    package.entries.push_back({child_path, true, 0, false, false, {}});
                    if (!ReadFolder(*sub, child_path, depth + 1)) return false;
                    break;
                }
                case HostKind::File:
                    if (!TakeFile(*entry, child_path)) return false;
                    break;
            }
        }
        return true;
    }
};

}  // namespace

std::string WhyUnusableName(std::string_view name) {
    if (!IsUtf8(name)) return "the name is not UTF-8 text, so it names no Unicode name that Windows could hold";
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return "the name holds a control character, which Windows refuses";
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return std::string("the name holds \"") + c + "\", which Windows refuses in a name";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "the name ends in a dot or a space, which Windows drops: it names another file there";
    if (IsDeviceName(name)) return "the name is one that Windows keeps for a device";
    return {};
}

const PackageFile* Package::Find(std::string_view path) const {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PackageFile& entry) { return EqualNoCase(entry.path, path); });
    return found == entries.end() ? nullptr : &*found;
}

bool Package::HasFile(std::string_view path) const {
    const PackageFile* entry = Find(path);
    return entry && !entry->folder;
}

bool Package::HasFolder(std::string_view path) const {
    const PackageFile* entry = Find(path);
    return entry && entry->folder;
}

std::vector<const PackageFile*> Package::In(std::string_view path) const {
    std::vector<const PackageFile*> out;
    const std::string prefix = UpperAscii(path) + "\\";
    for (const auto& entry : entries) {
        const std::string upper = UpperAscii(entry.path);
        if (upper.starts_with(prefix) && upper.find('\\', prefix.size()) == std::string::npos) out.push_back(&entry);
    }
    return out;
}

std::variant<Package, Unreadable> ReadPackage(const fs::path& root, const AfterListing& after_listing) {
    std::string why;
    auto folder = HostFolder::OpenRoot(root, why);
    if (!folder) {
        if (why == "no such folder") return Unreadable{"no such folder: " + Quoted(root)};
        if (why == "not a folder") return Unreadable{Quoted(root) + " is not a folder: give the package's root folder"};
        return Unreadable{"cannot read " + Quoted(root) + ": " + why};
    }
    Reader reader{root, after_listing, {}, 0, 0, {}};
    if (!reader.ReadFolder(*folder, "", 0)) return Unreadable{reader.error};
    auto& entries = reader.package.entries;
    std::sort(entries.begin(), entries.end(),
              [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
    std::sort(reader.package.findings.begin(), reader.package.findings.end());
    return std::move(reader.package);
}

}  // namespace check
