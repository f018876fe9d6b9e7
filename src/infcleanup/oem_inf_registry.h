// Removal of the codec driver's OEM INF copy that the device's driver key names.
#pragma once

#include "platform/setup_status.h"

namespace infcleanup {

// A registry step of the lookup failed; with the low 16 bits of the registry error.
constexpr SetupStatus kInfRegistryLookup = 0xE2660000;

// Follows SYSTEM\CurrentControlSet\Enum\<device_key_name> to the first instance with a
// "Driver" value and its driver key's "InfPath"; when that names an OEM INF, deletes its
// .INF and .PNF files in the Windows INF folder. 0 once "InfPath" was read, otherwise
// kInfRegistryLookup with the error, and nothing deleted.
SetupStatus RemoveOemInfsByRegistry(LPCSTR device_key_name);

}  // namespace infcleanup
