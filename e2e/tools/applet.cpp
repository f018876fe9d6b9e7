// qevhdcpl.cpl, the codec's control-panel applet, as a stand-in: a library
// with the applet entry point that offers no applet.
#include <windows.h>

extern "C" __declspec(dllexport) LONG CALLBACK CPlApplet(HWND, UINT, LPARAM, LPARAM) { return 0; }
