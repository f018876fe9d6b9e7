// The hardware-ID handling with the input as the device's hardware-ID list
// (its strings split at zero bytes; the first byte chooses whether the list
// lacks its closing zeros): the device scan that copies the first ID into the
// sequences' 260-byte buffer, the codec row, the subsystem ID text and what the
// install does with them (the codec settings import and the options section),
// and the stem that the uninstall hands to the INF cleanups.
#include "fuzz_support.h"

#include "audioconfig/codec_settings.h"
#include "device/codec_table.h"
#include "device/device_scan.h"
#include "entry/uninstall.h"
#include "panelapp/setup_options.h"

#include <cstring>
#include <memory>
#include <strings.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kTargetKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps";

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

void AddSamplePackage(winsim::Machine& m) {
    fuzz::CopyPackageFile(m, "qevudio.ini");
    for (const char* file : {"DrvCaps.ini", "CapsDef.ini", "Caps1A2B.ini", "Cap3C4D.ini", "Cap2233.ini"})
        fuzz::CopyPackageFile(m, std::string("QEVHDAud/Present/IniFiles/") + file);
}

bool HasLowerCase(std::string_view text) {
    for (char c : text)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    AddSamplePackage(m);
    winsim::Device hda;
    hda.unterminated_list = (data[0] & 1) != 0;
    hda.hardware_ids = HardwareIds(fuzz::Text(data + 1, size - 1));
    m.add_device(hda);
    m.clear_journal();

    // a heap block of exactly the install's size, so that a write past it is caught
    const auto id = std::make_unique<char[]>(device::kIdBufferSize);
    std::strcpy(id.get(), device::kMakerDevicePrefix);
    const SetupStatus scan = device::MatchClassDevices(6, "HDAUDIO", id.get(), device::kScanFind);
    fuzz::Require(std::memchr(id.get(), '\0', device::kIdBufferSize) != nullptr, "the ID buffer holds a text");
    fuzz::RequireReleased(m);
    if (scan != 0) return 0;
    fuzz::Require(strncasecmp(id.get(), device::kMakerDevicePrefix, std::strlen(device::kMakerDevicePrefix)) == 0,
                  "the device found begins with the prefix");

    // the uninstall takes the stem of the ID as found, before any upper-casing
    const std::string found = id.get();
    if (const auto stem = entry::DeviceIdStem(id.get())) {
        fuzz::Require(stem->size() >= 33 && found.starts_with(*stem), "the stem begins the ID, with its model");
        fuzz::Require(strncasecmp(found.c_str() + stem->size(), "&SUBSYS_", 8) == 0,
                      "the stem is cut just before the subsystem part");
    }

    const LONG row = device::SelectCodec(id.get());
    fuzz::Require(row >= device::kNoCodec && row < static_cast<LONG>(device::kCodecRows), "a row of the table or none");
    fuzz::Require(!HasLowerCase(id.get()), "the ID is upper case afterwards");
    device::SelectedCodec = row;
    fuzz::Require(device::VariantDir().has_value() == (row >= 0), "a variant folder exactly for a row");

    const std::string subsys_id = device::FormSubsysId(id.get());
    fuzz::Require(subsys_id.size() <= 49 - 7, "the subsystem text lies within the first 49 characters");

    const LONG import = audioconfig::ImportCodecIni(id.get(), fuzz::kPresentIniFiles, "DrvCaps.ini", kTargetKey);
    fuzz::Require(import == 0 || import == 1, "the import of a readable index file gives 0 or 1");
    const LONG choice = panelapp::ChooseOptionsSection(subsys_id.c_str());
    fuzz::Require(choice >= 0 && choice <= 3, "a readable options file gives a section choice of 0 to 3");
    panelapp::ReadSetupOption("InstallAudioTarnOnNonVistaOS", subsys_id.c_str());

    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {"HKLM\\SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default",
                                      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default"});
    return 0;
}
