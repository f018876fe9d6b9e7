#include "entry/device_check.h"

#include "device/device_scan.h"
#include "names.h"
#include "platform/diagnostics.h"

#include <cstdio>
#include <cstring>

namespace entry {

bool FindCodecDevice(char* id) {
    std::memset(id, 0, device::kIdBufferSize);
    std::strcpy(id, device::kMakerDevicePrefix);
    const SetupStatus status =
        device::MatchClassDevices(DIGCF_PRESENT | DIGCF_ALLCLASSES, "HDAUDIO", id, device::kScanFind);
    if (status == kSetupSuccess) return true;
    char reason[128];
    std::snprintf(reason, sizeof reason,
                  "no present device whose first hardware ID begins with it (status 0x%08lX): the message box follows",
                  static_cast<unsigned long>(status));
    platform::ReportStep(platform::kNoDevice, "FindCodecDevice", device::kMakerDevicePrefix, reason);
    MessageBoxA(nullptr, names::kNoDeviceMessage, nullptr, MB_OK | MB_SETFOREGROUND);
    return false;
}

}  // namespace entry
