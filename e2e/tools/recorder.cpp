// The package's tools that the library only starts and waits for: the bus
// driver tool (Pelmet64.exe), the post-install tool (qevaudXP.exe) and the
// jack detection helper of the application (QEVJDS.exe). Each fake records how
// it was started and ends.
#include <windows.h>

#include "tool_log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  e2e::LogStart();
  return 0;
}
