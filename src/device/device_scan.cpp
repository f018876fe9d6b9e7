#include "device/device_scan.h"

#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/letter_case.h"

#include <cstdio>
#include <cstring>

namespace device {
namespace {

// The 32-bit library's record is 28 bytes; SetupAPI refuses any other size.
static_assert(sizeof(void*) != 4 || sizeof(SP_DEVINFO_DATA) == 28);

// How a walk over a device list ended.
enum class WalkEnd { Exhausted, Stopped, Failed };

// The device's first hardware ID in `property`, always terminated; false when
// the property cannot be read into kIdBufferSize bytes.
bool ReadFirstHardwareId(HDEVINFO list, SP_DEVINFO_DATA& device, char (&property)[kIdBufferSize]) {
    std::memset(property, 0, sizeof property);
    if (!SetupDiGetDeviceRegistryPropertyA(list, &device, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(property),
                                           sizeof property, nullptr))
        return false;
    // a list stored without its zeros comes back filling the whole buffer
    property[kIdBufferSize - 1] = '\0';
    return true;
}

// Calls `visit(device, first_hardware_id)` for each device of `list` whose
// hardware ID can be read, in SetupAPI's order, until `visit` returns false.
template <typename Visit>
WalkEnd ForEachDevice(HDEVINFO list, Visit visit) {
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(list, index, &device))
            return GetLastError() == ERROR_NO_MORE_ITEMS ? WalkEnd::Exhausted : WalkEnd::Failed;
        char hardware_id[kIdBufferSize];
        if (!ReadFirstHardwareId(list, device, hardware_id)) continue;
        if (!visit(device, hardware_id)) return WalkEnd::Stopped;
    }
}

}  // namespace

SetupStatus MatchClassDevices(DWORD flags, LPCSTR class_name, char* id_buffer, DWORD mode, SeenDevices* seen) {
    // held for the whole scan, freed after the device list is destroyed
    platform::UniqueLibrary setup_library;
    if (!LoadSetupApi(setup_library.put())) return kScanNoSetupLibrary;

    SetupStatus status = kSetupSuccess;
    platform::UniqueDevInfo list;
    if (class_name && *class_name) {
        GUID class_guid = {};
        DWORD guid_count = 0;
        if (!SetupDiClassGuidsFromNameA(class_name, &class_guid, 1, &guid_count)) {
            status = GetLastError();
            class_guid = {};
        }
        list.reset(SetupDiGetClassDevsA(&class_guid, nullptr, nullptr, flags));
    } else {
        list.reset(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, flags | DIGCF_ALLCLASSES));
    }
    if (!list) return kScanNoDeviceList;

    const std::string_view prefix(id_buffer, strnlen(id_buffer, kIdBufferSize));
    const WalkEnd end = ForEachDevice(list.get(), [&](SP_DEVINFO_DATA& device, const char* hardware_id) {
        if (seen) {
            ++seen->listed;
            if (platform::StartsWithNoCase(hardware_id, kHdAudioBus) && seen->on_bus++ < SeenDevices::kIds)
                std::memcpy(seen->ids[seen->on_bus - 1], hardware_id, std::strlen(hardware_id) + 1);
        }
        if (!platform::StartsWithNoCase(hardware_id, prefix)) return true;
        if (mode == kScanFind) {
            std::memset(id_buffer, 0, kIdBufferSize);
            std::memcpy(id_buffer, hardware_id, std::strlen(hardware_id));
            return false;
        }
        if (mode != kScanRemove || SetupDiCallClassInstaller(DIF_REMOVE, list.get(), &device)) return true;
        status = kScanRemovalRefused;
        return false;
    });
    // an enumeration that broke off must not leave the prefix to pass for a hardware ID
    if (mode == kScanFind && end != WalkEnd::Stopped) status = kScanNoDevice;
    return status;
}

DWORD LoadSetupApi(HMODULE* module) {
    *module = LoadLibraryA("SETUPAPI.DLL");
    return *module ? 1 : 0;
}

LONG ReenumerateDevices() {
    DEVINST root = 0;
    const char* failed = "CM_Locate_DevNodeA";
    CONFIGRET result = CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
    if (result == CR_SUCCESS) {
        failed = "CM_Reenumerate_DevNode";
        result = CM_Reenumerate_DevNode(root, CM_REENUMERATE_NORMAL);
    }
    if (result == CR_SUCCESS) return 1;
    // the configuration manager's own result, which is not a Windows error
    char reason[96];
    std::snprintf(reason, sizeof reason, "the devices were not re-enumerated (configuration manager result %lu)",
                  static_cast<unsigned long>(result));
    platform::ReportStep(platform::kStepFailed, "ReenumerateDevices", failed, reason);
    return -2;
}

}  // namespace device
