#include "entry/driver_keys.h"

#include "entry/module_context.h"
#include "names.h"

namespace entry {

void DeleteCodecServiceKey() {
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, names::kCodecServiceKey)) return;
    // the results are not examined: a key with other subkeys stays
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, names::kDriverCapsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, names::kInitVerbsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, names::kCodecServiceKey);
}

void DeleteUninstallKey() {
    if (RegKeyExists(HKEY_LOCAL_MACHINE, names::kUninstallKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, names::kUninstallKey);
}

}  // namespace entry
