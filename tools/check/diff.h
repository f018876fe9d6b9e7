// What changes between two versions of a package: for each device, what the install and the
// uninstall do differently with the new package (options, results, programs started, and the
// registry values and files that they add, change or remove), in text and JSON.
#pragma once

#include "analysis.h"

#include <string>
#include <vector>

namespace check {

// One line of a call's behaviour that the two packages differ in: what the old package's call did
// (empty when it did not) and what the new package's does.
struct CallDifference {
    std::string what;  // "result", "program", "registry" or "files"
    std::string group;  // the key or folder, for registry and files
    std::string was, now;
};

struct DeviceDifference {
    std::string hardware_id, board;
    LONG codec_row = -1;
    std::vector<CallDifference> options;  // what: the option's name
    std::vector<CallDifference> install, uninstall;
    bool same() const { return options.empty() && install.empty() && uninstall.empty(); }
};

// The differences of the previews in `old_result` and `new_result`, device by device, matched by
// hardware ID (both results preview the same devices).
std::vector<DeviceDifference> ComparePreviews(const CheckResult& old_result, const CheckResult& new_result);

std::string DiffText(const std::string& old_package, const std::string& new_package,
                     const std::vector<DeviceDifference>& devices);
std::string DiffJson(const std::string& old_package, const std::string& new_package,
                     const std::vector<DeviceDifference>& devices);

}  // namespace check
