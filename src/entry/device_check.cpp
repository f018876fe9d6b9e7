#include "entry/device_check.h"

#include "device/device_scan.h"
#include "names.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace entry {

namespace {

// What the scan saw, so that no device, another maker's codec and a bus that SetupAPI did not
// list read apart.
std::string NoDeviceReason(SetupStatus status, const device::SeenDevices& seen) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "no present device whose first hardware ID begins with it (status 0x%08lX); %lu devices listed, ",
                  static_cast<unsigned long>(status), static_cast<unsigned long>(seen.listed));
    std::string reason = head;
    if (seen.on_bus == 0) {
        reason += "none on the HD audio bus";
    } else {
        reason += std::to_string(seen.on_bus) + " on the HD audio bus:";
        const std::size_t shown = std::min<std::size_t>(seen.on_bus, device::SeenDevices::kIds);
        for (std::size_t i = 0; i < shown; ++i) reason += std::string(i == 0 ? " " : ", ") + seen.ids[i];
        if (seen.on_bus > shown) reason += " and " + std::to_string(seen.on_bus - shown) + " more";
    }
    return reason + ": the message box follows";
}

}  // namespace

bool FindCodecDevice(char* id) {
    std::memset(id, 0, device::kIdBufferSize);
    std::strcpy(id, device::kMakerDevicePrefix);
    device::SeenDevices seen;
    const SetupStatus status =
        device::MatchClassDevices(DIGCF_PRESENT | DIGCF_ALLCLASSES, "HDAUDIO", id, device::kScanFind, &seen);
    if (status == kSetupSuccess) return true;
    platform::ReportStep(platform::kNoDevice, "FindCodecDevice", device::kMakerDevicePrefix, NoDeviceReason(status, seen));
    MessageBoxA(nullptr, names::kNoDeviceMessage, nullptr, MB_OK | MB_SETFOREGROUND);
    return false;
}

}  // namespace entry
