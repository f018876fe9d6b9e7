// A COMCTL32.DLL that someone has put beside the installer, in the scenarios: it has the
// functions the installer imports, and when it is loaded it says so in the tools' log
// (C:\e2e\log.txt), which the scenario reads. The installer's manifest names Common Controls 6,
// so Windows takes COMCTL32.DLL from its own store and this one is never loaded.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HANDLE log = CreateFileA("C:\\e2e\\log.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        static const char kLine[] = "planted|COMCTL32.DLL|loaded\r\n";
        DWORD written = 0;
        WriteFile(log, kLine, sizeof kLine - 1, &written, nullptr);
        CloseHandle(log);
    }
    return TRUE;
}

extern "C" void WINAPI InitCommonControls() {}
extern "C" void* WINAPI ImageList_Create(int, int, UINT, int, int) { return nullptr; }
extern "C" int WINAPI ImageList_AddMasked(void*, HBITMAP, COLORREF) { return -1; }
extern "C" BOOL WINAPI ImageList_Destroy(void*) { return FALSE; }
