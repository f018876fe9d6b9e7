/*
 * Adjusts Windows' own audio settings in the registry: the audio service's start type, the tray's
 * volume icon and DirectSound's defaults. The public functions do not call one another; each opens
 * the keys it needs and reports failing calls through the shared helper Failed. A value that
 * cannot be written is reported without changing a function's result, whereas a key that cannot be
 * had ends the function early. Nothing is rolled back, so values written before such an end stay.
 */
#include "audioconfig/windows_audio.h"

#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <string_view>

namespace audioconfig {

namespace {

// One bit of the tray's services value; the other bits belong to other settings and must be kept.
constexpr DWORD kVolumeIcon = 4;
// Enough to write and query values, without the rest of KEY_ALL_ACCESS: 0x20006 | 0x1 = 0x20007.
constexpr REGSAM kWriteAndQuery = KEY_WRITE | KEY_QUERY_VALUE;
static_assert(kWriteAndQuery == 0x20007);

// A step of the Windows audio settings whose call failed with `error`; true when it did.
bool Failed(std::string_view step, std::string_view subject, std::string_view reason, LONG error) {
    if (error == ERROR_SUCCESS) return false;
    platform::ReportStep(platform::kStepFailed, step, subject, reason, static_cast<DWORD>(error));
    return true;
}

void SetDword(std::string_view step, HKEY key, LPCSTR name, DWORD data) {
    // The result of Failed is dropped on purpose, so the caller goes on with its next value.
    Failed(step, name, "the value was not written",
           RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data));
}

// The subkey opened, or created when it does not open.
platform::UniqueHkey OpenOrCreate(HKEY parent, LPCSTR name) {
    platform::UniqueHkey key;
    // A failed open is not reported, because creating the key may still succeed. When that fails
    // too the caller gets an empty handle, which it must test before use.
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) return key;
    if (Failed("WriteDirectSoundDefaults", name, "the key was neither opened nor created: the step ends",
               RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                               nullptr)))
        key.reset();
    return key;
}

}  // namespace

LONG SetAudioServiceAutoStart() {
    constexpr std::string_view kStep = "SetAudioServiceAutoStart";
    platform::UniqueHkey key;
    if (Failed(kStep, names::kAudioServiceKey, "the audio service's key did not open: its start type stays",
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kAudioServiceKey, 0, KEY_ALL_ACCESS, key.put())))
        return -1;
    // The value must already exist and fit into 4 bytes. A missing or larger one gives -1 before
    // anything is written.
    DWORD start = 0;
    DWORD size = sizeof start;
    if (Failed(
            kStep, names::kStartValue, "the start type did not read: it stays",
            RegQueryValueExA(key.get(), names::kStartValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size)))
        return -1;
    // 2 is SERVICE_AUTO_START: Windows starts the service at boot.
    const DWORD automatic = 2;
    // the size the read reported is at most 4, so the write stays inside `automatic`
    if (start != automatic)
        Failed(kStep, names::kStartValue, "the value was not written",
               RegSetValueExA(key.get(), names::kStartValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&automatic),
                              size));
    // Also returned when the start type was automatic already, in which case nothing is written.
    return 1;
}

void EnableVolumeTrayIcon() {
    // The read replaces type and size with those of the stored value, and the write below uses
    // them again, so an existing value keeps its type and length.
    DWORD type = REG_DWORD;
    DWORD services = 0;
    DWORD size = sizeof services;
    constexpr std::string_view kStep = "EnableVolumeTrayIcon";
    {
        platform::UniqueHkey key;
        if (Failed(kStep, names::kSysTrayKey, "the user's tray key did not open: the volume icon stays as it is",
                   RegOpenKeyExA(HKEY_CURRENT_USER, names::kSysTrayKey, 0, KEY_ALL_ACCESS, key.put())))
            return;
        if (RegQueryValueExA(key.get(), names::kSysTrayServicesValue, nullptr, &type, reinterpret_cast<BYTE*>(&services), &size) !=
            ERROR_SUCCESS) {
            // missing, or too large for 4 bytes: a fresh DWORD, never a size beyond `services`
            type = REG_DWORD;
            services = 0;
            size = sizeof services;
        }
        // Only this bit is added: services of 3 become 7, and a value that has the bit already
        // stays the same.
        services |= kVolumeIcon;
    }
    {
        platform::UniqueHkey key;
        if (Failed(kStep, names::kSysTrayKey, "the user's tray key did not open again: the volume icon stays as it is",
                   RegOpenKeyExA(HKEY_CURRENT_USER, names::kSysTrayKey, 0, KEY_ALL_ACCESS, key.put())))
            return;
        // A failed write does not return, so the tray program is still started; a key that does
        // not open has ended the function before this point.
        Failed(kStep, names::kSysTrayServicesValue, "the value was not written",
               RegSetValueExA(key.get(), names::kSysTrayServicesValue, 0, type,
                              reinterpret_cast<const BYTE*>(&services), size));
    }
    char system[MAX_PATH] = {};
    // The call gives 0 on failure, and the size it would need when the buffer is too small; in
    // neither case does the buffer hold a usable path.
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // without the system folder the command would name a program of the current drive's root
    if (length == 0 || length >= MAX_PATH) return;
    // A command too long for JoinPath is passed over without a report.
    if (const auto command = platform::JoinPath({system, names::kTrayProgram})) {
        // WinExec's result is a Windows error when it is below 32
        if (const UINT started = WinExec(command->c_str(), SW_SHOWNORMAL); started < 32)
            platform::ReportStep(platform::kStepFailed, kStep, *command, "the tray program did not start", started);
    }
}

// Success is 0 here, unlike the 1 of SetAudioServiceAutoStart, so callers cannot test the two
// results alike.
LONG WriteDirectSoundDefaults() {
    constexpr std::string_view kStep = "WriteDirectSoundDefaults";
    platform::UniqueHkey direct_sound;
    if (Failed(kStep, names::kDirectSoundKey,
               "DirectSound's key did not open (it is never created): no value is written",
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kDirectSoundKey, 0, KEY_ALL_ACCESS, direct_sound.put())))
        return -1;
    {
        // The mixer defaults come first: if their key cannot be had, the device presence values
        // are not touched. The block closes this key before the next one is opened.
        auto mixer = OpenOrCreate(direct_sound.get(), names::kMixerDefaultsSubkey);
        if (!mixer) return -1;
        SetDword(kStep, mixer.get(), names::kAccelerationValue, 0);
    }
    auto presence = OpenOrCreate(direct_sound.get(), names::kDevicePresenceSubkey);
    // The acceleration value written above stays although the result is -1.
    if (!presence) return -1;
    SetDword(kStep, presence.get(), names::kWdmValue, 1);
    SetDword(kStep, presence.get(), names::kEmulatedValue, 0);
    SetDword(kStep, presence.get(), names::kVxdValue, 0);
    return 0;
}

void SetDirectSoundEmulated() {
    constexpr std::string_view kStep = "SetDirectSoundEmulated";
    platform::UniqueHkey key;
    // The narrower access lets the key open where full control is refused but writing and querying
    // are granted.
    if (Failed(kStep, names::kDevicePresenceKey, "the key did not open (it is not created here): nothing is written",
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kDevicePresenceKey, 0, kWriteAndQuery, key.put())))
        return;
    SetDword(kStep, key.get(), names::kEmulatedValue, 1);
}

}  // namespace audioconfig
