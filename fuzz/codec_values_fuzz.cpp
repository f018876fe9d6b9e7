// The codec settings import with the input as a value file, named by an index
// line that applies to every board: the result and the values written, with
// their types and data, must be the model's, up to the cap of 255 value lines;
// and the input and each of its tokens read as the model's hexadecimal numbers.
// A last line "!fail " picks platform calls to fail (fuzz::CodecImportFaults).
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/tokens.h"
#include "names.h"

#include <string>

namespace {

// The device stays one board here: the hardware_id target gives the same import every hardware-ID
// list its input makes, so its subsystem ID (what the SID lines are matched against) varies there.
constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kTargetKey = names::kInitVerbsKey;
const std::string kTargetPath = fuzz::StoredKey(kTargetKey);

void SetUp(winsim::Machine& m) {
    // a line whose file is missing is passed over; the key is created only for the input's
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\IniVerbs.ini",
                 "[InitVerbs]\r\nSID=0000 DEV=0000 FILE=Missing.ini\r\nSID=0000 DEV=0000 FILE=Values.ini\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // the number rule on the input itself and on each of its tokens: an exact value (the largest
    // numbers, nine digits, a sign) may change one result and no branch
    const std::string_view content = fuzz::Text(data, size);
    fuzz::Require(audioconfig::ReadHex(content) == model::Hex(content), "the input reads as the model's number");
    for (const std::string_view token : model::Tokens(content, audioconfig::kCodecDelimiters))
        if (audioconfig::ReadHex(token) != model::Hex(token))
            fuzz::Require(false, "the token \"" + std::string(token) + "\" reads as the model's number");

    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    static const auto faults = fuzz::CodecImportFaults("IniVerbs.ini", "Values.ini");
    const auto failures = fuzz::PickFailures(m, content, faults);
    m.write_file(std::string(fuzz::kPresentIniFiles) + "\\Values.ini", failures.input);
    const auto expected =
        fuzz::ImportWithFailures(m, failures, kHardwareId, fuzz::kPresentIniFiles, "IniVerbs.ini", "Values.ini", {});

    const LONG result = audioconfig::ImportCodecIni(kHardwareId, fuzz::kPresentIniFiles, "IniVerbs.ini", kTargetKey);

    fuzz::Require(result == expected.result, "the import's result is the model's");
    fuzz::Require(m.key_exists(HKEY_LOCAL_MACHINE, kTargetPath) == expected.key_opened,
                  "the target key is created exactly when the value file was read whole and the key opens");
    fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, kTargetPath, expected.values, "the values written");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {std::string("HKLM\\") + names::kCodecServiceKey,
                                      "HKLM\\" + fuzz::StoredKey(names::kCodecServiceKey)});
    return 0;
}
