// The codec driver's per-board settings, imported from the package's text files.
#pragma once

#include "platform/win32.h"

namespace audioconfig {

// Writes the values of the value files that the index file `folder`\`ini_name`
// names for the subsystem of `hardware_id` into HKLM\`key_path`. 1 when the index
// file was read to its end, 0 when the import stopped early (no "SUBSYS_", the
// key did not open, a value file of 256 or more value lines), -1 when the index
// file did not open.
LONG ImportCodecIni(LPCSTR hardware_id, LPCSTR folder, LPCSTR ini_name, LPCSTR key_path);

}  // namespace audioconfig
