// Removal of one OEM INF file that a cleanup has chosen: through the driver store first, so that
// Plug and Play cannot install the codec driver from there again, and directly for what is left.
#pragma once

#include "platform/win32.h"

#include <string_view>

namespace infcleanup {

// The codec device is still installed with its INF when the uninstall removes it (the installer
// tool runs afterwards), and without the force flag SetupAPI refuses to uninstall such an INF.
constexpr DWORD kStoreUninstallFlags = SUOI_FORCEDELETE;

// Whether `name` is a published name as Windows gives them: "oem", decimal digits, ".inf", any case.
bool IsPublishedInfName(std::string_view name);

// Removes the OEM INF file `name`, chosen in `folder` by the cleanup `step`. When it is a published
// name in the system's own INF folder, SetupAPI is asked first to uninstall it (its package in the
// driver store, its .pnf and its catalog); then whatever of that is still there is deleted
// directly, for a success of the call is not taken on trust. Otherwise the .inf is deleted directly,
// and with `with_pnf` its .pnf. Each outcome is reported on the diagnostic channel.
void RemoveChosenInf(std::string_view step, std::string_view folder, std::string_view name, bool with_pnf);

}  // namespace infcleanup
