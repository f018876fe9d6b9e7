// The programs that the library only starts: the package's bus driver tool
// (Pelmet64.exe), its post-install tool (qevaudXP.exe), the jack detection
// helper of the application (QEVJDS.exe), and Windows' tray program
// (systray.exe, which Wine lacks). Each fake records how it was started and ends.
#include <windows.h>

#include "tool_log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  e2e::LogStart();
  return 0;
}
