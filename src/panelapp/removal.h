// Removing the control-panel application that the deployment put on the machine.
#pragma once

#include "platform/win32.h"

namespace panelapp {

// Deletes the two shortcuts, the precompiled audio INF, the application folders
// and the two start-up values, then schedules the installer tool's deletion.
// 0, or -1 when the start-up key does not open with full access.
LONG RemoveControlPanelApp(HWND owner);

// Writes the run-once value "DelPath" with the command that deletes the
// installer tool's copy in the setup folder at the next logon; 0, or -1 when
// the run-once key does not open with full access.
LONG ScheduleUpdaterDelete();

}  // namespace panelapp
