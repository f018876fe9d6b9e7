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

// Loads the library on `m` from `module_dir` (process attach), which sets ModuleDir and PackageRoot.
inline void LoadLibraryFrom(winsim::Machine& m, const std::string& module_dir) {
    m.set_library_path(module_dir + "\\Tessel64.dll");
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
}

class MachineTest : public ::testing::Test {
protected:
    void LoadLibraryFrom(const std::string& module_dir) { testing_support::LoadLibraryFrom(m, module_dir); }
    void SetUp() override { LoadLibraryFrom(kModuleDir); }

    winsim::Machine m;
};

}  // namespace testing_support
