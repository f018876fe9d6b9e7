// The codec settings import with the input as the index file ("DrvCaps.ini"),
// beside the sample package's value files, one of 255 value lines and one of
// 256, and value files of the input's own: the parts of the input after each
// line "!file" are "File1.ini" to "File4.ini". A last line "!fail " picks
// platform calls to fail (fuzz::CodecImportFaults). The result and the target
// key's values afterwards must be the model's.
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"
#include "names.h"

#include <string>

namespace {

// The device stays one board here: the hardware_id target gives the same import every hardware-ID
// list its input makes, so its subsystem ID (what the SID lines are matched against) varies there.
constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kTargetKey = names::kDriverCapsKey;
const std::string kTargetPath = fuzz::StoredKey(kTargetKey);
// What ends the index file, or a value file of the input, and begins the next value file.
constexpr std::string_view kFileMark = "\n!file\n";
constexpr int kMostFiles = 4;

// A value file of `lines` value lines, each with a name of its own.
std::string ValueLines(int lines) {
    std::string content;
    for (int i = 0; i < lines; ++i) content += "RegKey$Limit" + std::to_string(i) + "=4 " + std::to_string(i) + "\r\n";
    return content;
}

void SetUp(winsim::Machine& m) {
    for (const char* file : {"CapsDef.ini", "Caps1A2B.ini", "Cap3C4D.ini", "Cap2233.ini"})
        fuzz::CopyPackageFile(m, std::string("QEVHDAud/Present/IniFiles/") + file);
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\Full.ini", ValueLines(255));
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\Over.ini", ValueLines(256));
    // a value of an earlier install, which no value line names
    m.set_dword(HKEY_LOCAL_MACHINE, kTargetPath, "Stale", 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    static const auto faults = fuzz::CodecImportFaults("DrvCaps.ini", "File1.ini");
    const auto failures = fuzz::PickFailures(m, fuzz::Text(data, size), faults);
    std::string_view rest = failures.input;
    for (int part = 0; part <= kMostFiles; ++part) {
        const std::size_t end = part < kMostFiles ? rest.find(kFileMark) : std::string_view::npos;
        const std::string name = part == 0 ? "DrvCaps.ini" : "File" + std::to_string(part) + ".ini";
        m.write_file(std::string(fuzz::kPresentIniFiles) + "\\" + name, rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + kFileMark.size());
    }
    const auto expected = fuzz::ImportWithFailures(m, failures, kHardwareId, fuzz::kPresentIniFiles, "DrvCaps.ini",
                                                   "File1.ini", fuzz::KeyValues(m, HKEY_LOCAL_MACHINE, kTargetPath));

    const LONG result = audioconfig::ImportCodecIni(kHardwareId, fuzz::kPresentIniFiles, "DrvCaps.ini", kTargetKey);

    fuzz::Require(result == expected.result, "the import's result is the model's");
    fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, kTargetPath, expected.values, "the values written");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {std::string("HKLM\\") + kTargetKey, std::string("HKLM\\") + kTargetPath});
    return 0;
}
