// The mixer name overrides with the input as "MixNamMd.ini", over two control
// sets with a few media categories, and more whose "Name" data the input gives:
// the old names of its first mapping lines, stored with a terminating zero,
// without one, or with a zero and more bytes after the name. Every category's
// "Name" afterwards, and the number of writes, must be those of the model, which
// reads the mapping lines by the rules and walks every control set as the
// system lists them.
#include "fuzz_support.h"

#include "audioconfig/mixer_names.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kMixerFile = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\MixNamMd.ini";
constexpr const char* kNames001[] = {"Auxiliary", "Line In", "Aux Input", "Side Input", "Old", "Front Mic In"};
constexpr const char* kNames002[] = {"Aux Input", "Line In", "CD Audio", "Line"};

std::string CategoriesPath(const std::string& control_set) {
    return "SYSTEM\\" + control_set + "\\Control\\MediaCategories";
}

void SetUp(winsim::Machine& m) {
    int index = 0;
    for (const char* name : kNames001)
        m.set_string(HKEY_LOCAL_MACHINE, CategoriesPath("ControlSet001") + "\\{CA7E6{0" + std::to_string(index++) + "}",
                     "Name", name);
    for (const char* name : kNames002)
        m.set_string(HKEY_LOCAL_MACHINE, CategoriesPath("ControlSet002") + "\\{CA7E6{0" + std::to_string(index++) + "}",
                     "Name", name);
    m.set_string(HKEY_LOCAL_MACHINE, CategoriesPath("ControlSet002") + "\\{CA7E6{LONG}", "Name", std::string(79, 'L'));
}

struct Mapping {
    std::string old_name;
    std::optional<std::string> new_name;  // none: the line renames nothing
};

// The mapping lines: pieces of 79 characters that hold "-->" and no ";", split at every
// "-" and ">"; the second name loses the line feed at its end.
std::vector<Mapping> Mappings(std::string_view content) {
    std::vector<Mapping> mappings;
    const model::TextFile file(content, 80);
    for (std::string_view piece : file.pieces()) {
        const std::string_view line = model::CString(piece);
        if (line.find(';') != std::string_view::npos || line.find("-->") == std::string_view::npos) continue;
        const auto names = model::Tokens(line, "->");
        Mapping mapping;
        if (!names.empty()) mapping.old_name = names[0];
        if (names.size() >= 2) {
            std::string new_name(names[1]);
            if (!new_name.empty() && new_name.back() == '\n') new_name.pop_back();
            mapping.new_name = new_name;
        }
        mappings.push_back(mapping);
    }
    return mappings;
}

// The model's registry: each category by the control set that holds it. The walk
// lists every subkey of SYSTEM that holds "ControlSet", CurrentControlSet among them,
// which is a link to ControlSet001.
struct Start {
    std::map<std::string, std::map<std::string, std::string>> names;  // control set, category key: name
    std::vector<std::string> walk;
};

// Every input starts from the set-up's registry, so the model reads it once.
const Start& StartingRegistry(const winsim::Machine& m) {
    static const Start start = [&m] {
        Start read;
        for (const std::string& control_set : m.subkey_names(HKEY_LOCAL_MACHINE, "SYSTEM")) {
            if (control_set.find("ControlSet") == std::string::npos) continue;
            const std::string held_by = control_set == "CurrentControlSet" ? "ControlSet001" : control_set;
            read.walk.push_back(held_by);
            for (const std::string& category : m.subkey_names(HKEY_LOCAL_MACHINE, CategoriesPath(held_by)))
                read.names[held_by][category] =
                    *m.string(HKEY_LOCAL_MACHINE, CategoriesPath(held_by) + "\\" + category, "Name");
        }
        return read;
    }();
    return start;
}

// The "Name" data of the input's own categories: an old name of the mapping lines, as a
// string with its zero, as bytes without one, and with a zero and more after it; data that
// would not read into 80 bytes is left out (mixer_categories has those).
constexpr std::size_t kInputCategories = 3;
std::string StoredName(const std::string& name, std::size_t form) {
    if (form == 0) return name + '\0';
    if (form == 1) return name;
    return name + std::string("\0tail\0", 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    m.write_file(kMixerFile, fuzz::Text(data, size));

    const Start& start = StartingRegistry(m);
    auto names = start.names;
    const std::vector<std::string>& walk = start.walk;
    const auto mappings = Mappings(fuzz::Text(data, size));
    // the data each category holds until it is renamed: the input's categories keep theirs as stored
    std::map<std::string, std::string> stored;
    for (std::size_t i = 0; i < std::min(mappings.size(), kInputCategories); ++i) {
        const std::string value = StoredName(mappings[i].old_name, i);
        if (value.size() > 80) continue;
        const std::string category = "{CA7E6{IN" + std::to_string(i) + "}";
        m.set_value(HKEY_LOCAL_MACHINE, CategoriesPath("ControlSet002") + "\\" + category, "Name", REG_SZ, value);
        names["ControlSet002"][category] = mappings[i].old_name;
        stored[category] = value;
    }
    std::size_t writes = 0;
    for (const Mapping& mapping : mappings)
        for (const std::string& control_set : walk)
            for (auto& [category, name] : names[control_set])
                if (mapping.new_name && name == mapping.old_name) {
                    name = *mapping.new_name;
                    stored.erase(category);
                    ++writes;
                }

    const LONG result = audioconfig::ApplyMixerNames("C:\\Package\\QEVHDAud\\Present\\IniFiles");

    fuzz::Require(result == 1, "every category has a readable name, so the file is worked through");
    for (const auto& [control_set, categories] : names)
        for (const auto& [category, name] : categories) {
            const auto kept = stored.find(category);
            fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, CategoriesPath(control_set) + "\\" + category,
                                {{"Name", REG_SZ, kept != stored.end() ? kept->second : name + '\0'}},
                                "the category's name");
        }
    std::size_t written = 0;
    for (const auto& change : m.journal()) written += change.kind == "set value";
    fuzz::Require(written == writes, "one write for each category that a mapping line finds");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {"HKLM\\SYSTEM\\ControlSet001\\Control\\MediaCategories\\",
                                      "HKLM\\SYSTEM\\ControlSet002\\Control\\MediaCategories\\",
                                      "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\"});
    return 0;
}
