// The package's paths as the check names them, below the package root without a leading
// backslash ("QEVHDAud\PkgStage64.exe"), built from the library's own names; and where the check
// places the package on the simulated machine.
#pragma once

#include "names.h"

#include <array>
#include <string>
#include <string_view>

namespace check {

// Where the package lies on the simulated machine: where the demo places it.
inline constexpr std::string_view kPackageRoot = "C:\\Setup Files\\HDAudio";
inline constexpr std::string_view kModuleDir = "C:\\Setup Files\\HDAudio\\QEVHDAud";
static_assert(kModuleDir.substr(kPackageRoot.size()) == names::kModuleFolder);

inline const std::string kModuleFolder = std::string(names::kModuleFolder).substr(1);
inline const std::string kOptionsFile = std::string(names::kOptionsFile).substr(1);
// The library's own file, whose name the install also deletes from the system folder.
inline const std::string kLibrary = kModuleFolder + names::kStaleLibraryFile;
inline const std::string kInstallerTool = kModuleFolder + "\\" + names::kInstallerTool;
inline const std::string kBusDriverTool = kModuleFolder + names::kBusDriverFolder + "\\" + names::kBusDriverTool;
inline const std::string kApplet = kModuleFolder + names::kAppletSource + "\\" + names::kAppletFile;
inline const std::string kPostInstallTool =
    kModuleFolder + names::kPresentVariant + names::kApplicationSource + "\\" + names::kPostInstallTool;

// Below a variant folder ("QEVHDAud\Present").
inline constexpr std::array<const char*, 2> kIndexFiles = {names::kCapsIndexFile, names::kVerbsIndexFile};
inline const std::string kOverlayFolder = std::string(names::kApplicationSource) + names::kOverlayFolder;

}  // namespace check
