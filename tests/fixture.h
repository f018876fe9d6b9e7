// Shared by the unit tests: a fresh simulated machine per test, with the
// library "loaded" from a package folder of the test's choice, and the keys,
// files and folders of the machine that the tests look at, each named once.
#pragma once

#include "entry/module_context.h"

#include <winsim/machine.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

constexpr const char* kPackageRoot = "C:\\Package";
constexpr const char* kModuleDir = "C:\\Package\\QEVHDAud";

// Registry keys as they are stored (physical): control set 001, and the 32-bit branch where a
// 32-bit process lands. The tests state each once, here, apart from the library's names, so
// that a wrong name in names.h shows; where a test means the library's own spelling (a key it
// hands the library, the subject of a call it makes), it takes names.h's.
inline constexpr const char* kServiceKey = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default";
inline constexpr const char* kDriverCapsKey = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default\\DriverCaps";
inline constexpr const char* kInitVerbsKey = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default\\InitVerbs";
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEV High Definition Audio Driver";
inline constexpr const char* kMediaClassKey =
    "SYSTEM\\ControlSet001\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";
inline constexpr const char* kEnumKey =
    "SYSTEM\\ControlSet001\\Enum\\HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
inline constexpr const char* kAudioSrvKey = "SYSTEM\\ControlSet001\\Services\\AudioSrv";
inline constexpr const char* kDirectSoundKey = "SYSTEM\\ControlSet001\\Control\\MediaResources\\DirectSound";
inline constexpr const char* kCategoriesKey = "SYSTEM\\ControlSet001\\Control\\MediaCategories";
inline constexpr const char* kCategoryKey = "SYSTEM\\ControlSet001\\Control\\MediaCategories\\{AUX}";
inline constexpr const char* kRunKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Below HKEY_CURRENT_USER.
inline constexpr const char* kSysTrayKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\SysTray";
inline constexpr const char* kAudioKey = "Software\\Microsoft\\Multimedia\\Audio";
inline constexpr const char* kWaveFormatsKey = "Software\\Microsoft\\Multimedia\\Audio\\WaveFormats";

// A key as the journal names it: its root, then its path after the registry view.
inline std::string Hklm(std::string_view key) { return "HKLM\\" + std::string(key); }
inline std::string Hkcu(std::string_view key) { return "HKCU\\" + std::string(key); }
// The keys that the library reaches through CurrentControlSet, as the journal names them: by the link.
inline constexpr const char* kServiceKeySeen = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default";
inline constexpr const char* kMediaClassKeySeen =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";
inline constexpr const char* kAudioSrvKeySeen = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\AudioSrv";
inline constexpr const char* kDirectSoundKeySeen =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaResources\\DirectSound";
inline constexpr const char* kCategoriesKeySeen = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories";

// Files and folders of the machine, physical: the 64-bit system folder is System32.
inline constexpr const char* kBusDriver = "C:\\Windows\\System32\\drivers\\hdaudbus.sys";
inline constexpr const char* kBusDriver32 = "C:\\Windows\\SysWOW64\\drivers\\hdaudbus.sys";
inline constexpr const char* kStaleLibrary = "C:\\Windows\\System32\\Tessel64.dll";
inline constexpr const char* kStaleLibrary32 = "C:\\Windows\\SysWOW64\\Tessel64.dll";
inline constexpr const char* kCodecDriver = "C:\\Windows\\System32\\drivers\\qevhduaa.sys";
inline constexpr const char* kCodecDriver32 = "C:\\Windows\\SysWOW64\\drivers\\qevhduaa.sys";
inline constexpr const char* kApplet = "C:\\Windows\\System32\\qevhdcpl.cpl";
inline constexpr const char* kApplet32 = "C:\\Windows\\SysWOW64\\qevhdcpl.cpl";
inline constexpr const char* kSetupLogFolder = "C:\\Program Files (x86)\\QEV\\Setup";
inline constexpr const char* kInstalledToolFolder = "C:\\Program Files (x86)\\QEV\\HDASetup";
inline constexpr const char* kInstalledTool = "C:\\Program Files (x86)\\QEV\\HDASetup\\PkgStage64.exe";
inline constexpr const char* kAppRoot = "C:\\Program Files (x86)\\QEV\\QEVudioi";
inline constexpr const char* kAppFolder = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn";
inline constexpr const char* kProgramsShortcut =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\HD ATarn.lnk";
inline constexpr const char* kDesktopShortcut = "C:\\Users\\Public\\Desktop\\HD ATarn.lnk";
inline constexpr const char* kPrecompiledInf = "C:\\Windows\\INF\\wdmaudio.pnf";
inline constexpr const char* kStagingRoot = "C:\\Windows\\Temp\\HD Audio\\QEVHDAud";
inline constexpr const char* kStagingFolders[] = {
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\HDBusDrv",
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Legacy",
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Present",
};

// Loads the library on `m` from `module_dir` (process attach), which sets ModuleDir and PackageRoot.
inline void LoadLibraryFrom(winsim::Machine& m, const std::string& module_dir) {
    m.set_library_path(module_dir + "\\Tessel64.dll");
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
}

// Process attach on `m` of a library whose own path cannot be had, with what an earlier load
// left forgotten first.
inline void LoadLibraryWithoutItsPath(winsim::Machine& m) {
    entry::ResetProcessState();
    m.fail({"GetModuleFileNameA", ERROR_INSUFFICIENT_BUFFER, 0, ""});
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
    m.clear_faults();
}

// The subjects of the calls of `function`, in order.
inline std::vector<std::string> Subjects(const winsim::Machine& m, std::string_view function) {
    std::vector<std::string> out;
    for (const auto& call : m.calls_of(function)) out.push_back(call.subject);
    return out;
}

// Every return of the library leaves redirection on and nothing held.
inline void ExpectCleanReturn(const winsim::Machine& m) {
    EXPECT_TRUE(m.redirection_enabled());
    EXPECT_TRUE(m.open_resources().empty()) << ::testing::PrintToString(m.open_resources());
}

class MachineTest : public ::testing::Test {
protected:
    void LoadLibraryFrom(const std::string& module_dir) { testing_support::LoadLibraryFrom(m, module_dir); }
    void SetUp() override {
        entry::ResetProcessState();
        LoadLibraryFrom(kModuleDir);
    }

    winsim::Machine m;
};

}  // namespace testing_support
