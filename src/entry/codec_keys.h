// Registry keys and child-process starts shared by the install and uninstall sequences.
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

// Finds the codec's HD audio function device; true with its first hardware ID in `id` (260 bytes).
// Otherwise shows the one message box of the library.
bool FindCodecDevice(char* id);

// Asks the running control-panel application, if any, to end itself.
void CloseRunningApp();

// A started child program; its handles are closed when the holder goes.
struct StartedProgram {
    PROCESS_INFORMATION process{};
    ~StartedProgram();
    // Waits for the program without a time limit.
    void Wait() const;
};

// Starts `command_line` (no application name, no inherited handles, the caller's
// environment and folder, a zero start-up record); false when it did not start.
bool StartProgram(const std::string& command_line, DWORD creation_flags, StartedProgram& started);

// Starts the program at `path` with no arguments and waits for it, if the file is there.
void RunIfPresent(const std::string& path);

}  // namespace entry
