#include "entry/install.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/recording_format.h"
#include "audioconfig/windows_audio.h"
#include "device/codec_table.h"
#include "entry/codec_keys.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "panelapp/deployment.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "tessel64.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace entry {

char VersionText[MAX_PATH] = {};

namespace {

constexpr const char* kMediaClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\";
constexpr int kMediaInstances = 597;
constexpr const char* kOldBusDriverVersion = "5.10.1.5012";
// Fixed paths in the Windows temporary folder, where anyone may create files and folders: nothing
// of them is trusted, from the drive down.
constexpr const char* kStagingDrive = "C:";
constexpr const char* kStagingFolders[] = {
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\HDBusDrv",
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\Legacy",
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\Present",
};

// Windows keeps per-device "SensPresent" settings below the media class; an old one would
// outlive the driver it belongs to. Instances are visited up to the first missing one.
void ClearMediaClassSettings() {
    for (int instance = 0; instance < kMediaInstances; ++instance) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s%04d", kMediaClassKey, instance);
        {
            platform::UniqueHkey key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
                return;
        }
        std::strncat(path, "\\GlobalSettings", sizeof path - std::strlen(path) - 1);
        platform::UniqueHkey settings;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, settings.put()) ==
            ERROR_SUCCESS)
            RegDeleteValueA(settings.get(), "SensPresent");
    }
}

// Steps 1 to 6: with redirection off, clears what an earlier install left; gives the bus driver's path.
std::optional<std::string> ClearStaleInstall(HWND owner) {
    platform::ScopedRedirectionOff redirection_off;
    DeleteCodecServiceKey();
    DeleteUninstallKey();
    ClearMediaClassSettings();
    auto system = SpecialFolder(owner, CSIDL_SYSTEM, false);
    if (!system) return std::nullopt;
    // redirection being off, this is the 64-bit system folder's copy
    const auto stale_library = platform::JoinPath({*system, "\\Tessel64.dll"});
    if (stale_library && PathFileExistsA(stale_library->c_str())) fileutil::DeleteMadeNormal(stale_library->c_str());
    return platform::JoinPath({*system, "\\drivers\\hdaudbus.sys"});
}

// The known old bus driver is replaced by the package's tool.
void UpdateOldBusDriver(const std::string& bus_driver) {
    GetFileVersionText(bus_driver.c_str());
    VersionText[11] = '\0';
    if (std::strcmp(VersionText, kOldBusDriverVersion) != 0) return;
    if (auto tool = PackagePath(ModuleDir, {"\\HDBusDrv", "\\Pelmet64.exe"})) RunIfPresent(*tool);
}

LONG CompleteInstall(HWND owner, const std::string& subsys_id) {
    ClearUpdaterError();
    panelapp::DeployControlPanelApp(owner, "\\HDATarn", subsys_id.c_str());
    audioconfig::SetRecordingDefault(subsys_id.c_str());
    audioconfig::EnableVolumeTrayIcon();
    audioconfig::WriteDirectSoundDefaults();
    audioconfig::SetDirectSoundEmulated();
    DeleteStagingFolders();
    // the post-install tool comes from the current generation's folder whatever the codec
    if (auto final_program = PackagePath(ModuleDir, {"\\Present\\HDATarn\\qevaudXP.exe"}))
        RunIfPresent(*final_program);
    return 0;
}

LONG Install(HWND owner) {
    const auto bus_driver = ClearStaleInstall(owner);
    if (bus_driver) UpdateOldBusDriver(*bus_driver);
    audioconfig::SetAudioServiceAutoStart();
    CloseRunningApp();
    WaitMs(3000);

    char id[MAX_PATH];
    if (!FindCodecDevice(id)) return -2;
    device::SelectedCodec = device::SelectCodec(id);
    const std::string subsys_id = device::FormSubsysId(id);
    if (const auto variant = device::VariantDir()) {
        if (const auto settings = platform::JoinPath({*variant, "\\IniFiles"})) {
            audioconfig::ImportCodecIni(id, settings->c_str(), "DrvCaps.ini", kDriverCapsKey);
            audioconfig::ImportCodecIni(id, settings->c_str(), "IniVerbs.ini", kInitVerbsKey);
        }
    }

    const auto tool = PackagePath(PackageRoot, {"\\QEVHDAud\\PkgStage64.exe"});
    if (!tool || !RunProgram("\"" + *tool + "\" 1", CREATE_NO_WINDOW)) return -1;
    if (UpdaterSucceeded() == 0) {
        RollbackDriverInstall();
        return -1;
    }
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

LONG UpdaterSucceeded() {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCodecServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return -1;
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
        if (!platform::Contains(found, "UpDrvErr")) continue;
        DWORD data = 0, size = sizeof data;
        if (RegQueryValueExA(key.get(), found.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS)
            return -1;
        result = data;  // a later match replaces an earlier one
    }
    // no result value at all is not a reported failure: the install goes on
    if (!result) return -1;
    return static_cast<LONG>(*result & 0xFF);
}

LONG ClearUpdaterError() {
    platform::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCodecServiceKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return -1;
    RegDeleteValueA(key.get(), "UpDrvErr");
    return 1;
}

LONG RollbackDriverInstall() {
    const auto program_files = SpecialFolder(nullptr, CSIDL_PROGRAM_FILES, true);
    if (!program_files) return -1;
    const auto folder = platform::JoinPath({*program_files, "\\QEV\\Setup"});
    const auto pattern = folder ? platform::JoinPath({*folder, "\\*.*"}) : std::nullopt;
    // a folder reached through a link is not the setup log folder: it cannot be listed
    if (!pattern || fileutil::PassesThroughLink(*program_files, *folder)) return -1;
    WIN32_FIND_DATAA entry;
    platform::UniqueFind listing(FindFirstFileA(pattern->c_str(), &entry));
    if (!listing) return -1;
    // the first entry is the folder's own "."
    while (FindNextFileA(listing.get(), &entry)) {
        const auto name = fileutil::ListedName(entry);
        // folders cannot be deleted here, so their attributes are left alone too: ".." is the
        // parent folder, whose attributes are not the rollback's to reset
        if (!name || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || platform::Contains(*name, "QEVSETUP.LOG"))
            continue;
        if (const auto path = platform::JoinPath({*folder, "\\", *name})) fileutil::DeleteMadeNormal(path->c_str());
    }
    if (GetLastError() != ERROR_NO_MORE_FILES) return -1;
    listing.reset();
    DeleteCodecServiceKey();
    return 1;
}

SetupStatus DeleteStagingFolders() {
    SetupStatus status = kSetupSuccess;
    for (const char* folder : kStagingFolders) status = fileutil::DeleteTreeBelow(kStagingDrive, folder);
    return status;
}

}  // namespace entry

extern "C" LONG WINAPI InstallAudio(HWND owner, DWORD, DWORD) {
    // nothing may escape into the setup program
    try {
        return entry::Install(owner);
    } catch (...) {
        return -1;
    }
}
