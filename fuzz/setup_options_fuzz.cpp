// The setup options file with the input as "qevudio.ini": the section choice
// and every option that the install reads, for a board of its own and a
// vendor-wide one, each compared with the model (the choice from the pieces of
// 79 characters; the option as strtol reads what the profile reader gives for
// the model's section); and the input itself as an option value.
#include "fuzz_support.h"

#include "entry/module_context.h"
#include "names.h"
#include "panelapp/setup_options.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content = fuzz::Text(data, size);
    fuzz::Require(panelapp::ReadDecimal(model::CString(content)) == model::Decimal(content),
                  "an option value reads as the C library reads a decimal number");

    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    m.write_file(kOptionsFile, content);

    for (const char* subsys_id : {"1A2B3C4D", "1A2B0000"}) {
        const LONG choice = model::OptionsSectionChoice(content, subsys_id);
        fuzz::Require(panelapp::ChooseOptionsSection(subsys_id) == choice, "the section choice is the model's");
        fuzz::Require(panelapp::OptionsSection == choice, "the choice is kept");
        const std::string section = model::OptionsSection(choice, subsys_id);
        for (const char* option : names::kSetupOptions) {
            const LONG expected = model::Decimal(fuzz::ProfileValue(kOptionsFile, section, option));
            if (panelapp::ReadSetupOption(option, subsys_id) != expected)
                fuzz::Require(false, std::string("the option ") + option + " reads as the model's section gives it");
        }
        fuzz::Require(std::strcmp(entry::PackageRoot, fuzz::kPackageRoot) == 0, "the package root is restored");
    }
    fuzz::RequireReleased(m);
    fuzz::Require(m.journal().empty(), "reading options changes nothing");
    return 0;
}
