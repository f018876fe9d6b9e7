// The hardware-ID handling with the input as the device's hardware-ID list
// (its strings split at zero bytes; the first byte chooses whether the list
// lacks its closing zeros), each step compared with its model: the device scan
// that copies the first ID into the sequences' 260-byte buffer, the stem that
// the uninstall hands to the INF cleanups, the codec row, the subsystem ID text
// and what the install does with them (the codec settings import, the options
// section and an option read from it).
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"
#include "device/codec_table.h"
#include "device/device_scan.h"
#include "entry/uninstall.h"
#include "names.h"
#include "panelapp/setup_options.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kPrefix = "HDAUDIO\\FUNC_01&VEN_7A3C";
constexpr const char* kTargetKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps";
constexpr const char* kTargetPath = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default\\DriverCaps";
constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";
constexpr const char* kOption = names::kOptionInstallApplication;

std::vector<std::string> HardwareIds(std::string_view list) {
    std::vector<std::string> ids;
    while (!list.empty()) {
        const std::size_t end = list.find('\0');
        ids.emplace_back(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return ids;
}

void SetUp(winsim::Machine& m) {
    fuzz::CopyPackageFile(m, "qevudio.ini");
    for (const char* file : {"DrvCaps.ini", "CapsDef.ini", "Caps1A2B.ini", "Cap3C4D.ini", "Cap2233.ini"})
        fuzz::CopyPackageFile(m, std::string("QEVHDAud/Present/IniFiles/") + file);
}

// The first hardware ID as the scan reads it: the list as SetupAPI hands it out into a
// 260-byte buffer whose last byte is kept zero; nullopt when the list does not fit.
std::optional<std::string> FirstId(const winsim::Device& device) {
    if (device.hardware_ids.empty()) return std::nullopt;
    std::string list;
    for (const auto& id : device.hardware_ids) list += id + '\0';
    list += '\0';
    if (device.unterminated_list) list.resize(list.size() - 2);
    if (list.size() > 260) return std::nullopt;
    return std::string(model::CString(std::string_view(list).substr(0, 259)));
}

// The stem that the INF cleanups get: the ID up to "&SUBSYS_" (letter case aside), when
// that leaves at least the prefix and a four-digit model.
std::optional<std::string> Stem(const std::string& id) {
    const std::size_t subsys = model::UpperAscii(id).find("&SUBSYS_");
    if (subsys == std::string::npos || subsys < 33) return std::nullopt;
    return id.substr(0, subsys);
}

// The first model of the package's table whose ID the upper-cased ID holds.
LONG CodecRow(const std::string& upper_id) {
    for (std::size_t row = 0; row < std::size(device::kCodecModels); ++row)
        if (upper_id.find(device::kCodecModels[row].hardware_id) != std::string::npos) return static_cast<LONG>(row);
    return -1;
}

std::string SubsysId(const std::string& upper_id) {
    const std::string head = upper_id.substr(0, 49);
    const std::size_t marker = head.find("SUBSYS_");
    return marker == std::string::npos ? "" : head.substr(marker + 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    winsim::Device hda;
    hda.unterminated_list = (data[0] & 1) != 0;
    hda.hardware_ids = HardwareIds(fuzz::Text(data + 1, size - 1));
    m.add_device(hda);
    const auto first_id = FirstId(hda);
    const bool matches = first_id && model::UpperAscii(first_id->substr(0, 24)) == kPrefix;

    // a heap block of exactly the install's size, so that a write past it is caught
    const auto id = std::make_unique<char[]>(device::kIdBufferSize);
    std::strcpy(id.get(), device::kMakerDevicePrefix);
    const SetupStatus scan = device::MatchClassDevices(6, "HDAUDIO", id.get(), device::kScanFind);
    fuzz::RequireReleased(m);
    fuzz::Require((scan == 0) == matches, "the device is found exactly when its first ID begins with the prefix");
    if (!matches) {
        fuzz::Require(scan == device::kScanNoDevice && std::strcmp(id.get(), kPrefix) == 0,
                      "no device found: 0xE202F004 and the buffer as it was");
        return 0;
    }
    fuzz::Require(id.get() == *first_id, "the buffer holds the first hardware ID");

    // the uninstall takes the stem of the ID as found, before any upper-casing
    fuzz::Require(entry::DeviceIdStem(id.get()) == Stem(*first_id), "the stem is the model's");

    const std::string upper = model::UpperAscii(*first_id);
    const LONG row = device::SelectCodec(id.get());
    fuzz::Require(row == CodecRow(upper), "the codec row is the model's");
    fuzz::Require(id.get() == upper, "the ID is upper case afterwards");
    device::SelectedCodec = row;
    const auto variant = device::VariantDir();
    fuzz::Require(variant == (row < 0 ? std::nullopt
                                      : std::optional<std::string>(std::string(fuzz::kModuleDir) +
                                                                   std::string(device::kCodecModels[row].variant_dir))),
                  "the variant folder is the row's");

    const std::string subsys_id = device::FormSubsysId(id.get());
    fuzz::Require(subsys_id == SubsysId(upper), "the subsystem ID text is the model's");

    const auto import = model::ImportCodecIni(upper, fuzz::kPresentIniFiles, "DrvCaps.ini",
                                              [&m](const std::string& path) { return fuzz::FileOpenedAs(m, path); }, {});
    fuzz::Require(audioconfig::ImportCodecIni(id.get(), fuzz::kPresentIniFiles, "DrvCaps.ini", kTargetKey) ==
                      import.result,
                  "the import's result is the model's");
    fuzz::RequireValues(m, HKEY_LOCAL_MACHINE, kTargetPath, import.values, "the codec settings written");

    const LONG choice = model::OptionsSectionChoice(*m.file(kOptionsFile), subsys_id);
    fuzz::Require(panelapp::ChooseOptionsSection(subsys_id.c_str()) == choice, "the options section is the model's");
    const LONG option = model::Decimal(fuzz::ProfileValue(kOptionsFile, model::OptionsSection(choice, subsys_id), kOption));
    fuzz::Require(panelapp::ReadSetupOption(kOption, subsys_id.c_str()) == option, "the option read is the model's");

    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {std::string("HKLM\\") + names::kCodecServiceKey,
                                      "HKLM\\" + fuzz::StoredKey(names::kCodecServiceKey)});
    return 0;
}
