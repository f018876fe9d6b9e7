#include "package_reader.h"

#include "text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace check {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// The names that Windows keeps for its devices, with or without an extension.
bool IsDeviceName(std::string_view name) {
    const std::string base = UpperAscii(name.substr(0, name.find('.')));
    static const std::set<std::string> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (kDevices.count(base)) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

struct Reader {
    fs::path root;
    Package package;
    std::uint64_t loaded = 0;
    std::map<std::string, std::set<std::string>> names_in;  // upper-cased folder path: its upper-cased names

    void LeaveOut(const std::string& path, std::string reason) {
        package.findings.push_back({std::string(kUnusableEntry), path, 0, std::move(reason)});
    }

    // The content of a file that fits the limits; nullopt with `error` set when it cannot be read.
    std::optional<std::string> Load(const fs::path& path, std::uint64_t size, std::string& error) {
        std::ifstream in(path, std::ios::binary);
        std::string content(static_cast<std::size_t>(size), '\0');
        if (in) in.read(content.data(), static_cast<std::streamsize>(size));
        if (!in && !in.eof()) {
            error = "cannot read " + Quoted(path);
            return std::nullopt;
        }
        content.resize(static_cast<std::size_t>(in.gcount()));  // a file that shrank meanwhile
        return content;
    }

    // Takes one entry; false with `error` set when the package cannot be read.
    bool Take(const fs::directory_entry& entry, bool& descend, std::string& error) {
        descend = false;
        std::error_code code;
        const fs::path relative = entry.path().lexically_relative(root);
        std::string path, folder;
        for (const auto& part : relative) {
            folder = path;
            path += (path.empty() ? "" : "\\") + part.string();
        }
        const std::string name = entry.path().filename().string();
        if (const std::string why = WhyUnusableName(name); !why.empty()) {
            LeaveOut(path, why);
            return true;
        }
        if (!names_in[UpperAscii(folder)].insert(UpperAscii(name)).second) {
            LeaveOut(path, "another name in its folder differs from it only in letter case, and Windows holds one of them");
            return true;
        }
        const fs::file_status status = entry.symlink_status(code);
        if (code) {
            error = "cannot read " + Quoted(entry.path()) + ": " + code.message();
            return false;
        }
        if (fs::is_symlink(status)) {
            LeaveOut(path, "a link: what it leads to is not part of the package, and the check does not follow it");
            return true;
        }
        if (fs::is_directory(status)) {
            package.entries.push_back({path, true, 0, false, false, {}});
            descend = true;
            return true;
        }
        if (!fs::is_regular_file(status)) {
            LeaveOut(path, "neither a file nor a folder (a device, a pipe or a socket)");
            return true;
        }
        const std::uint64_t size = entry.file_size(code);
        if (code) {
            error = "cannot read " + Quoted(entry.path()) + ": " + code.message();
            return false;
        }
        const bool read_only = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
        PackageFile file{path, false, size, read_only, false, {}};
        if (size <= kLoadLimit && loaded + size <= kLoadBudget) {
            auto content = Load(entry.path(), size, error);
            if (!content) return false;
            file.content = std::move(*content);
            file.size = file.content.size();
            file.loaded = true;
            loaded += file.size;
        }
        package.entries.push_back(std::move(file));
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

    Reader reader{root, {}, 0, {}};
    fs::recursive_directory_iterator it(root, fs::directory_options::none, code);
    if (code) return Unreadable{"cannot read " + Quoted(root) + ": " + code.message()};
    std::string error;
    for (std::size_t count = 0; it != fs::recursive_directory_iterator();) {
        if (++count > kMaxEntries)
            return Unreadable{Quoted(root) + " holds more than " + std::to_string(kMaxEntries) +
                              " files and folders: no driver package is that large"};
        bool descend = false;
        if (!reader.Take(*it, descend, error)) return Unreadable{error};
        if (!descend) it.disable_recursion_pending();
        it.increment(code);
        if (code) return Unreadable{"cannot read " + Quoted(root) + ": " + code.message()};
    }
    auto& entries = reader.package.entries;
    std::sort(entries.begin(), entries.end(),
              [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
    std::sort(reader.package.findings.begin(), reader.package.findings.end());
    return std::move(reader.package);
}

}  // namespace check
