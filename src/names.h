// The fixed names of the package and of Windows that the library reads, writes and removes:
// keys, value names, folders, files and programs, each written once, so that the install and
// the uninstall name the same things. Paths that begin with "\" are joined to a folder as they
// stand; registry paths lie below HKEY_LOCAL_MACHINE unless their group says otherwise.
#pragma once

#include "platform/win32.h"

#include <cstddef>

namespace names {

// A name joined from two at compile time, so that a key below another is spelled from it.
template <std::size_t HeadSize, std::size_t TailSize>
struct JoinedName {
    char text[HeadSize + TailSize - 1];
};

template <std::size_t HeadSize, std::size_t TailSize>
constexpr JoinedName<HeadSize, TailSize> JoinName(const char (&head)[HeadSize], const char (&tail)[TailSize]) {
    JoinedName<HeadSize, TailSize> joined{};
    for (std::size_t i = 0; i + 1 < HeadSize; ++i) joined.text[i] = head[i];
    for (std::size_t i = 0; i < TailSize; ++i) joined.text[HeadSize - 1 + i] = tail[i];
    return joined;
}

// ---- The codec driver's service key ----
inline constexpr char kCodecServiceKeyText[] = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default";
inline constexpr const char* kCodecServiceKey = kCodecServiceKeyText;
inline constexpr auto kDriverCapsKeyText = JoinName(kCodecServiceKeyText, "\\DriverCaps");
inline constexpr const char* kDriverCapsKey = kDriverCapsKeyText.text;
inline constexpr auto kInitVerbsKeyText = JoinName(kCodecServiceKeyText, "\\InitVerbs");
inline constexpr const char* kInitVerbsKey = kInitVerbsKeyText.text;
// The installer tool's result, a value whose name contains this text (0: the driver install failed).
inline constexpr const char* kUpdaterResultValue = "UpDrvErr";
// Where the control-panel applet finds the application.
inline constexpr const char* kApplicationFolderValue = "Sys32CPLFile";

// ---- The driver's entry in the Windows uninstall list (the installer tool writes it) ----
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEV High Definition Audio Driver";

// ---- Start-up entries, in the 32-bit branch ----
inline constexpr const char* kRunKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* kJackDetectionValue = "QEVJDS";
inline constexpr const char* kApplicationValue = "HDAudTarn";
inline constexpr const char* kUpdaterDeleteValue = "DelPath";
// Names the setup folder by its usual path rather than the special folder: the command runs at
// logon, outside this process.
inline constexpr const char* kUpdaterDeleteCommand =
    "c:\\windows\\system32\\cmd.exe /c del \"C:\\Program Files (x86)\\QEV\\HDASetup\\PkgStage64.exe\"";

// ---- The application's folders below Program Files ----
inline constexpr const char* kSetupFolder = "\\QEV\\HDASetup";             // the installer tool's copy
inline constexpr const char* kSetupLogFolder = "\\QEV\\Setup";             // the installer tool's logs
inline constexpr const char* kApplicationRoot = "\\QEV\\QEVudioi";
inline constexpr const char* kApplicationFolder = "\\QEV\\QEVudioi\\HDATarn";  // whatever package subfolder it comes from
inline constexpr const char* kSetupLogName = "QEVSETUP.LOG";               // kept by the rollback
inline constexpr const char* kSettingsFile = "\\HTarn.ini";
// The shortcuts in the Start-menu and desktop folders of all users; the name is their description too.
inline constexpr const char* kShortcutName = "HD ATarn";
inline constexpr const char* kShortcutFile = "HD ATarn.lnk";

// ---- The system folder's files (the 64-bit folder: the sequences turn redirection off) ----
inline constexpr const char* kAppletFile = "qevhdcpl.cpl";
inline constexpr const char* kCodecDriverFile = "\\Drivers\\qevhduaa.sys";
inline constexpr const char* kStaleLibraryFile = "\\Tessel64.dll";
inline constexpr const char* kBusDriverFile = "\\drivers\\hdaudbus.sys";
// The bus driver that the package's tool updates.
inline constexpr const char* kOldBusDriverVersion = "5.10.1.5012";

// ---- Fixed paths of the system drive, used as written whatever the Windows folder is ----
inline constexpr const char* kSystemDrive = "C:";
inline constexpr const char* kStagingFolders[] = {
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\HDBusDrv",
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\Legacy",
    "C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\Present",
};
inline constexpr const char* kPrecompiledAudioInfFolder = "C:\\WINDOWS\\INF";
inline constexpr const char* kPrecompiledAudioInf = "C:\\WINDOWS\\INF\\wdmaudio.pnf";

// ---- The package, around the library's folder ----
inline constexpr const char* kOptionsFile = "\\qevudio.ini";       // in the package root
inline constexpr const char* kModuleFolder = "\\QEVHDAud";         // the library's folder, in the package root
inline constexpr const char* kAppletSource = "\\CPLFiles\\x64";    // below the library's folder
inline constexpr const char* kBusDriverFolder = "\\HDBusDrv";      // likewise
inline constexpr const char* kLegacyVariant = "\\Legacy";          // likewise; the legacy codec model's files
inline constexpr const char* kPresentVariant = "\\Present";       // likewise; the final program's variant
inline constexpr const char* kSettingsFolder = "\\IniFiles";       // below a variant folder
inline constexpr const char* kApplicationSource = "\\HDATarn";     // below a variant folder
inline constexpr const char* kOverlayFolder = "\\HTarnIni";        // below the application source
inline constexpr const char* kCapsIndexFile = "DrvCaps.ini";
inline constexpr const char* kVerbsIndexFile = "IniVerbs.ini";
inline constexpr const char* kMixerNamesFile = "MixNamMd.ini";

// ---- The package's programs ----
inline constexpr const char* kInstallerTool = "PkgStage64.exe";
inline constexpr const char* kBusDriverTool = "Pelmet64.exe";
inline constexpr const char* kPostInstallTool = "qevaudXP.exe";
inline constexpr const char* kApplicationProgram = "HTarn.exe";
inline constexpr const char* kJackDetectionProgram = "QEVJDS.exe";
// The running application's window, and its own command to end itself.
inline constexpr const char* kApplicationWindowTitle = "QEV HD Audio Tarn";
inline constexpr WPARAM kApplicationCloseCommand = 0x8003;

// ---- The library's one message ----
inline constexpr const char* kNoDeviceMessage = "We can't find HD audio device";

// ---- The setup options, in the options file's section for the board ----
// The sections' names: this, followed by the board's subsystem ID, by its vendor's, or by nothing.
inline constexpr const char* kOptionsSectionPrefix = "Install";
inline constexpr const char* kOptionShowApplet = "ShowIconInTheControlPanelOnNonVistaOS";
inline constexpr const char* kOptionInstallApplication = "InstallAudioTarnOnNonVistaOS";
inline constexpr const char* kOptionMergeOverlays = "ChangeHTarnToHTarnIni";
inline constexpr const char* kOptionStartMenuShortcut = "AudioTarnOnStartMenu";
inline constexpr const char* kOptionDesktopShortcut = "CPLOnDesktop";
inline constexpr const char* kOptionStartupValues = "RunAudioTarn";
inline constexpr const char* kOptionMixerNames = "ModifyStdMixerName";
inline constexpr const char* kOptionStdMixerByApp = "SetStdMixerByApp";
inline constexpr const char* kOptionSpeakerConfigByApp = "SetSpeakerConfigByApp";
inline constexpr const char* kOptionRecordingQuality = "RecordingQuality";
// Every option, in the order the install reads them (the recording quality last, after the
// application's deployment): the check previews and the fuzzing read exactly these, and a test
// holds the install to them.
inline constexpr const char* kSetupOptions[] = {
    kOptionShowApplet,        kOptionInstallApplication, kOptionMergeOverlays,
    kOptionStartMenuShortcut, kOptionDesktopShortcut,    kOptionStartupValues,
    kOptionMixerNames,        kOptionStdMixerByApp,      kOptionSpeakerConfigByApp,
    kOptionRecordingQuality,
};

// ---- Windows' audio settings ----
inline constexpr const char* kAudioServiceKey = "System\\CurrentControlSet\\Services\\AudioSrv";
inline constexpr const char* kStartValue = "Start";
inline constexpr char kDirectSoundKeyText[] = "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\DirectSound";
inline constexpr const char* kDirectSoundKey = kDirectSoundKeyText;
inline constexpr const char* kMixerDefaultsSubkey = "Mixer Defaults";
inline constexpr char kDevicePresenceSubkeyText[] = "Device Presence";
inline constexpr const char* kDevicePresenceSubkey = kDevicePresenceSubkeyText;
inline constexpr auto kDirectSoundKeyAndSeparator = JoinName(kDirectSoundKeyText, "\\");
inline constexpr auto kDevicePresenceKeyText = JoinName(kDirectSoundKeyAndSeparator.text, kDevicePresenceSubkeyText);
inline constexpr const char* kDevicePresenceKey = kDevicePresenceKeyText.text;
inline constexpr const char* kAccelerationValue = "Acceleration";
inline constexpr const char* kWdmValue = "WDM";
inline constexpr const char* kEmulatedValue = "Emulated";
inline constexpr const char* kVxdValue = "VxD";
// Below HKEY_CURRENT_USER: the notification area's icons, and the recording formats with their default.
inline constexpr const char* kSysTrayKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\SysTray";
inline constexpr const char* kSysTrayServicesValue = "Services";
inline constexpr const char* kWaveFormatsKey = "Software\\Microsoft\\Multimedia\\Audio\\WaveFormats";
inline constexpr const char* kDefaultFormatValue = "DefaultFormat";
// The system's tray program, in the system folder.
inline constexpr const char* kTrayProgram = "\\systray.exe";
// The display names of the mixer lines: "Name" of each category below every control set.
inline constexpr const char* kSystemKey = "SYSTEM";
inline constexpr const char* kControlSetMark = "ControlSet";
inline constexpr const char* kMediaCategories = "\\Control\\MediaCategories";
inline constexpr const char* kCategoryNameValue = "Name";
// The media class's per-device settings, below an instance number ("%04d").
inline constexpr const char* kMediaClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\";
inline constexpr const char* kMediaClassSettings = "\\GlobalSettings";
inline constexpr const char* kSensPresentValue = "SensPresent";

// ---- The OEM INF cleanup: the INF folders below the Windows folder, the device's keys ----
inline constexpr const char* kInfFolders[] = {"\\inf", "\\inf\\other", "\\inf\\internet"};
inline constexpr const char* kInfFolder = "\\INF\\";
inline constexpr const char* kInfFolderPath = "\\INF";  // the same without its closing backslash
inline constexpr const char* kOemInfPattern = "oem*.inf";
inline constexpr const char* kEnumRoot = "SYSTEM\\CurrentControlSet\\Enum\\";
inline constexpr const char* kClassRoot = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
inline constexpr const char* kDriverValue = "Driver";
inline constexpr const char* kInfPathValue = "InfPath";

}  // namespace names
