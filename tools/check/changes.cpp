#include "changes.h"

#include "platform/handles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace check {

namespace {

// The stand-ins' contents begin with a byte that no text of a package begins with.
constexpr std::string_view kStandInMark = "\x7f[tessel64-check stand-in ";

// As the demo's snapshot writes a name or a text: a tab, carriage return or line feed as \t, \r, \n.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string HexBytes(std::string_view data) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) text += ' ';
        const auto byte = static_cast<unsigned char>(data[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string CString(std::string_view data) { return winsim::AnsiToUtf8(data.substr(0, data.find('\0'))); }

struct Tree {
    HKEY root;
    const char* shown_root;
    const char* path;
};

const Tree kRegistryTrees[] = {
    {HKEY_LOCAL_MACHINE, "HKLM", "SYSTEM\\CurrentControlSet"},
    {HKEY_LOCAL_MACHINE, "HKLM", "SOFTWARE"},
    {HKEY_CURRENT_USER, "HKCU", ""},
};

constexpr const char* kFolderTrees[] = {
    "C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData", "C:\\Users\\Public",
};

void TakeKey(const winsim::Machine& m, HKEY root, const std::string& path, const std::string& shown, WatchedState& out) {
    out.keys.insert(shown);
    for (const auto& name : m.value_names(root, path))
        if (const auto value = m.value(root, path, name)) out.values[{shown, Escaped(name)}] = ValueText(*value);
    for (const auto& subkey : m.subkey_names(root, path)) {
        const std::string sub_path = path.empty() ? subkey : path + "\\" + subkey;
        TakeKey(m, root, sub_path, shown + "\\" + Escaped(subkey), out);
    }
}

// A shortcut by what it starts, read back through the shell-link object as anyone would.
std::optional<std::string> ShortcutText(const std::string& path) {
    const platform::ScopedComInit com;
    platform::ComPtr<IShellLinkA> link;
    platform::ComPtr<IPersistFile> persist;
    // the machine's shortcut folders have names of plain ASCII
    const std::u16string wide(path.begin(), path.end());
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.put_void())) ||
        FAILED(persist->Load(wide.c_str(), STGM_READ)))
        return std::nullopt;
    char target[MAX_PATH] = {}, folder[MAX_PATH] = {}, description[MAX_PATH] = {}, arguments[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    link->GetDescription(description, MAX_PATH);
    link->GetArguments(arguments, MAX_PATH);
    return "shortcut to " + winsim::AnsiToUtf8(target) + (*arguments ? " " + winsim::AnsiToUtf8(arguments) : "") +
           ", in " + winsim::AnsiToUtf8(folder) + ", \"" + winsim::AnsiToUtf8(description) + "\"";
}

std::string FileText(const std::string& path, const std::string& content, const StandIns& stand_ins) {
    if (auto shown = stand_ins.Shown(content)) return *shown;
    if (path.ends_with(".lnk"))
        if (auto shortcut = ShortcutText(path)) return *shortcut;
    return std::to_string(content.size()) + " bytes";
}

void TakeFolder(const winsim::Machine& m, const std::string& root, const StandIns& stand_ins, WatchedState& out) {
    for (const auto& path : m.tree(root)) {
        const auto attributes = m.attributes(path);
        if (!attributes) continue;
        if (*attributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.folders.insert(Escaped(path));
            continue;
        }
        const auto slash = path.rfind('\\');
        const auto content = m.file(path);
        out.files[{Escaped(path.substr(0, slash)), Escaped(path.substr(slash + 1))}] =
            FileText(path, content.value_or(""), stand_ins);
    }
}

// Where a change sorts, as changes.sh sorts its lines: area, group, the group itself first, text.
std::tuple<int, std::string, std::string, std::string> SortKey(const Difference& change) {
    return {change.area == Difference::Area::Registry ? 1 : 2, change.group, change.itself ? "0" : "1" + change.name,
            change.text()};
}

template <typename Key>
void CompareSets(const std::set<Key>& before, const std::set<Key>& after, Difference::Area area, const char* what,
                 std::vector<Difference>& out) {
    for (const auto& item : before)
        if (!after.count(item)) out.push_back({area, item, true, "", '-', std::string("(") + what + " removed)", ""});
    for (const auto& item : after)
        if (!before.count(item)) out.push_back({area, item, true, "", '+', "", std::string("(") + what + " added)"});
}

void CompareItems(const std::map<std::pair<std::string, std::string>, std::string>& before,
                  const std::map<std::pair<std::string, std::string>, std::string>& after, Difference::Area area,
                  std::vector<Difference>& out) {
    for (const auto& [id, text] : before) {
        const auto found = after.find(id);
        if (found == after.end())
            out.push_back({area, id.first, false, id.second, '-', text, ""});
        else if (found->second != text)
            out.push_back({area, id.first, false, id.second, '~', text, found->second});
    }
    for (const auto& [id, text] : after)
        if (!before.count(id)) out.push_back({area, id.first, false, id.second, '+', "", text});
}

// "100 bytes" -> "100"; other texts as they are.
std::string SizeOf(const std::string& text) {
    const auto space = text.find(" bytes");
    return space != std::string::npos && space + 6 == text.size() ? text.substr(0, space) : text;
}

}  // namespace

std::string StandIns::Add(std::string shown) {
    shown_.push_back(std::move(shown));
    return std::string(kStandInMark) + std::to_string(shown_.size() - 1) + "]";
}

std::optional<std::string> StandIns::Shown(std::string_view content) const {
    if (!content.starts_with(kStandInMark) || !content.ends_with("]")) return std::nullopt;
    const std::string number(content.substr(kStandInMark.size(), content.size() - kStandInMark.size() - 1));
    char* end = nullptr;
    const unsigned long index = std::strtoul(number.c_str(), &end, 10);
    if (number.empty() || *end || index >= shown_.size()) return std::nullopt;
    return shown_[index];
}

std::string ValueText(const winsim::Value& value) {
    const std::string_view data = value.data;
    switch (value.type) {
        case REG_DWORD: {
            if (data.size() != 4) return "REG_DWORD size " + std::to_string(data.size());
            DWORD number = 0;
            std::memcpy(&number, data.data(), 4);
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(number));
            return std::string("REG_DWORD ") + hex;
        }
        case REG_SZ:
            return "REG_SZ " + Escaped(CString(data));
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ " + Escaped(CString(data));
        case REG_BINARY:
            return "REG_BINARY " + HexBytes(data);
        case REG_MULTI_SZ: {
            std::string joined;
            for (std::size_t at = 0; at < data.size() && data[at];) {
                const std::string_view item = data.substr(at, data.find('\0', at) - at);
                if (!joined.empty()) joined += ';';
                joined += winsim::AnsiToUtf8(item);
                at += item.size() + 1;
            }
            return "REG_MULTI_SZ " + Escaped(joined);
        }
        default:
            return "type " + std::to_string(value.type) + " " + HexBytes(data);
    }
}

WatchedState ReadWatchedState(const winsim::Machine& m, const StandIns& stand_ins) {
    WatchedState out;
    for (const auto& tree : kRegistryTrees) {
        if (*tree.path && !m.key_exists(tree.root, tree.path)) continue;
        TakeKey(m, tree.root, tree.path, std::string(tree.shown_root) + (*tree.path ? "\\" : "") + tree.path, out);
    }
    for (const char* folder : kFolderTrees)
        if (m.exists(folder)) TakeFolder(m, folder, stand_ins, out);
    return out;
}

std::string Difference::text() const {
    if (itself) return sign == '+' ? after : before;
    if (area == Area::Registry) {
        const std::string shown = name.empty() ? "(default)" : name;
        if (sign == '~') return "~ " + shown + " = " + before + "  ->  " + after;
        return std::string(1, sign) + " " + shown + " = " + (sign == '+' ? after : before);
    }
    if (sign == '~') {
        const std::string old_size = SizeOf(before), new_size = SizeOf(after);
        const bool both_sizes = old_size != before && new_size != after;
        return "~ " + name + "  " + (both_sizes ? old_size + " -> " + new_size + " bytes" : before + " -> " + after);
    }
    return std::string(1, sign) + " " + name + "  " + (sign == '+' ? after : before);
}

std::vector<Difference> CompareWatchedStates(const WatchedState& before, const WatchedState& after) {
    std::vector<Difference> out;
    CompareSets(before.keys, after.keys, Difference::Area::Registry, "key", out);
    CompareItems(before.values, after.values, Difference::Area::Registry, out);
    CompareSets(before.folders, after.folders, Difference::Area::Files, "folder", out);
    CompareItems(before.files, after.files, Difference::Area::Files, out);
    std::sort(out.begin(), out.end(), [](const Difference& a, const Difference& b) { return SortKey(a) < SortKey(b); });
    return out;
}

std::vector<std::string> ChangeReport(const std::vector<Difference>& changes) {
    if (changes.empty()) return {"    nothing changed"};
    std::vector<std::string> lines;
    std::optional<Difference::Area> area;
    std::string group;
    for (const auto& change : changes) {
        if (change.area != area) {
            area = change.area;
            group.clear();
            lines.push_back(change.area == Difference::Area::Registry ? "    Registry:" : "    Files:");
        }
        if (change.group != group) {
            group = change.group;
            // the key or folder itself goes on the line of its group
            if (change.itself) {
                lines.push_back("      " + group + "   " + change.text());
                continue;
            }
            lines.push_back("      " + group);
        }
        lines.push_back("        " + change.text());
    }
    return lines;
}

}  // namespace check
