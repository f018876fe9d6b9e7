// Finding and removing the maker's HD audio function device through SetupAPI,
// and asking Plug and Play to re-enumerate the device tree.
#pragma once

#include "platform/setup_status.h"

#include <cstddef>

namespace device {

// The ID buffer of a scan: the prefix on entry, the found hardware ID on return.
constexpr std::size_t kIdBufferSize = MAX_PATH;
// What both sequences look for: the HD audio bus, codec function 01, the maker's vendor ID.
constexpr char kMakerDevicePrefix[] = "HDAUDIO\\FUNC_01&VEN_7A3C";

// Find mode: the first matching device's hardware ID is copied into the ID buffer.
constexpr DWORD kScanFind = 0;
// Remove mode: every matching device is removed through its class installer.
constexpr DWORD kScanRemove = 1;

// SETUPAPI.DLL could not be loaded; nothing else was done.
constexpr SetupStatus kScanNoSetupLibrary = 0xE202F002;
// Find mode: no present device matched; the ID buffer is unchanged.
constexpr SetupStatus kScanNoDevice = 0xE202F004;
// Remove mode: the class installer refused a matching device; the scan stopped there.
constexpr SetupStatus kScanRemovalRefused = 0xE202F005;
// SetupDiGetClassDevsA gave no device list.
constexpr SetupStatus kScanNoDeviceList = 0xE202F006;

// What a scan saw on its way, for the line that tells no device was found: how many devices the
// list held with a readable hardware ID, how many of them are on the HD audio bus, and the first
// hardware IDs of the first few of those.
struct SeenDevices {
    static constexpr std::size_t kIds = 3;
    DWORD listed = 0;
    DWORD on_bus = 0;
    char ids[kIds][kIdBufferSize] = {};
};

// The HD audio bus's part of a hardware ID.
constexpr char kHdAudioBus[] = "HDAUDIO\\";

// Scans the devices of `flags` (SetupDiGetClassDevsA's) and `class_name` (may be
// empty: all classes) for those whose first hardware ID begins with the text in
// `id_buffer` (kIdBufferSize bytes), letter case aside, and finds or removes them
// by `mode`. Returns 0, a status above, or the Windows error of a failed class
// name lookup when no status above replaces it. `seen`, when given, receives what the scan saw.
SetupStatus MatchClassDevices(DWORD flags, LPCSTR class_name, char* id_buffer, DWORD mode,
                              SeenDevices* seen = nullptr);

// Loads "SETUPAPI.DLL" into `module`, which the caller frees (FreeLibrary);
// 1 when loaded, 0 otherwise.
DWORD LoadSetupApi(HMODULE* module);

// Asks Plug and Play to re-enumerate the whole device tree; 1 on success, -2 on failure.
LONG ReenumerateDevices();

}  // namespace device
