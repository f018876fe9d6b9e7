#include "infcleanup/oem_inf_registry.h"

#include "infcleanup/oem_inf_store.h"

#include "fileutil/file_helpers.h"
#include "names.h"
#include "platform/handles.h"
#include "platform/letter_case.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace infcleanup {

namespace {

constexpr SIZE_T kPathBuffer = MAX_PATH + 1;
constexpr SIZE_T kInfPathBuffer = 32;  // so an "InfPath" of more than 31 characters reads as more data
constexpr DWORD kMaxInstances = 255;

platform::UniqueLocal ZeroedBlock(SIZE_T size) { return platform::UniqueLocal(LocalAlloc(LPTR, size)); }

char* Text(const platform::UniqueLocal& block) { return static_cast<char*>(block.get()); }

// A path buffer of kPathBuffer bytes.
std::span<char> PathBuffer(const platform::UniqueLocal& block) { return {Text(block), kPathBuffer}; }

// Reads a string value with the buffer's size as the data size; after a failed read the buffer
// holds an empty text. A value stored without its terminator that fills the whole buffer holds
// more text than the buffer has room for: it is refused as too long (ERROR_MORE_DATA), never cut
// to a shorter name that the registry does not hold.
LONG ReadText(HKEY key, LPCSTR name, char* buffer, DWORD size) {
    DWORD data_size = size;
    LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &data_size);
    if (status == ERROR_SUCCESS && data_size >= size && !std::memchr(buffer, '\0', size)) status = ERROR_MORE_DATA;
    if (status == ERROR_SUCCESS)
        buffer[std::min(data_size, size - 1)] = '\0';
    else
        std::memset(buffer, 0, size);
    return status;
}

// The "Driver" text of the device's first instance that has one, into `driver`
// (kPathBuffer bytes). It stays empty when the first kMaxInstances instances have none.
SetupStatus FindDriverText(LPCSTR device_key_name, char* driver) {
    const auto device_path = ZeroedBlock(kPathBuffer);
    const auto name = ZeroedBlock(kPathBuffer);
    const auto instance_path = ZeroedBlock(kPathBuffer);
    if (!device_path || !name || !instance_path) return WithError(kInfRegistryLookup, ERROR_NOT_ENOUGH_MEMORY);

    platform::UniqueHkey device_key;
    LONG status = ERROR_FILE_NOT_FOUND;  // a name too long for a path names no key
    if (platform::JoinInto(PathBuffer(device_path), {names::kEnumRoot, device_key_name}))
        status = RegOpenKeyA(HKEY_LOCAL_MACHINE, Text(device_path), device_key.put());
    if (status != ERROR_SUCCESS) return WithError(kInfRegistryLookup, status);

    for (DWORD index = 0; index < kMaxInstances; ++index) {
        status = RegEnumKeyA(device_key.get(), index, Text(name), kPathBuffer);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return WithError(kInfRegistryLookup, status);
        // an instance whose name did not fit cannot be opened: it has no value to give
        if (status == ERROR_MORE_DATA) continue;
        Text(name)[kPathBuffer - 1] = '\0';
        if (!platform::JoinInto(PathBuffer(instance_path), {Text(device_path), "\\", Text(name)})) continue;
        platform::UniqueHkey instance;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Text(instance_path), 0, KEY_READ, instance.put()) == ERROR_SUCCESS &&
            ReadText(instance.get(), names::kDriverValue, driver, kPathBuffer) == ERROR_SUCCESS)
            return kSetupSuccess;
    }
    return kSetupSuccess;
}

// The driver key's "InfPath" text into `inf_path` (kInfPathBuffer bytes).
SetupStatus ReadInfPath(const char* driver, char* inf_path) {
    const auto driver_path = ZeroedBlock(kPathBuffer);
    if (!driver_path) return WithError(kInfRegistryLookup, ERROR_NOT_ENOUGH_MEMORY);
    platform::UniqueHkey driver_key;
    LONG status = ERROR_FILE_NOT_FOUND;
    if (platform::JoinInto(PathBuffer(driver_path), {names::kClassRoot, driver}))
        status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, Text(driver_path), 0, KEY_READ, driver_key.put());
    if (status == ERROR_SUCCESS) status = ReadText(driver_key.get(), names::kInfPathValue, inf_path, kInfPathBuffer);
    return status == ERROR_SUCCESS ? kSetupSuccess : WithError(kInfRegistryLookup, status);
}

// The INF base name: the text up to its first dot (leading dots skipped), cut and
// upper-cased in place.
std::string_view BaseName(char* inf_path) {
    char* begin = inf_path;
    while (*begin == '.') ++begin;
    char* end = begin;
    for (; *end && *end != '.'; ++end) *end = platform::UpperAscii(*end);
    *end = '\0';
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Removes <Windows>\INF\<name>.INF and .PNF, through the driver store where it can.
void DeleteInfFiles(std::string_view name) {
    const auto windows = ZeroedBlock(kPathBuffer);
    if (!windows) return;
    const UINT length = GetWindowsDirectoryA(Text(windows), kPathBuffer);
    // without the Windows folder the path would name the root of the current drive
    if (length == 0 || length >= kPathBuffer) return;
    // paths longer than a Windows path are never used
    const auto folder = platform::JoinPath({std::string_view(Text(windows), length), names::kInfFolderPath});
    if (folder) RemoveChosenInf("RemoveOemInfsByRegistry", *folder, std::string(name) + ".INF", true);
}

}  // namespace

SetupStatus RemoveOemInfsByRegistry(LPCSTR device_key_name) {
    const auto driver = ZeroedBlock(kPathBuffer);
    const auto inf_path = ZeroedBlock(kInfPathBuffer);
    if (!driver || !inf_path) return WithError(kInfRegistryLookup, ERROR_NOT_ENOUGH_MEMORY);
    if (const SetupStatus status = FindDriverText(device_key_name, Text(driver))) return status;
    if (const SetupStatus status = ReadInfPath(Text(driver), Text(inf_path))) return status;
    const std::string_view name = BaseName(Text(inf_path));
    if (name.starts_with("OEM")) DeleteInfFiles(name);
    return kSetupSuccess;
}

}  // namespace infcleanup
