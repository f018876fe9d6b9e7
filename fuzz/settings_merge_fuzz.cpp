// The settings-file merge with the input as an overlay file, merged into the
// sample package's "HTarn.ini".
#include "fuzz_support.h"

#include "panelapp/settings_merge.h"

#include <string>

namespace {

constexpr const char* kTarget = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.ini";
constexpr const char* kSource = "C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    m.write_file(kTarget, fuzz::PackageFile("QEVHDAud/Present/HDATarn/HTarn.ini"));
    m.write_file(kSource, fuzz::Text(data, size));
    m.clear_journal();

    const LONG result = panelapp::MergeIniFile(kTarget, kSource);

    // text mode ends the file at a Ctrl-Z
    const bool empty = size == 0 || data[0] == 0x1A;
    fuzz::Require(result == (empty ? 0 : 1), "1 for a source with a line, 0 for an empty one");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kTarget});
    return 0;
}
