// Shell shortcuts that start a program.
#pragma once

#include "platform/setup_status.h"

namespace fileutil {

constexpr SetupStatus kLinkNotCreated = 0xE607F020;   // the shell-link object cannot be created
constexpr SetupStatus kLinkNoPersist = 0xE607F021;    // the object gives no IPersistFile
constexpr SetupStatus kLinkNotFilledIn = 0xE607F022;  // the target, working folder or description was refused
constexpr SetupStatus kLinkNotSaved = 0xE607F023;     // the shortcut file was not saved

// Saves `shortcut_folder`\`shortcut_name`.lnk (the folder below the special
// folder `csidl` unless it is 0, created when missing), which starts
// `target_folder`\`program` in `target_folder` and carries the shortcut name as
// its description. A later failure replaces an earlier one; a success clears none.
SetupStatus CreateShortcut(int csidl, LPCSTR shortcut_folder, LPCSTR target_folder, LPCSTR program,
                           LPCSTR shortcut_name);

}  // namespace fileutil
