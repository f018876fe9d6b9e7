// A stand-in for Tessel64.dll in the caller library's tests: its exports make debug output of
// every shape the capture has to take, and report the current folder they were called in.
#include <windows.h>

#include <string>

namespace {

void ReportCurrentFolder() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    OutputDebugStringA((std::string("fake: current folder ") + folder + "\n").c_str());
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) OutputDebugStringA("fake: attached\n");
    if (reason == DLL_PROCESS_DETACH) OutputDebugStringA("fake: detached\n");
    return TRUE;
}

extern "C" int WINAPI InstallAudio(HWND, DWORD, DWORD) {
    OutputDebugStringA("Tessel64: first\n");
    OutputDebugStringA("no line end");
    OutputDebugStringA("two\r\nlines\n");
    OutputDebugStringA("escape \x1b[31m and a tab\t\n");
    OutputDebugStringA((std::string("long ") + std::string(3000, 'x') + "\n").c_str());
    OutputDebugStringW(L"wide\n");
    ReportCurrentFolder();
    return 0;
}

extern "C" int WINAPI UnInstallAudio(HWND, DWORD, DWORD) {
    ReportCurrentFolder();
    return -1;
}
