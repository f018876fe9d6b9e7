#include "entry/install.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/recording_format.h"
#include "audioconfig/windows_audio.h"
#include "device/codec_table.h"
#include "entry/device_check.h"
#include "entry/driver_keys.h"
#include "entry/module_context.h"
#include "entry/programs.h"
#include "fileutil/file_helpers.h"
#include "panelapp/deployment.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "names.h"
#include "tessel64.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace entry {

char VersionText[MAX_PATH] = {};

namespace {

constexpr int kMediaInstances = 597;

// Windows keeps per-device "SensPresent" settings below the media class; an old one would
// outlive the driver it belongs to. Instances are visited up to the first missing one.
void ClearMediaClassSettings() {
    for (int instance = 0; instance < kMediaInstances; ++instance) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", instance);
        const auto path = platform::JoinPath({names::kMediaClassKey, number});
        const auto settings_path = platform::JoinPath({names::kMediaClassKey, number, names::kMediaClassSettings});
        if (!path || !settings_path) return;
        {
            platform::UniqueHkey key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path->c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) !=
                ERROR_SUCCESS)
                return;
        }
        platform::UniqueHkey settings;
        LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings_path->c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                   settings.put());
        if (error == ERROR_SUCCESS) error = RegDeleteValueA(settings.get(), names::kSensPresentValue);
        // an instance without the settings or the value has nothing to clear
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            platform::ReportStep(platform::kStepFailed, "ClearMediaClassSettings", *settings_path,
                                 "the per-device setting stays", static_cast<DWORD>(error));
    }
}

// Steps 1 to 6: with redirection off, clears what an earlier install left; gives the bus driver's path.
std::optional<std::string> ClearStaleInstall(HWND owner) {
    platform::ScopedRedirectionOff redirection_off;
    DeleteCodecServiceKey();
    DeleteUninstallKey();
    ClearMediaClassSettings();
    // without the system folder the stale library stays and the bus driver is not checked
    auto system = SpecialFolder(owner, CSIDL_SYSTEM, false);
    if (!system) return std::nullopt;
    // redirection being off, this is the 64-bit system folder's copy
    const auto stale_library = platform::JoinPath({*system, names::kStaleLibraryFile});
    if (stale_library && PathFileExistsA(stale_library->c_str()))
        fileutil::DeleteAfterMakingNormal(stale_library->c_str());
    return platform::JoinPath({*system, names::kBusDriverFile});
}

// The known old bus driver is replaced by the package's tool.
void UpdateOldBusDriver(const std::string& bus_driver) {
    GetFileVersionText(bus_driver.c_str());
    // Cut in place, in the process-wide text, on purpose: the fixed behaviour is a comparison of
    // the first 11 characters, so a longer fourth number that begins with 5012 counts as the old
    // version too, and the text stays cut for whoever reads it next. Parsing the numbers instead
    // would change which drivers are updated.
    VersionText[std::string_view(names::kOldBusDriverVersion).size()] = '\0';
    if (std::strcmp(VersionText, names::kOldBusDriverVersion) != 0) return;
    if (auto tool = PackagePath(ModuleDir, {names::kBusDriverFolder, "\\", names::kBusDriverTool});
        tool && !RunIfPresent(*tool))
        platform::ReportStep(platform::kStepFailed, "UpdateOldBusDriver", *tool,
                             "the bus driver is the old 5.10.1.5012, and the package has no tool to update it");
}

LONG CompleteInstall(HWND owner, const std::string& subsys_id) {
    ClearUpdaterError();
    panelapp::DeployControlPanelApp(owner, names::kApplicationSource, subsys_id.c_str());
    audioconfig::SetRecordingDefault(subsys_id.c_str());
    audioconfig::EnableVolumeTrayIcon();
    audioconfig::WriteDirectSoundDefaults();
    audioconfig::SetDirectSoundEmulated();
    DeleteStagingFolders();
    // the post-install tool comes from the current generation's folder whatever the codec
    if (auto final_program = PackagePath(ModuleDir, {names::kPresentVariant, names::kApplicationSource, "\\",
                                                      names::kPostInstallTool}))
        RunIfPresent(*final_program);
    return 0;
}

LONG Install(HWND owner) {
    const auto bus_driver = ClearStaleInstall(owner);
    if (bus_driver) UpdateOldBusDriver(*bus_driver);
    audioconfig::SetAudioServiceAutoStart();
    CloseRunningApp();
    WaitMs(kAppClosingPauseMs);

    char id[MAX_PATH];
    if (!FindCodecDevice(id)) return -2;
    device::SelectedCodec = device::SelectCodec(id);
    if (device::SelectedCodec == device::kNoCodec)
        platform::ReportStep(
            platform::kUnknownCodec, "SelectCodec", id,
            "no codec model of the table: no codec settings are imported and no application files copied");
    const std::string subsys_id = device::FormSubsysId(id);
    if (subsys_id.empty())
        platform::ReportStep(
            platform::kNoSubsystemId, "FormSubsysId", id,
            "no \"SUBSYS_\" in the first 49 characters: no codec settings, and the options of [Install]");
    if (const auto variant = device::VariantDir()) {
        if (const auto settings = platform::JoinPath({*variant, names::kSettingsFolder})) {
            audioconfig::ImportCodecIni(id, settings->c_str(), names::kCapsIndexFile, names::kDriverCapsKey);
            audioconfig::ImportCodecIni(id, settings->c_str(), names::kVerbsIndexFile, names::kInitVerbsKey);
        }
    }

    const auto tool = PackagePath(PackageRoot, {names::kModuleFolder, "\\", names::kInstallerTool});
    if (!tool) {
        platform::ReportStep(platform::kStepFailed, "InstallAudio", names::kInstallerTool,
                             "the library's own folder is not known (or too long): the installer tool is not started");
        return -1;
    }
    if (!RunProgram(platform::CommandLine(*tool, "1"), CREATE_NO_WINDOW)) return -1;
    DWORD value = 0;
    const LONG updater = UpdaterSucceeded(&value);
    if (updater == 0) {
        // the whole value: 256 and 0 both fail, and the tool's log tells them apart
        char reason[128];
        std::snprintf(reason, sizeof reason,
                      "the installer tool reported failure (it wrote %lu, 0x%08lX, whose low byte is 0): rolled "
                      "back, -1",
                      static_cast<unsigned long>(value), static_cast<unsigned long>(value));
        platform::ReportStep(platform::kInstallerToolFailed, "UpdaterSucceeded", names::kUpdaterResultValue, reason);
        RollbackDriverInstall();
        return -1;
    }
    if (updater < 0)
        platform::ReportStep(platform::kInstallerToolNoResult, "UpdaterSucceeded", names::kCodecServiceKey,
                             "no readable result value of the installer tool: the install goes on");
    return CompleteInstall(owner, subsys_id);
}

}  // namespace

char GetFileVersionText(LPCSTR path) {
    std::memset(VersionText, 0, sizeof VersionText);
    platform::ScopedRedirectionOff redirection_off;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return VersionText[0];
    platform::LockedGlobal block(size);
    if (!block.data() || !GetFileVersionInfoA(path, 0, size, block.data())) return VersionText[0];
    void* root = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", &root, &length) && root && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
        std::snprintf(VersionText, sizeof VersionText, "%d.%d.%d.%d\n", HIWORD(info->dwFileVersionMS),
                      LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    }
    return VersionText[0];
}

LONG UpdaterSucceeded(DWORD* value_read) {
    if (value_read) *value_read = 0;
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kCodecServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
        return -1;
    DWORD values = 0;
    RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    std::optional<DWORD> result;
    for (DWORD index = 0; index < values; ++index) {
        char name[MAX_PATH] = {};
        DWORD length = sizeof name;
        const LONG read = RegEnumValueA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) continue;
        // a name cut short need not be terminated
        const std::string found(name, strnlen(name, sizeof name));
        if (!platform::Contains(found, names::kUpdaterResultValue)) continue;
        DWORD data = 0, size = sizeof data;
        if (RegQueryValueExA(key.get(), found.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS)
            return -1;
        result = data;  // a later match replaces an earlier one
    }
    // no result value at all is not a reported failure: the install goes on
    if (!result) return -1;
    if (value_read) *value_read = *result;
    return static_cast<LONG>(*result & 0xFF);
}

LONG ClearUpdaterError() {
    platform::UniqueHkey key;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kCodecServiceKey, 0, KEY_ALL_ACCESS, key.put());
        error != ERROR_SUCCESS) {
        platform::ReportStep(platform::kStepFailed, "ClearUpdaterError", names::kCodecServiceKey,
                             "the key did not open: the installer tool's result value stays",
                             static_cast<DWORD>(error));
        return -1;
    }
    RegDeleteValueA(key.get(), names::kUpdaterResultValue);
    return 1;
}

namespace {

// The rollback ends before the codec service key: its settings stay.
LONG RollbackEnds(std::string_view folder, std::string_view reason, DWORD error = 0) {
    platform::ReportStep(platform::kStepFailed, "RollbackDriverInstall", folder, reason, error);
    return -1;
}

}  // namespace

LONG RollbackDriverInstall() {
    constexpr std::string_view kKeysStay = "the setup log folder cannot be listed: the codec service key stays";
    const auto program_files = SpecialFolder(nullptr, CSIDL_PROGRAM_FILES, true);
    if (!program_files) return RollbackEnds(names::kSetupLogFolder, kKeysStay);
    const auto folder = platform::JoinPath({*program_files, names::kSetupLogFolder});
    const auto pattern = folder ? platform::JoinPath({*folder, "\\*.*"}) : std::nullopt;
    // a folder reached through a link is not the setup log folder: it cannot be listed
    if (!pattern || fileutil::PassesThroughLink(*program_files, *folder))
        return RollbackEnds(folder ? *folder : *program_files, kKeysStay);
    WIN32_FIND_DATAA entry;
    platform::UniqueFind listing(FindFirstFileA(pattern->c_str(), &entry));
    if (!listing) return RollbackEnds(*folder, kKeysStay, GetLastError());
    // the first entry is the folder's own "."
    while (FindNextFileA(listing.get(), &entry)) {
        const auto name = fileutil::ListedName(entry);
        // folders cannot be deleted here, so their attributes are left alone too: ".." is the
        // parent folder, whose attributes are not the rollback's to reset
        if (!name || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || platform::Contains(*name, names::kSetupLogName))
            continue;
        if (const auto path = platform::JoinPath({*folder, "\\", *name})) fileutil::DeleteAfterMakingNormal(path->c_str());
    }
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        return RollbackEnds(*folder, "the setup log folder's listing ended early: the codec service key stays", error);
    listing.reset();
    DeleteCodecServiceKey();
    return 1;
}

SetupStatus DeleteStagingFolders() {
    SetupStatus status = kSetupSuccess;
    // fixed paths in the Windows temporary folder, where anyone may create files and folders:
    // nothing of them is trusted, from the drive down
    for (const char* folder : names::kStagingFolders) status = fileutil::DeleteTreeBelow(names::kSystemDrive, folder);
    return status;
}

}  // namespace entry

extern "C" LONG WINAPI InstallAudio(HWND owner, DWORD, DWORD) { return entry::NothingEscapes("InstallAudio", entry::Install, owner); }
