// The mixer name overrides with the input as "MixNamMd.ini", over two control
// sets with a few media categories.
#include "fuzz_support.h"

#include "audioconfig/mixer_names.h"

#include <string>

namespace {

constexpr const char* kCategoryNames[] = {"Auxiliary", "Line In", "Aux Input", "Side Input", "Old", "Front Mic In"};

void AddCategories(winsim::Machine& m, const std::string& control_set) {
    const std::string categories = "SYSTEM\\" + control_set + "\\Control\\MediaCategories";
    int index = 0;
    for (const char* name : kCategoryNames)
        m.set_string(HKEY_LOCAL_MACHINE, categories + "\\{CA7E6{0" + std::to_string(index++) + "}", "Name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    AddCategories(m, "ControlSet001");
    AddCategories(m, "ControlSet002");
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\MixNamMd.ini", fuzz::Text(data, size));
    m.clear_journal();

    const LONG result = audioconfig::ApplyMixerNames(fuzz::kPresentIniFiles);

    fuzz::Require(result == 1, "every category has a readable name, so the file is worked through");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {"HKLM\\SYSTEM\\ControlSet001\\Control\\MediaCategories\\",
                                      "HKLM\\SYSTEM\\ControlSet002\\Control\\MediaCategories\\",
                                      "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\"});
    for (const auto& change : m.journal())
        fuzz::Require(change.kind == "set value" && std::string_view(change.detail).starts_with("Name"),
                      "only category names change, but: " + change.text());
    return 0;
}
