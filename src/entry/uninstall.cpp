#include "entry/uninstall.h"

#include "device/device_scan.h"
#include "device/hardware_id.h"
#include "entry/device_check.h"
#include "entry/driver_keys.h"
#include "entry/module_context.h"
#include "entry/programs.h"
#include "fileutil/file_helpers.h"
#include "infcleanup/oem_inf_registry.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/removal.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "names.h"
#include "tessel64.h"

#include <cstdio>
#include <string_view>

namespace entry {

namespace {

constexpr std::size_t kShortestStem = 33;  // "HDAUDIO\FUNC_01&VEN_7A3C&DEV_" and four digits

// Deletes a codec file of the system folder, read-only or not; the shell is asked each time.
void DeleteSystemFile(HWND owner, std::string_view name) {
    const auto system = SpecialFolder(owner, CSIDL_SYSTEM, false);
    if (!system) return;
    const auto path = platform::JoinPath({*system, name});
    if (path && PathFileExistsA(path->c_str())) fileutil::DeleteAfterMakingNormal(path->c_str());
}

LONG Uninstall(HWND owner) {
    platform::ScopedRedirectionOff redirection_off;  // the system folder is the 64-bit one until the return
    CloseRunningApp();
    WaitMs(kAppClosingPauseMs);
    char id[MAX_PATH];
    if (!FindCodecDevice(id)) return -2;
    const auto stem = DeviceIdStem(id);
    if (!stem)
        platform::ReportStep(platform::kNoSubsystemId, "DeviceIdStem", id,
                             "no \"&SUBSYS_\" after the model's device ID: the OEM INF files are not looked for");

    DeleteSystemFile(owner, names::kCodecDriverFile);
    DeleteSystemFile(owner, std::string("\\") + names::kAppletFile);
    DeleteCodecServiceKey();
    DeleteUninstallKey();
    panelapp::RemoveControlPanelApp(owner);
    WaitMs(kSettlingPauseMs);
    if (stem) {
        infcleanup::RemoveOemInfsByScan(names::kOemInfPattern, stem->c_str());
        // the device's key below Enum is named by its full hardware ID
        if (const SetupStatus status = infcleanup::RemoveOemInfsByRegistry(id); status != kSetupSuccess) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "the device's driver key names no INF file (status 0x%08lX)",
                          static_cast<unsigned long>(status));
            platform::ReportStep(platform::kStepFailed, "RemoveOemInfsByRegistry", id, reason, status & 0xFFFF);
        }
    }

    // without the package's folder neither copy is started: a command line built from it would
    // name the root of the current drive
    if (!PackageKnown()) {
        platform::ReportStep(platform::kStepFailed, "UnInstallAudio", names::kInstallerTool,
                             "the library's own folder is not known: neither copy of the installer tool is started");
        return -1;
    }
    const auto package_tool = PackagePath(PackageRoot, {names::kModuleFolder, "\\", names::kInstallerTool});
    if (!package_tool || !RunProgram(platform::CommandLine(*package_tool, "2"), CREATE_NO_WINDOW)) {
        // the copy that the application deployment keeps under Program Files
        const auto program_files = SpecialFolder(owner, CSIDL_PROGRAM_FILES, true);
        const auto folder = program_files ? platform::JoinPath({*program_files, names::kSetupFolder}) : std::nullopt;
        const auto tool = folder ? platform::JoinPath({*folder, "\\", names::kInstallerTool}) : std::nullopt;
        // a copy reached through a link is not the one the deployment kept
        if (!tool || fileutil::PassesThroughLink(*program_files, *folder)) {
            platform::ReportStep(
                platform::kStepFailed, "UnInstallAudio", folder ? *folder : names::kSetupFolder,
                "no installed copy of the installer tool that may be started: the uninstall ends with -1");
            return -1;
        }
        if (!RunProgram(platform::CommandLine(*tool, "2"), CREATE_NO_WINDOW)) return -1;
        if (fileutil::PathExistsUnder(0, folder->c_str())) fileutil::DeleteTreeBelow(*program_files, folder->c_str());
    }
    device::ReenumerateDevices();
    WaitMs(kSettlingPauseMs);
    return 0;
}

}  // namespace

std::optional<std::string> DeviceIdStem(const char* hardware_id) {
    // hardware IDs are compared without regard to case, as Windows does
    const auto stem = device::TextBeforeSubsys(hardware_id);
    if (!stem || stem->size() < kShortestStem) return std::nullopt;
    return std::string(*stem);
}

}  // namespace entry

extern "C" LONG WINAPI UnInstallAudio(HWND owner, DWORD, DWORD) {
    return entry::NothingEscapes("UnInstallAudio", entry::Uninstall, owner);
}
