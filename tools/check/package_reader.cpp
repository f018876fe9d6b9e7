#include "package_reader.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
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

std::string Quoted(const fs::path& path) {
    std::string quoted = "\"";
    quoted += Utf8(path);
    quoted += '"';
    return quoted;
}

// The names that Windows keeps for its devices, with or without an extension.
bool IsDeviceName(std::string_view name) {
    const std::string base = UpperAscii(name.substr(0, name.find('.')));
    static const std::set<std::string> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (kDevices.count(base)) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

struct Reader {
    fs::path root;
    Package package;
    std::uint64_t loaded = 0;
    std::size_t count = 0;
    std::string error;  // why the package cannot be read

    void LeaveOut(const std::string& path, std::string reason) {
        package.findings.push_back({std::string(kUnusableEntry), path, 0, std::move(reason)});
    }

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }

    // The content of a file that fits the limits; nullopt when it cannot be read.
    std::optional<std::string> Load(const fs::path& path, std::uint64_t size) {
        std::ifstream in(path, std::ios::binary);
        std::string content(static_cast<std::size_t>(size), '\0');
        if (in) in.read(content.data(), static_cast<std::streamsize>(size));
        if (!in && !in.eof()) return std::nullopt;
        content.resize(static_cast<std::size_t>(in.gcount()));  // a file that shrank meanwhile
        return content;
    }

    // Takes the file `entry`, of `status`, at `path` below the root; false when it cannot be read.
    bool TakeFile(const fs::directory_entry& entry, const fs::file_status& status, const std::string& path) {
        std::error_code code;
        const std::uint64_t size = entry.file_size(code);
        if (code) return Fail("cannot read " + Quoted(entry.path()) + ": " + code.message());
        const bool read_only = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
        PackageFile file{path, false, size, read_only, false, {}};
        if (size <= kLoadLimit && loaded + size <= kLoadBudget) {
            auto content = Load(entry.path(), size);
            if (!content) return Fail("cannot read " + Quoted(entry.path()));
            file.content = std::move(*content);
            file.size = file.content.size();
            file.loaded = true;
            loaded += file.size;
        }
        package.entries.push_back(std::move(file));
        return true;
    }

    // Reads the folder `folder`, at `path` below the root, and everything in it, in the order of
    // the names, so that of two names that differ in letter case alone the same one is left out.
    bool ReadFolder(const fs::path& folder, const std::string& path, int depth) {
        if (depth > kMaxDepth)
            return Fail(Quoted(folder) + " lies more than " + std::to_string(kMaxDepth) +
                        " folders deep: no driver package is that deep");
        std::error_code code;
        std::vector<fs::directory_entry> children;
        for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
            if (++count > kMaxEntries)
                return Fail(Quoted(root) + " holds more than " + std::to_string(kMaxEntries) +
                            " files and folders: no driver package is that large");
            children.push_back(*it);
        }
        if (code) return Fail("cannot read " + Quoted(folder) + ": " + code.message());
        std::sort(children.begin(), children.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return Utf8(a.path().filename()) < Utf8(b.path().filename());
        });
        std::set<std::string> names;  // upper-cased
        for (const auto& child : children) {
            const std::string name = Utf8(child.path().filename());
            const std::string child_path = path.empty() ? name : path + "\\" + name;
            if (const std::string why = WhyUnusableName(name); !why.empty()) {
                LeaveOut(child_path, why);
                continue;
            }
            if (!names.insert(UpperAscii(name)).second) {
                LeaveOut(
                    child_path,
                    "another name in its folder differs from it only in letter case, and Windows holds one of them");
                continue;
            }
            const fs::file_status status = child.symlink_status(code);
            if (code) return Fail("cannot read " + Quoted(child.path()) + ": " + code.message());
            if (fs::is_symlink(status)) {
                LeaveOut(child_path,
                         "a link: what it leads to is not part of the package, and the check does not follow it");
            } else if (fs::is_directory(status)) {
                package.entries.push_back({child_path, true, 0, false, false, {}});
                if (!ReadFolder(child.path(), child_path, depth + 1)) return false;
            } else if (!fs::is_regular_file(status)) {
                LeaveOut(child_path, "neither a file nor a folder (a device, a pipe or a socket)");
            } else if (!TakeFile(child, status, child_path)) {
                return false;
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

std::variant<Package, Unreadable> ReadPackage(const fs::path& root) {
    std::error_code code;
    const fs::file_status status = fs::status(root, code);
    if (code || !fs::exists(status)) return Unreadable{"no such folder: " + Quoted(root)};
    if (!fs::is_directory(status)) return Unreadable{Quoted(root) + " is not a folder: give the package's root folder"};

    Reader reader{root, {}, 0, 0, {}};
    if (!reader.ReadFolder(root, "", 0)) return Unreadable{reader.error};
    auto& entries = reader.package.entries;
    std::sort(entries.begin(), entries.end(),
              [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
    std::sort(reader.package.findings.begin(), reader.package.findings.end());
    return std::move(reader.package);
}

}  // namespace check
