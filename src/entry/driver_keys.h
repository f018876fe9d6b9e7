// The codec driver's registry keys that an earlier install, a failed install and the uninstall
// leave to be deleted.
#pragma once

namespace entry {

// Deletes the codec service key's "DriverCaps" and "InitVerbs" subkeys and then
// the key itself, when the key is there; the key stays if it has other subkeys.
void DeleteCodecServiceKey();

// Deletes the driver's entry in the Windows uninstall list, when it is there.
void DeleteUninstallKey();

}  // namespace entry
