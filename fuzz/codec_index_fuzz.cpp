// The codec settings import with the input as the index file ("DrvCaps.ini"),
// beside the sample package's value files.
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"

namespace {

constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kTargetKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    for (const char* file : {"CapsDef.ini", "Caps1A2B.ini", "Cap3C4D.ini", "Cap2233.ini"})
        fuzz::CopyPackageFile(m, std::string("QEVHDAud/Present/IniFiles/") + file);
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\DrvCaps.ini", fuzz::Text(data, size));
    m.clear_journal();

    const LONG result = audioconfig::ImportCodecIni(kHardwareId, fuzz::kPresentIniFiles, "DrvCaps.ini", kTargetKey);

    fuzz::Require(result == 0 || result == 1, "the import of a readable index file gives 0 or 1");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {"HKLM\\SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default",
                                      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default"});
    return 0;
}
