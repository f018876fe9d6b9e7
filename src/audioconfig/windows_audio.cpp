#include "audioconfig/windows_audio.h"

#include "platform/handles.h"
#include "platform/paths.h"

#include <string_view>

namespace audioconfig {

namespace {

constexpr const char* kAudioServiceKey = "System\\CurrentControlSet\\Services\\AudioSrv";
constexpr const char* kSysTrayKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\SysTray";
constexpr const char* kDirectSoundKey = "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\DirectSound";
constexpr const char* kDevicePresenceKey =
    "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\DirectSound\\Device Presence";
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
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAudioServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return -1;
    DWORD start = 0;
    DWORD size = sizeof start;
    if (RegQueryValueExA(key.get(), "Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size) != ERROR_SUCCESS)
        return -1;
    const DWORD automatic = 2;
    // the size the read reported is at most 4, so the write stays inside `automatic`
    if (start != automatic)
        RegSetValueExA(key.get(), "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&automatic), size);
    return 1;
}

void EnableVolumeTrayIcon() {
    DWORD type = REG_DWORD;
    DWORD services = 0;
    DWORD size = sizeof services;
    {
        platform::UniqueHkey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSysTrayKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        if (RegQueryValueExA(key.get(), "Services", nullptr, &type, reinterpret_cast<BYTE*>(&services), &size) !=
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
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSysTrayKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
        RegSetValueExA(key.get(), "Services", 0, type, reinterpret_cast<const BYTE*>(&services), size);
    }
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // without the system folder the command would name a program of the current drive's root
    if (length == 0 || length >= MAX_PATH) return;
    if (const auto command = platform::JoinPath({system, "\\systray.exe"})) WinExec(command->c_str(), SW_SHOWNORMAL);
}

LONG WriteDirectSoundDefaults() {
    platform::UniqueHkey direct_sound;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDirectSoundKey, 0, KEY_ALL_ACCESS, direct_sound.put()) != ERROR_SUCCESS)
        return -1;
    {
        auto mixer = OpenOrCreate(direct_sound.get(), "Mixer Defaults");
        if (!mixer) return -1;
        SetDword(mixer.get(), "Acceleration", 0);
    }
    auto presence = OpenOrCreate(direct_sound.get(), "Device Presence");
    if (!presence) return -1;
    SetDword(presence.get(), "WDM", 1);
    SetDword(presence.get(), "Emulated", 0);
    SetDword(presence.get(), "VxD", 0);
    return 0;
}

void SetDirectSoundEmulated() {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevicePresenceKey, 0, kWriteAndQuery, key.put()) != ERROR_SUCCESS) return;
    SetDword(key.get(), "Emulated", 1);
}

}  // namespace audioconfig
