// The package's fixed names as the check needs them, relative to the package root, and where
// the check places the package on the simulated machine.
#pragma once

#include <array>
#include <string_view>

namespace check {

// Where the package lies on the simulated machine: where the demo places it.
inline constexpr std::string_view kPackageRoot = "C:\\Setup Files\\HDAudio";
inline constexpr std::string_view kModuleDir = "C:\\Setup Files\\HDAudio\\QEVHDAud";

// Below the package root.
inline constexpr std::string_view kModuleFolder = "QEVHDAud";
inline constexpr std::string_view kOptionsFile = "qevudio.ini";
inline constexpr std::string_view kLibrary = "QEVHDAud\\Tessel64.dll";
inline constexpr std::string_view kInstallerTool = "QEVHDAud\\PkgStage64.exe";
inline constexpr std::string_view kBusDriverTool = "QEVHDAud\\HDBusDrv\\Pelmet64.exe";
inline constexpr std::string_view kAppletFolder = "QEVHDAud\\CPLFiles\\x64";
inline constexpr std::string_view kApplet = "QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl";

// Below a variant folder ("QEVHDAud\Present").
inline constexpr std::string_view kSettingsFolder = "\\IniFiles";
inline constexpr std::array<std::string_view, 2> kIndexFiles = {"DrvCaps.ini", "IniVerbs.ini"};
inline constexpr std::string_view kMixerNamesFile = "MixNamMd.ini";
inline constexpr std::string_view kApplicationSource = "\\HDATarn";
inline constexpr std::string_view kOverlayFolder = "\\HDATarn\\HTarnIni";
inline constexpr std::string_view kApplicationProgram = "HTarn.exe";
inline constexpr std::string_view kJackDetectionProgram = "QEVJDS.exe";
inline constexpr std::string_view kPostInstallTool = "QEVHDAud\\Present\\HDATarn\\qevaudXP.exe";
inline constexpr std::string_view kSettingsFile = "HTarn.ini";

// The options of the options file, in the order the install reads them.
inline constexpr std::string_view kOptionShowApplet = "ShowIconInTheControlPanelOnNonVistaOS";
inline constexpr std::string_view kOptionInstallApplication = "InstallAudioTarnOnNonVistaOS";
inline constexpr std::string_view kOptionMergeOverlays = "ChangeHTarnToHTarnIni";
inline constexpr std::string_view kOptionStartupValues = "RunAudioTarn";
inline constexpr std::string_view kOptionMixerNames = "ModifyStdMixerName";
inline constexpr std::array<std::string_view, 10> kOptions = {
    kOptionShowApplet,    kOptionInstallApplication, kOptionMergeOverlays, "AudioTarnOnStartMenu",
    "CPLOnDesktop",       kOptionStartupValues,      kOptionMixerNames,    "SetStdMixerByApp",
    "SetSpeakerConfigByApp", "RecordingQuality",
};

}  // namespace check
