#include "entry/uninstall.h"

#include "device/device_scan.h"
#include "entry/codec_keys.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "infcleanup/oem_inf_registry.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/removal.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "tessel64.h"

#include <algorithm>
#include <string_view>

namespace entry {

namespace {

constexpr std::string_view kSubsysPart = "&SUBSYS_";
constexpr std::size_t kShortestStem = 33;  // "HDAUDIO\FUNC_01&VEN_7A3C&DEV_" and four digits

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Deletes a codec file of the system folder, read-only or not; the shell is asked each time.
void DeleteSystemFile(HWND owner, const char* name) {
    const auto system = SpecialFolder(owner, CSIDL_SYSTEM, false);
    if (!system) return;
    const auto path = platform::JoinPath({*system, name});
    if (path && PathFileExistsA(path->c_str())) fileutil::DeleteMadeNormal(path->c_str());
}

LONG Uninstall(HWND owner) {
    platform::ScopedRedirectionOff redirection_off;  // the system folder is the 64-bit one until the return
    CloseRunningApp();
    WaitMs(3000);
    char id[MAX_PATH];
    if (!FindCodecDevice(id)) return -2;
    const auto stem = DeviceIdStem(id);

    DeleteSystemFile(owner, "\\Drivers\\qevhduaa.sys");
    DeleteSystemFile(owner, "\\qevhdcpl.cpl");
    DeleteCodecServiceKey();
    DeleteUninstallKey();
    panelapp::RemoveControlPanelApp(owner);
    WaitMs(1000);
    if (stem) {
        infcleanup::RemoveOemInfsByScan("oem*.inf", stem->c_str());
        // the device's key below Enum is named by its full hardware ID
        infcleanup::RemoveOemInfsByRegistry(id);
    }

    // without the package's folder neither copy is started: a command line built from it would
    // name the root of the current drive
    if (!PackageKnown()) return -1;
    if (!RunProgram(std::string("\"") + PackageRoot + "\\QEVHDAud\\PkgStage64.exe\" 2", CREATE_NO_WINDOW)) {
        // the copy that the application deployment keeps under Program Files
        const auto program_files = SpecialFolder(owner, CSIDL_PROGRAM_FILES, true);
        const auto folder = program_files ? platform::JoinPath({*program_files, "\\QEV\\HDASetup"}) : std::nullopt;
        const auto tool = folder ? platform::JoinPath({*folder, "\\PkgStage64.exe"}) : std::nullopt;
        // a copy reached through a link is not the one the deployment kept
        if (!tool || fileutil::PassesThroughLink(*program_files, *folder) ||
            !RunProgram("\"" + *tool + "\" 2", CREATE_NO_WINDOW))
            return -1;
        if (fileutil::PathExistsUnder(0, folder->c_str())) fileutil::DeleteTreeBelow(*program_files, folder->c_str());
    }
    device::ReenumerateDevices();
    WaitMs(1000);
    return 0;
}

}  // namespace

std::optional<std::string> DeviceIdStem(const char* hardware_id) {
    const std::string_view id(hardware_id);
    // hardware IDs are compared without regard to case, as Windows does
    const auto subsys = std::search(id.begin(), id.end(), kSubsysPart.begin(), kSubsysPart.end(),
                                    [](char a, char b) { return UpperAscii(a) == b; });
    if (subsys == id.end() || static_cast<std::size_t>(subsys - id.begin()) < kShortestStem) return std::nullopt;
    return std::string(id.begin(), subsys);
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
