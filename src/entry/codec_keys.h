// Steps shared by the install and uninstall sequences: the codec's registry keys,
// the device check, the running application, file removal and the package's programs.
#pragma once

#include "platform/win32.h"

#include <string>

namespace entry {

inline constexpr const char* kCodecServiceKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default";
inline constexpr const char* kDriverCapsKey =
    "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps";
inline constexpr const char* kInitVerbsKey =
    "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\InitVerbs";
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEV High Definition Audio Driver";
inline constexpr const char* kNoDeviceMessage = "We can't find HD audio device";
inline constexpr const char* kAppWindowTitle = "QEV HD Audio Tarn";

// Deletes the codec service key's "DriverCaps" and "InitVerbs" subkeys and then
// the key itself, when the key is there; the key stays if it has other subkeys.
void DeleteCodecServiceKey();

// Deletes the driver's entry in the Windows uninstall list, when it is there.
void DeleteUninstallKey();

// Finds the codec's HD audio function device; true with its first hardware ID in `id` (260 bytes).
// Otherwise shows the library's one message box (no owner, default caption) and gives false.
bool FindCodecDevice(char* id);

// Asks the running control-panel application, if any, to end itself.
void CloseRunningApp();

// Starts `command_line` (no application name, no inherited handles, the caller's environment
// and folder, a zero start-up record), waits for it without a time limit and closes its
// process and thread handles; false when it did not start. The exit code is not read.
bool RunProgram(const std::string& command_line, DWORD creation_flags);

// Runs the program at `path`, quoted and without arguments, when the file is there.
void RunIfPresent(const std::string& path);

}  // namespace entry
