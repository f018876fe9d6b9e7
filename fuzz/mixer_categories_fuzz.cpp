// The mixer name overrides over media categories whose "Name" data comes from
// the input, written as commands, one a line:
//   controlset NAME     a control set below SYSTEM, with its categories key
//   no categories       the last control set has no categories key
//   category NAME       a category of the last control set (ControlSet001 at first)
//   name TYPE DATA      the category's "Name" value (TYPE: sz, raw, binary, dword)
//   read-only           the category's key refuses writes
// The mixer names file is the sample package's kind; the result, every
// category's values afterwards and the number of writes must be the model's.
#include "fuzz_support.h"

#include "audioconfig/mixer_names.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kFolder = "C:\\Package\\QEVHDAud\\Present\\IniFiles";

struct Mapping {
    const char* old_name;
    const char* new_name;  // null: the line names no new name
};
constexpr Mapping kMappings[] = {
    {"Aux Input", "Side Input"}, {"Side Input", "Rear Input"}, {"Old", ""}, {"Lonely", nullptr}};

void SetUp(winsim::Machine& m) {
    m.write_file(std::string(kFolder) + "\\MixNamMd.ini",
                 "[MixerNames]\r\nAux Input-->Side Input\r\nSide Input-->Rear Input\r\n; a comment-->Old\r\n"
                 "Old-->\r\n-->Lonely\r\n");
}

// A key name of one component, as the registry can hold one (of at most 255 characters).
std::string KeyName(std::string name) {
    for (char& c : name)
        if (c == '\\' || c == '/' || c == '\0') c = '_';
    return name.empty() ? "0" : name.substr(0, 255);
}

// CurrentControlSet is a link to ControlSet001: both names reach the same keys.
std::string Held(const std::string& control_set) {
    const std::string upper = model::UpperAscii(control_set);
    return upper == "CURRENTCONTROLSET" ? "CONTROLSET001" : upper;
}

std::string Categories(const std::string& control_set) { return "SYSTEM\\" + control_set + "\\Control\\MediaCategories"; }

struct Category {
    std::string path;  // below HKLM, through the control set that holds it
    std::size_t name_length;  // of its key's name
    std::optional<winsim::Value> name;
    bool read_only = false;
};

struct Walk {
    LONG result = 1;
    std::size_t writes = 0;
};

// Every mapping line walks every subkey of SYSTEM that holds "ControlSet" and every
// category of it, in the registry's order: a missing categories key, a category that
// does not open for writing, a "Name" that does not read into 80 bytes, or a key path
// longer than a Windows path ends the walk with -1; a name (up to its first zero)
// equal to the old one becomes the new one.
Walk WalkModel(const winsim::Machine& m, std::map<std::string, std::vector<Category>>& held,
               const std::set<std::string>& read_only) {
    std::vector<std::string> walk;
    for (const std::string& control_set : m.subkey_names(HKEY_LOCAL_MACHINE, "SYSTEM"))
        if (control_set.find("ControlSet") != std::string::npos) walk.push_back(control_set);
    for (const std::string& control_set : walk) {
        auto& categories = held[Held(control_set)];
        if (!categories.empty()) continue;
        for (const std::string& category : m.subkey_names(HKEY_LOCAL_MACHINE, Categories(control_set))) {
            const std::string path = Categories(control_set) + "\\" + category;
            categories.push_back({path, category.size(), m.value(HKEY_LOCAL_MACHINE, path, "Name"),
                                  read_only.count(Held(control_set) + "\\" + model::UpperAscii(category)) > 0});
        }
    }
    Walk out;
    for (const Mapping& mapping : kMappings) {
        for (const std::string& control_set : walk) {
            if (Categories(control_set).size() > 259 || !m.key_exists(HKEY_LOCAL_MACHINE, Categories(control_set)))
                return {-1, out.writes};
            for (Category& category : held[Held(control_set)]) {
                const std::size_t path = Categories(control_set).size() + 1 + category.name_length;
                if (path > 259 || category.read_only || !category.name || category.name->data.size() > 80)
                    return {-1, out.writes};
                if (!mapping.new_name || model::CString(category.name->data) != mapping.old_name) continue;
                category.name = winsim::Value{REG_SZ, std::string(mapping.new_name) + '\0'};
                ++out.writes;
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    std::string control_set = "ControlSet001", category;
    std::set<std::string> read_only;  // held control set \ category, upper case
    m.create_key(HKEY_LOCAL_MACHINE, Categories(control_set));
    for (const auto& [word, argument] : fuzz::Commands(fuzz::Text(data, size))) {
        if (word == "controlset") {
            control_set = KeyName(argument);
            category.clear();
            m.create_key(HKEY_LOCAL_MACHINE, Categories(control_set));
        }
        if (word == "no" && argument == "categories") m.delete_key_tree(HKEY_LOCAL_MACHINE, Categories(control_set));
        if (word == "category") {
            category = KeyName(argument);
            m.create_key(HKEY_LOCAL_MACHINE, Categories(control_set) + "\\" + category);
        }
        const auto value = fuzz::ValueArgument(argument);
        if (word == "name" && value && !category.empty())
            m.set_value(HKEY_LOCAL_MACHINE, Categories(control_set) + "\\" + category, "Name", value->type, value->data);
        if (word == "read-only" && !category.empty()) {
            m.set_key_access(HKEY_LOCAL_MACHINE, Categories(control_set) + "\\" + category, winsim::Access::ReadOnly);
            read_only.insert(Held(control_set) + "\\" + model::UpperAscii(category));
        }
    }
    std::map<std::string, std::vector<Category>> held;
    const Walk expected = WalkModel(m, held, read_only);
    m.clear_journal();

    const LONG result = audioconfig::ApplyMixerNames(kFolder);

    fuzz::Require(result == expected.result, "the result is the model's");
    for (const auto& [control_set, categories] : held)
        for (const Category& c : categories) {
            std::vector<model::Value> values;
            if (c.name) values.push_back({"Name", c.name->type, c.name->data});
            fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, c.path, values, "the category's name");
        }
    fuzz::Require(m.journal().size() == expected.writes, "one write for each category that a mapping line finds");
    fuzz::RequireReleased(m);
    return 0;
}
