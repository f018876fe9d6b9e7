// Findings that a package's builder has accepted, once and visibly, as lintian's overrides are:
// a file of lines "CODE[ FILE[:LINE]]: REASON", '#' beginning a comment line. A finding that an
// override matches is reported apart, with the reason, and leaves the exit code to the others.
#pragma once

#include "analysis.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace check {

struct Override {
    std::string code;
    std::string file;   // below the package root, "\"-separated; empty for any file
    unsigned line = 0;  // 0 for any line
    std::string reason;
    unsigned at = 0;  // the override's own line in its file
};

// The overrides of the file at `path`; nullopt with `why` set when it cannot be read or a line
// is not an override ("overrides.txt:3: ...").
std::optional<std::vector<Override>> ReadOverrides(const std::filesystem::path& path, std::string& why);
std::optional<std::vector<Override>> ParseOverrides(std::string_view text, std::string_view name, std::string& why);

// Moves the findings of `result` that an override matches to `result.overridden`, and lists
// the overrides that match none in `result.unused_overrides`.
void ApplyOverrides(const std::vector<Override>& overrides, CheckResult& result);

}  // namespace check
