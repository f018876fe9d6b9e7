// The codec settings import with the input as a value file, named by an index
// line that applies to every board.
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"

namespace {

constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kTargetKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\InitVerbs";
constexpr const char* kTargetPath = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default\\InitVerbs";
constexpr std::size_t kMaxValues = 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    const std::string folder = fuzz::kPresentIniFiles;
    m.write_file(folder + "\\IniVerbs.ini", "SID=0000 DEV=0000 FILE=Values.ini\r\n");
    m.write_file(folder + "\\Values.ini", fuzz::Text(data, size));
    m.clear_journal();

    const LONG result = audioconfig::ImportCodecIni(kHardwareId, folder.c_str(), "IniVerbs.ini", kTargetKey);

    fuzz::Require(result == 0 || result == 1, "the import of a readable index file gives 0 or 1");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {"HKLM\\SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default",
                                      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default"});
    if (m.key_exists(HKEY_LOCAL_MACHINE, kTargetPath)) {
        const auto names = m.value_names(HKEY_LOCAL_MACHINE, kTargetPath);
        fuzz::Require(names.size() <= kMaxValues, "at most 255 values from one value file");
        for (const auto& name : names) {
            const auto value = m.value(HKEY_LOCAL_MACHINE, kTargetPath, name);
            fuzz::Require(name.size() <= 63, "value names of at most 63 characters");
            fuzz::Require(value && (value->type == REG_DWORD || value->type == REG_BINARY) && value->data.size() == 4,
                          "only 4-byte REG_DWORD and REG_BINARY values");
        }
    }
    return 0;
}
