// The check of a package: what its layout needs and lacks, what cannot be read or used as it
// stands, and what can never be reached, found by reading the package on a simulated machine with
// the library's own readers and by installing it there for every board the package names; and the
// previews of the install and uninstall.
#pragma once

#include "finding.h"
#include "package_reader.h"
#include "preview.h"

#include <string>
#include <vector>

namespace check {

// Settings files (the application's HTarn.ini and its overlays) are merged key by key through
// the profile writer, which rewrites the whole file for each key: one larger than this makes an
// install take minutes, and the preview leaves it out.
inline constexpr std::uint64_t kSettingsFileLimit = 64 * 1024;

struct CheckSettings {
    bool data_only = false;                 // the package's data without the build's programs
    bool preview = true;                    // the previews are wanted
    std::vector<std::string> hardware_ids;  // the devices to preview; empty: every board the package names
};

// A finding that an override of the builder's accepts (overrides.h).
struct OverriddenFinding {
    Finding finding;
    std::string reason;  // the override's
    unsigned at = 0;     // the override's line in its file
};

struct CheckResult {
    std::vector<Finding> findings;  // sorted by file, line and code
    std::vector<BoardPreview> previews;
    std::vector<OverriddenFinding> overridden;
    std::vector<unsigned> unused_overrides;  // the lines of the overrides that match no finding
    std::vector<std::string> default_devices;  // the hardware IDs that the previews are of without --hardware-id
};

// The check of a package that holds its library's folder (kModuleFolder).
CheckResult CheckPackage(const Package& package, const CheckSettings& settings);

}  // namespace check
