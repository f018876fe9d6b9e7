// The uninstall: codec files and keys, the control-panel application, the OEM
// INF files, the installer tool's removal run and a device re-enumeration.
#pragma once

#include <optional>
#include <string>

namespace entry {

// The hardware ID cut just before its first "&SUBSYS_" (letter case aside), which names
// the device model in INF files; nullopt when the ID has no "&SUBSYS_" or the stem would be
// shorter than the vendor prefix, "&DEV_" and four digits (it would match every device of
// the vendor).
std::optional<std::string> DeviceIdStem(const char* hardware_id);

}  // namespace entry
