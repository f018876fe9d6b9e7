#include "entry/device_check.h"

#include "device/device_scan.h"
#include "names.h"

#include <cstring>

namespace entry {

bool FindCodecDevice(char* id) {
    std::memset(id, 0, device::kIdBufferSize);
    std::strcpy(id, device::kMakerDevicePrefix);
    if (device::MatchClassDevices(DIGCF_PRESENT | DIGCF_ALLCLASSES, "HDAUDIO", id, device::kScanFind) == kSetupSuccess)
        return true;
    MessageBoxA(nullptr, names::kNoDeviceMessage, nullptr, MB_OK | MB_SETFOREGROUND);
    return false;
}

}  // namespace entry
