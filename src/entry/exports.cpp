// The two exports. Placeholder until the install and uninstall sequences land:
// both report a failed step.
#include "tessel64.h"

extern "C" LONG WINAPI InstallAudio(HWND, DWORD, DWORD) { return -1; }
extern "C" LONG WINAPI UnInstallAudio(HWND, DWORD, DWORD) { return -1; }
