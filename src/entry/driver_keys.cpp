#include "entry/driver_keys.h"

#include "entry/module_context.h"
#include "names.h"
#include "platform/diagnostics.h"

namespace entry {

namespace {

// Deletes a key; a failure other than its absence goes to the diagnostic channel.
void DeleteKey(LPCSTR path) {
    if (const LONG error = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
        error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        platform::ReportStep(platform::kStepFailed, "RegDeleteKeyA", path,
                             "the key stays (one with subkeys of its own is not deleted)", static_cast<DWORD>(error));
}

}  // namespace

void DeleteCodecServiceKey() {
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, names::kCodecServiceKey)) return;
    // the results are not examined: a key with other subkeys stays
    DeleteKey(names::kDriverCapsKey);
    DeleteKey(names::kInitVerbsKey);
    DeleteKey(names::kCodecServiceKey);
}

void DeleteUninstallKey() {
    if (RegKeyExists(HKEY_LOCAL_MACHINE, names::kUninstallKey)) DeleteKey(names::kUninstallKey);
}

}  // namespace entry
