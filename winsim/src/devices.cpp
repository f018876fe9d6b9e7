// winsim: SetupAPI's device lists and the configuration manager.
#include "state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace winsim;

namespace {

// Finds a device through the index that SetupDiEnumDeviceInfo left in Reserved. The set must still
// be open and cbSize must match, or the result is null. The pointer goes into the machine's device
// vector, which add_device may move, so it is for use within one call.
Device* DeviceOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
    auto& s = Current();
    auto it = s.device_lists.find(set);
    if (it == s.device_lists.end() || !data || data->cbSize != sizeof(SP_DEVINFO_DATA)) return nullptr;
    const std::size_t index = data->Reserved;
    if (index >= s.devices.size()) return nullptr;
    return &s.devices[index];
}

// The device at index i is given the number i + 2, so the first device is 2 and no device shares
// the root's number.
constexpr DEVINST kRootNode = 1;

// ---- The driver store and Plug and Play's reinstall ----
// Neither Wine nor winsim's Windows folder has a driver store. What follows is modelled from
// Windows' documentation of SetupUninstallOEMInf and of how devices and driver packages are
// uninstalled: a device uninstalled while its package stays in the store gets the package again at
// the next re-enumeration, and deleting the package through the store also deletes its published
// INF, its .pnf and its catalog. docs/real-windows-checks.md lists what this takes on trust.

std::string InfFolder() { return Current().windows + "\\INF"; }

// Takes the file at physical `path` off its folder, with a journal entry; false when there is none.
bool Unlink(const std::string& path) {
    Lookup found = Find(path);
    if (!found.node || found.node->folder || !found.parent) return false;
    --found.node->names;
    found.parent->children.erase(UpperKey(found.name));
    Current().Record("delete file", found.path);
    return true;
}

void RemoveStoreFolder(const DriverPackage& package) {
    Lookup folder = Find(package.store_folder);
    if (!folder.node || !folder.parent) return;
    std::vector<std::string> names;
    for (const auto& [key, child] : folder.node->children) names.push_back(child->name);
    for (const auto& name : names) Unlink(package.store_folder + "\\" + name);
    folder.parent->children.erase(UpperKey(folder.name));
    Current().Record("remove folder", folder.path);
}

bool InstalledWith(std::string_view published_name) {
    for (const Device& device : Current().devices)
        if (!device.removed && EqualNoCase(device.driver_package, published_name)) return true;
    return false;
}

const DriverPackage* PackageServing(const Device& device) {
    for (const auto& id : device.hardware_ids)
        for (const auto& package : Current().driver_packages)
            for (const auto& served : package.hardware_ids)
                if (EqualNoCase(served, id)) return &package;
    return nullptr;
}

}  // namespace

// The number of classes is reported before the room is checked, so a caller can ask with a size of
// 0, read 1 in RequiredSize and call again with a buffer.
BOOL WINAPI SetupDiClassGuidsFromNameA(PCSTR ClassName, LPGUID ClassGuidList, DWORD ClassGuidListSize,
                                       PDWORD RequiredSize) {
    if (auto error = Enter("SetupDiClassGuidsFromNameA", Subject(ClassName))) {
        SetLastError(*error);
        return FALSE;
    }
    if (!ClassName || !RequiredSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.setup_classes.find(Upper(ClassName));
    *RequiredSize = it == s.setup_classes.end() ? 0 : 1;
    // An unknown class name is a success with a count of 0, so the return value alone does not
    // tell a caller that the class exists.
    if (it == s.setup_classes.end()) return TRUE;
    if (ClassGuidListSize < 1 || !ClassGuidList) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ClassGuidList[0] = it->second;
    return TRUE;
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR, HWND, DWORD Flags) {
    if (auto error = Enter("SetupDiGetClassDevsA", "")) {
        SetLastError(*error);
        return INVALID_HANDLE_VALUE;
    }
    // Without DIGCF_ALLCLASSES the class is compared below through the pointer, so it must be
    // there.
    if (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto& s = Current();
    // The set is a snapshot of indexes. A device added later is not in it, and one removed later
    // keeps its place, so MemberIndex values stay steady while a caller removes devices in a loop.
    DeviceList list;
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        const Device& device = s.devices[i];
        if (device.removed) continue;
        if ((Flags & DIGCF_PRESENT) && !device.present) continue;
        if (!(Flags & DIGCF_ALLCLASSES) && !(device.class_guid == *ClassGuid)) continue;
        list.devices.push_back(i);
    }
    HDEVINFO set = s.NewHandle();
    s.device_lists[set] = std::move(list);
    return set;
}

// A caller counts MemberIndex up from 0 until ERROR_NO_MORE_ITEMS. The position within the set is
// turned into the device's index in the machine: in a set holding devices 1 and 4, member 1 yields
// index 4 and DevInst 6.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    if (auto error = Enter("SetupDiEnumDeviceInfo", std::to_string(MemberIndex))) {
        SetLastError(*error);
        return FALSE;
    }
    auto& s = Current();
    auto it = s.device_lists.find(DeviceInfoSet);
    if (it == s.device_lists.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (MemberIndex >= it->second.devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    const std::size_t index = it->second.devices[MemberIndex];
    DeviceInfoData->ClassGuid = s.devices[index].class_guid;
    DeviceInfoData->DevInst = static_cast<DWORD>(index + 2);
    DeviceInfoData->Reserved = index;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    if (auto error = Enter("SetupDiGetDeviceRegistryPropertyA", std::to_string(Property))) {
        SetLastError(*error);
        return FALSE;
    }
    Device* device = DeviceOf(DeviceInfoSet, DeviceInfoData);
    if (!device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Hardware IDs are the one property kept. A device without them answers as one that lacks the
    // property.
    if (Property != SPDRP_HARDWAREID || device->hardware_ids.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // A list of strings, each ended by a zero, with one more zero at the end: "A" and "BC" make 1
    // + 1 + 2 + 1 + 1 = 6 bytes. With unterminated_list the last two zeros go and 4 bytes remain.
    std::string list;
    for (const auto& id : device->hardware_ids) list += id + '\0';
    list += '\0';
    // SetupAPI hands out the stored bytes as they are and adds no zeros of its own
    if (device->unterminated_list) list.resize(list.size() - 2);
    if (PropertyRegDataType) *PropertyRegDataType = REG_MULTI_SZ;
    // Set before the buffer is checked, since a first call without a buffer fails but must still
    // learn the size.
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(list.size());
    if (!PropertyBuffer || PropertyBufferSize < list.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(PropertyBuffer, list.data(), list.size());
    return TRUE;
}

BOOL WINAPI SetupDiCallClassInstaller(DWORD InstallFunction, HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) {
    if (auto error = Enter("SetupDiCallClassInstaller", std::to_string(InstallFunction))) {
        SetLastError(*error);
        return FALSE;
    }
    Device* device = DeviceOf(DeviceInfoSet, DeviceInfoData);
    if (!device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This error is SetupAPI's way to say that no class installer handled the request and the
    // default action is left to the caller.
    if (InstallFunction != DIF_REMOVE) {
        SetLastError(ERROR_DI_DO_DEFAULT);
        return FALSE;
    }
    if (device->refuse_removal) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The device is marked and stays in the vector: erasing it would shift the indexes that open
    // sets and DeviceOf rely on.
    device->removed = true;
    device->present = false;
    Current().Record("remove device", device->hardware_ids.empty() ? "" : device->hardware_ids.front());
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (auto error = Enter("SetupDiDestroyDeviceInfoList", "")) {
        SetLastError(*error);
        return FALSE;
    }
    if (!Current().device_lists.erase(DeviceInfoSet)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The configuration manager returns its result directly and leaves the last error alone, so an
// error from Enter is returned as the CONFIGRET.
CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG) {
    if (auto error = Enter("CM_Locate_DevNodeA", Subject(pDeviceID))) return *error;
    if (!pdnDevInst) return 0x1F;  // CR_INVALID_POINTER
    // Just the root can be located, by a null or empty ID.
    if (pDeviceID && *pDeviceID) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = kRootNode;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG) {
    if (auto error = Enter("CM_Reenumerate_DevNode", std::to_string(dnDevInst))) return *error;
    if (dnDevInst != kRootNode) return CR_NO_SUCH_DEVNODE;
    auto& s = Current();
    ++s.reenumerations;
    // a present device without a driver is installed from the store (documentation only)
    for (Device& device : s.devices) {
        if (device.removed || !device.present || !device.driver_package.empty()) continue;
        if (const DriverPackage* package = PackageServing(device)) {
            device.driver_package = package->published_name;
            s.Record("install driver", device.hardware_ids.front(), package->published_name);
        }
    }
    return CR_SUCCESS;
}

BOOL WINAPI SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID) {
    if (auto error = Enter("SetupUninstallOEMInfA", JoinSubject({Subject(InfFileName), " ", std::to_string(Flags)}))) {
        SetLastError(*error);
        return FALSE;
    }
    if (!InfFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& s = Current();
    const bool force = (Flags & SUOI_FORCEDELETE) != 0;
    // Wine 8, measured: without the force flag it returns TRUE and deletes nothing
    if (s.inf_uninstall == InfUninstall::AsWine8 && !force) return TRUE;
    // The name is taken as it stands below the INF folder, folders and all, as Wine takes it
    // (Windows' documentation asks for a name without a path and says nothing of others).
    const std::string name = AnsiToUtf8(InfFileName);
    const std::string inf = InfFolder() + "\\" + name;
    Lookup found = Find(inf);
    if (!found.node) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // a folder or a read-only file is refused as DeleteFileA refuses it (Wine: error 5)
    if (found.node->folder || (found.node->attributes & FILE_ATTRIBUTE_READONLY) ||
        found.node->access != Access::Full) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto package = std::find_if(s.driver_packages.begin(), s.driver_packages.end(),
                                [&](const DriverPackage& p) { return EqualNoCase(p.published_name, name); });
    if (s.inf_uninstall == InfUninstall::AsDocumented && InstalledWith(name) &&
        (!force || (package != s.driver_packages.end() && package->run_from_store))) {
        SetLastError(ERROR_INF_IN_USE_BY_DEVICES);
        return FALSE;
    }
    Unlink(found.path);
    // Wine 8 deletes the .inf alone and has no store
    if (s.inf_uninstall == InfUninstall::AsWine8) return TRUE;
    const std::size_t dot = found.path.rfind('.');
    const std::size_t slash = found.path.rfind('\\');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        Unlink(found.path.substr(0, dot) + ".PNF");
    if (package != s.driver_packages.end()) {
        RemoveStoreFolder(*package);
        s.Record("remove driver package", package->store_folder, package->published_name);
        s.driver_packages.erase(package);
    }
    return TRUE;
}

namespace winsim {

void Machine::add_device(Device device) { state_->devices.push_back(std::move(device)); }
// The caller gets the vector itself. Erasing or reordering devices while a set is open would make
// its indexes point at other devices.
std::vector<Device>& Machine::devices() { return state_->devices; }
void Machine::add_setup_class(std::string_view name, GUID guid) { state_->setup_classes[Upper(name)] = guid; }
int Machine::reenumerations() const { return state_->reenumerations; }

std::string Machine::add_driver_package(DriverPackage package) {
    auto& s = *state_;
    // a store folder is named by the package's INF, its architecture and a hash of the package,
    // here the same on every build (FNV-1a)
    std::uint64_t fnv = 14695981039346656037ull;
    for (unsigned char c : package.published_name + package.inf_text) fnv = (fnv ^ c) * 1099511628211ull;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv));
    const std::string original = package.original_name.empty() ? package.published_name : package.original_name;
    package.store_folder = s.windows + "\\System32\\DriverStore\\FileRepository\\" + original + "_amd64_" + hash;
    const std::size_t dot = original.rfind('.');
    write_file(package.store_folder + "\\" + original, package.inf_text);
    write_file(package.store_folder + "\\" + original.substr(0, dot) + ".cat", "catalog");
    const std::string published = s.windows + "\\INF\\" + package.published_name;
    write_file(published, package.inf_text);
    write_file(published.substr(0, published.rfind('.')) + ".pnf", "PNF");
    s.driver_packages.push_back(package);
    return package.store_folder;
}

const std::vector<DriverPackage>& Machine::driver_packages() const { return state_->driver_packages; }

bool Machine::in_driver_store(std::string_view published_name) const {
    return std::any_of(state_->driver_packages.begin(), state_->driver_packages.end(),
                       [&](const DriverPackage& p) { return EqualNoCase(p.published_name, published_name); });
}

void Machine::set_inf_uninstall(InfUninstall mode) { state_->inf_uninstall = mode; }

}  // namespace winsim
