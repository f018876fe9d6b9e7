// The default recording format of the current user.
#pragma once

#include "platform/win32.h"

namespace audioconfig {

// When the option "RecordingQuality" reads 1, makes the wave format whose name
// contains "CD" the user's default: 1 done or not asked for, -1 a registry step failed.
LONG SetRecordingDefault(LPCSTR subsys_id);

}  // namespace audioconfig
