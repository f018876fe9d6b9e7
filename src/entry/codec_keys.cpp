#include "entry/codec_keys.h"

#include "device/device_scan.h"
#include "entry/module_context.h"

#include <cstring>
#include <vector>

namespace entry {

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(STARTUPINFOA) == 68, "the start-up record of a 32-bit process");
#endif

void DeleteCodecServiceKey() {
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, kCodecServiceKey)) return;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDriverCapsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kInitVerbsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kCodecServiceKey);
}

void DeleteUninstallKey() {
    if (RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
}

bool FindCodecDevice(char* id) {
    std::memset(id, 0, device::kIdBufferSize);
    std::strcpy(id, device::kMakerDevicePrefix);
    if (device::MatchClassDevices(DIGCF_PRESENT | DIGCF_ALLCLASSES, "HDAUDIO", id, device::kScanFind) == kSetupSuccess)
        return true;
    MessageBoxA(nullptr, kNoDeviceMessage, nullptr, MB_OK | MB_SETFOREGROUND);
    return false;
}

void CloseRunningApp() {
    if (HWND window = FindWindowA(nullptr, kAppWindowTitle)) SendMessageA(window, WM_COMMAND, 0x8003, 0);
}

bool RunProgram(const std::string& command_line, DWORD creation_flags) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessA may write into the command line
    std::vector<char> command(command_line.begin(), command_line.end());
    command.push_back('\0');
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, creation_flags, nullptr, nullptr, &startup,
                        &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

void RunIfPresent(const std::string& path) {
    if (PathFileExistsA(path.c_str())) RunProgram("\"" + path + "\"", 0);
}

}  // namespace entry
