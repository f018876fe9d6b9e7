// tessel64-check's command line: what it asks for, the report it writes and the exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace check {

// The exit codes.
inline constexpr int kExitClean = 0;       // no finding at the --fail-on level or above
inline constexpr int kExitFindings = 1;    // findings at that level
inline constexpr int kExitUnreadable = 2;  // the package cannot be read, or the command line is wrong

// Runs the command with `args` (without the program's name): the report on `out`, messages on
// `err`; the exit code.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace check
