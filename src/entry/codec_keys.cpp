#include "entry/codec_keys.h"

#include "device/device_scan.h"
#include "entry/module_context.h"

#include <cstring>
#include <vector>

namespace entry {

void DeleteCodecServiceKey() {
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, kCodecServiceKey)) return;
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDriverCapsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kInitVerbsKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kCodecServiceKey);
}

bool FindCodecDevice(char* id) {
    std::memset(id, 0, device::kIdBufferSize);
    std::strcpy(id, device::kMakerDevicePrefix);
    if (device::MatchClassDevices(DIGCF_PRESENT | DIGCF_ALLCLASSES, "HDAUDIO", id, device::kScanFind) ==
        kSetupSuccess)
        return true;
    MessageBoxA(nullptr, kNoDeviceMessage, nullptr, MB_OK | MB_SETFOREGROUND);
    return false;
}

void CloseRunningApp() {
    if (HWND window = FindWindowA(nullptr, kAppWindowTitle)) SendMessageA(window, WM_COMMAND, 0x8003, 0);
}

StartedProgram::~StartedProgram() {
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
}

void StartedProgram::Wait() const { WaitForSingleObject(process.hProcess, INFINITE); }

bool StartProgram(const std::string& command_line, DWORD creation_flags, StartedProgram& started) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // CreateProcessA may write into the command line
    std::vector<char> command(command_line.begin(), command_line.end());
    command.push_back('\0');
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, creation_flags, nullptr, nullptr, &startup,
                       &started.process))
        return true;
    started.process = PROCESS_INFORMATION{};
    return false;
}

void RunIfPresent(const std::string& path) {
    if (!PathFileExistsA(path.c_str())) return;
    StartedProgram program;
    if (StartProgram("\"" + path + "\"", 0, program)) program.Wait();
}

}  // namespace entry
