#include "audioconfig/windows_audio.h"

#include "names.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <string_view>

namespace audioconfig {

namespace {

constexpr DWORD kVolumeIcon = 4;
constexpr REGSAM kWriteAndQuery = KEY_WRITE | KEY_QUERY_VALUE;
static_assert(kWriteAndQuery == 0x20007);

void SetDword(HKEY key, LPCSTR name, DWORD data) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// The subkey opened, or created when it does not open.
platform::UniqueHkey OpenOrCreate(HKEY parent, LPCSTR name) {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) return key;
    if (RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        key.reset();
    return key;
}

}  // namespace

LONG SetAudioServiceAutoStart() {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kAudioServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return -1;
    DWORD start = 0;
    DWORD size = sizeof start;
    if (RegQueryValueExA(key.get(), names::kStartValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size) != ERROR_SUCCESS)
        return -1;
    const DWORD automatic = 2;
    // the size the read reported is at most 4, so the write stays inside `automatic`
    if (start != automatic)
        RegSetValueExA(key.get(), names::kStartValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&automatic), size);
    return 1;
}

void EnableVolumeTrayIcon() {
    DWORD type = REG_DWORD;
    DWORD services = 0;
    DWORD size = sizeof services;
    {
        platform::UniqueHkey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, names::kSysTrayKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        if (RegQueryValueExA(key.get(), names::kSysTrayServicesValue, nullptr, &type, reinterpret_cast<BYTE*>(&services), &size) !=
            ERROR_SUCCESS) {
            // missing, or too large for 4 bytes: a fresh DWORD, never a size beyond `services`
            type = REG_DWORD;
            services = 0;
            size = sizeof services;
        }
        services |= kVolumeIcon;
    }
    {
        platform::UniqueHkey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, names::kSysTrayKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        RegSetValueExA(key.get(), names::kSysTrayServicesValue, 0, type, reinterpret_cast<const BYTE*>(&services), size);
    }
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // without the system folder the command would name a program of the current drive's root
    if (length == 0 || length >= MAX_PATH) return;
    if (const auto command = platform::JoinPath({system, names::kTrayProgram})) WinExec(command->c_str(), SW_SHOWNORMAL);
}

LONG WriteDirectSoundDefaults() {
    platform::UniqueHkey direct_sound;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kDirectSoundKey, 0, KEY_ALL_ACCESS, direct_sound.put()) != ERROR_SUCCESS)
        return -1;
    {
        auto mixer = OpenOrCreate(direct_sound.get(), names::kMixerDefaultsSubkey);
        if (!mixer) return -1;
        SetDword(mixer.get(), names::kAccelerationValue, 0);
    }
    auto presence = OpenOrCreate(direct_sound.get(), names::kDevicePresenceSubkey);
    if (!presence) return -1;
    SetDword(presence.get(), names::kWdmValue, 1);
    SetDword(presence.get(), names::kEmulatedValue, 0);
    SetDword(presence.get(), names::kVxdValue, 0);
    return 0;
}

void SetDirectSoundEmulated() {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kDevicePresenceKey, 0, kWriteAndQuery, key.put()) != ERROR_SUCCESS) return;
    SetDword(key.get(), names::kEmulatedValue, 1);
}

}  // namespace audioconfig
