// The package's programs: started and waited for, and the running application asked to end.
#pragma once

#include "platform/win32.h"

#include <string>

namespace entry {

// Asks the running control-panel application, if any, to end itself, and waits until its
// window has handled the request (without a time limit).
void CloseRunningApp();

// Starts `command_line` (no application name, no inherited handles, the caller's environment
// and folder, a zero start-up record), waits for it without a time limit and closes its
// process and then its thread handle; false when it did not start. The exit code is not read.
bool RunProgram(const std::string& command_line, DWORD creation_flags);

// Runs the program at `path`, quoted and without arguments, when the file is there; false when
// it is not.
bool RunIfPresent(const std::string& path);

}  // namespace entry
