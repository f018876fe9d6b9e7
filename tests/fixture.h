// Shared by the unit tests: a fresh simulated machine per test, with the
// library "loaded" from a package folder of the test's choice.
#pragma once

#include "entry/module_context.h"

#include <winsim/machine.h>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

constexpr const char* kPackageRoot = "C:\\Package";
constexpr const char* kModuleDir = "C:\\Package\\QEVHDAud";

// Registry keys as they are stored (physical): control set 001, and the 32-bit branch where a
// 32-bit process lands. The tests state each once, here, apart from the library's names.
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
inline constexpr const char* kCategoryKey = "SYSTEM\\ControlSet001\\Control\\MediaCategories\\{AUX}";
inline constexpr const char* kRunKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// Loads the library on `m` from `module_dir` (process attach), which sets ModuleDir and PackageRoot.
inline void LoadLibraryFrom(winsim::Machine& m, const std::string& module_dir) {
    m.set_library_path(module_dir + "\\Tessel64.dll");
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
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
