// Windows' own audio settings that the install adjusts around the codec driver.
#pragma once

#include "platform/win32.h"

namespace audioconfig {

// Makes the Windows audio service start automatically: 1 done, -1 the service
// key did not open or its "Start" value did not read.
LONG SetAudioServiceAutoStart();

// Switches the volume icon of the notification area on for the current user and
// starts the system's tray program; nothing when the user has no SysTray key.
void EnableVolumeTrayIcon();

// Writes DirectSound's mixer defaults and device presence values: 0 done, -1 the
// DirectSound key did not open or a subkey neither opened nor was created.
LONG WriteDirectSoundDefaults();

// Marks DirectSound as emulated, where its "Device Presence" key exists.
void SetDirectSoundEmulated();

}  // namespace audioconfig
