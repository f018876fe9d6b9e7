// The package's programs: started and waited for, and the running application asked to end.
#pragma once

#include "platform/win32.h"

#include <string>
#include <string_view>

namespace entry {

// Asks the running control-panel application, if any, to end itself, and waits until its
// window has handled the request (without a time limit).
void CloseRunningApp();

// Starts `command_line` (no application name, no inherited handles, the caller's environment
// and folder, a zero start-up record), waits for it without a time limit and closes its
// process and then its thread handle; false when it did not start. The exit code is not read.
bool RunProgram(const std::string& command_line, DWORD creation_flags);

// The command line that starts `program`, in double quotes (the paths hold spaces), with
// `argument` after a space when there is one.
std::string CommandLine(std::string_view program, std::string_view argument = {});

// Runs the program at `path`, quoted and without arguments, when the file is there; false when
// it is not.
bool RunIfPresent(const std::string& path);

}  // namespace entry
