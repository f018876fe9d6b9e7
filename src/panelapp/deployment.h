// Deploying the codec's control-panel application after the driver install.
#pragma once

#include "platform/win32.h"

namespace panelapp {

// Copies the applet, the application files, its settings overlays and the
// mixer names, makes the shortcuts and start-up values and keeps a copy of the
// installer tool, as the setup options file for `subsys_id` chooses. The
// application files come from the variant folder + `app_subfolder` (with its
// leading backslash). 0 when run to its end; -1 when the codec service key or
// the start-up key does not open with full access (the later steps do not run).
LONG DeployControlPanelApp(HWND owner, LPCSTR app_subfolder, LPCSTR subsys_id);

}  // namespace panelapp
