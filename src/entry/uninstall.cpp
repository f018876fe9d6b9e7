#include "entry/uninstall.h"

#include "device/device_scan.h"
#include "entry/codec_keys.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "infcleanup/oem_inf_registry.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/removal.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "tessel64.h"

#include <cstring>

namespace entry {

namespace {

constexpr std::size_t kShortestStem = 33;  // "HDAUDIO\FUNC_01&VEN_7A3C&DEV_" and four digits

void DeleteSystemFile(HWND owner, const char* name) {
    const auto system = SpecialFolder(owner, CSIDL_SYSTEM, false);
    if (!system) return;
    const auto path = platform::JoinPath({*system, name});
    if (!path || !PathFileExistsA(path->c_str())) return;
    const DWORD attributes = GetFileAttributesA(path->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path->c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path->c_str());
}

// Starts the installer tool for removal: the package's copy, else the installed one.
// Gives the installed copy's folder when that is the one that runs.
bool StartRemovalTool(HWND owner, StartedProgram& tool, std::optional<std::string>& installed_folder) {
    if (StartProgram(std::string("\"") + PackageRoot + "\\QEVHDAud\\PkgStage64.exe\" 2", CREATE_NO_WINDOW, tool))
        return true;
    const auto program_files = SpecialFolder(owner, CSIDL_PROGRAM_FILES, true);
    const auto folder = program_files ? platform::JoinPath({*program_files, "\\QEV\\HDASetup"}) : std::nullopt;
    if (!folder || !StartProgram("\"" + *folder + "\\PkgStage64.exe\" 2", CREATE_NO_WINDOW, tool)) return false;
    installed_folder = folder;
    return true;
}

LONG Uninstall(HWND owner) {
    platform::ScopedRedirectionOff redirection_off;  // the system folder is the 64-bit one throughout
    CloseRunningApp();
    WaitMs(3000);
    char id[MAX_PATH];
    if (!FindCodecDevice(id)) return -2;
    const auto stem = DeviceIdStem(id);

    DeleteSystemFile(owner, "\\Drivers\\qevhduaa.sys");
    DeleteSystemFile(owner, "\\qevhdcpl.cpl");
    DeleteCodecServiceKey();
    if (RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
    panelapp::RemoveControlPanelApp(owner);
    WaitMs(1000);
    if (stem) {
        infcleanup::RemoveOemInfsByScan("oem*.inf", stem->c_str());
        // the device's key below Enum is named by its full hardware ID
        infcleanup::RemoveOemInfsByRegistry(id);
    }

    StartedProgram tool;
    std::optional<std::string> installed_folder;
    if (!StartRemovalTool(owner, tool, installed_folder)) return -1;
    tool.Wait();
    if (installed_folder && fileutil::PathExistsUnder(0, installed_folder->c_str()))
        fileutil::DeleteTree(installed_folder->c_str());
    device::ReenumerateDevices();
    WaitMs(1000);
    return 0;
}

}  // namespace

std::optional<std::string> DeviceIdStem(const char* hardware_id) {
    const char* subsys = std::strstr(hardware_id, "&SUBSYS_");
    if (!subsys || static_cast<std::size_t>(subsys - hardware_id) < kShortestStem) return std::nullopt;
    return std::string(hardware_id, subsys);
}

}  // namespace entry

extern "C" LONG WINAPI UnInstallAudio(HWND owner, DWORD, DWORD) {
    // nothing may escape into the setup program
    try {
        return entry::Uninstall(owner);
    } catch (...) {
        return -1;
    }
}
