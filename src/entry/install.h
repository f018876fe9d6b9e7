// The install: the driver stage (stale state cleared, bus driver, device, codec
// settings, installer tool and its result) and the completion stage (control-panel
// application, Windows audio settings, staging folders, post-install tool).
#pragma once

#include "platform/setup_status.h"

namespace entry {

// "%d.%d.%d.%d\n" of the last file read by GetFileVersionText; empty when none was read.
// A process-wide buffer filled in place (and cut in place by the bus driver check) rather than a
// returned string: the shape is fixed, and the callers and tests read the text from here.
extern char VersionText[MAX_PATH];

// Reads the file version of `path` in the 64-bit file system into VersionText; its first character.
char GetFileVersionText(LPCSTR path);

// The installer tool's result: 0 failure, 1 to 255 its value's low byte, -1 no key or no readable value.
// `value_read`, when given, receives the whole value that the result comes from (0 when none).
LONG UpdaterSucceeded(DWORD* value_read = nullptr);

// Deletes the installer tool's "UpDrvErr" value: 1, or -1 when the codec service key did not open.
LONG ClearUpdaterError();

// Empties the setup log folder but for the log and deletes the codec service key: 1, or -1 when the folder cannot be listed.
LONG RollbackDriverInstall();

// Deletes the three staging folders below the Windows temporary folder; the status of the last.
SetupStatus DeleteStagingFolders();

}  // namespace entry
