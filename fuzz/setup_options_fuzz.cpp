// The setup options file with the input as "qevudio.ini": the section choice
// and every option that the install reads, for a board of its own and a
// vendor-wide one; and the input itself as an option value.
#include "fuzz_support.h"

#include "panelapp/setup_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr const char* kOptions[] = {
    "ShowIconInTheControlPanelOnNonVistaOS",
    "InstallAudioTarnOnNonVistaOS",
    "ChangeHTarnToHTarnIni",
    "AudioTarnOnStartMenu",
    "CPLOnDesktop",
    "RunAudioTarn",
    "ModifyStdMixerName",
    "SetStdMixerByApp",
    "SetSpeakerConfigByApp",
    "RecordingQuality",
};

// What the C library makes of the value text (up to its first zero), held at the
// limits of a 32-bit signed number.
LONG ReferenceDecimal(std::string_view value) {
    const std::string text(value.substr(0, value.find('\0')));
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<LONG>(
        std::clamp<long long>(number, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value = fuzz::Text(data, size);
    fuzz::Require(panelapp::ReadDecimal(value.substr(0, value.find('\0'))) == ReferenceDecimal(value),
                  "an option value reads as the C library reads a decimal number");

    fuzz::FreshMachine machine;
    auto& m = machine.m;
    m.write_file(std::string(fuzz::kPackageRoot) + "\\qevudio.ini", fuzz::Text(data, size));
    m.clear_journal();

    for (const char* subsys_id : {"1A2B3C4D", "1A2B0000"}) {
        const LONG choice = panelapp::ChooseOptionsSection(subsys_id);
        fuzz::Require(choice >= 0 && choice <= 3, "a readable options file gives a section choice of 0 to 3");
        fuzz::Require(choice == panelapp::OptionsSection, "the choice is kept");
        for (const char* option : kOptions) panelapp::ReadSetupOption(option, subsys_id);
        fuzz::Require(std::strcmp(entry::PackageRoot, fuzz::kPackageRoot) == 0, "the package root is restored");
    }
    fuzz::RequireReleased(m);
    fuzz::Require(m.journal().empty(), "reading options changes nothing");
    return 0;
}
