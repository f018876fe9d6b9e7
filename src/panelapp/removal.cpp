#include "panelapp/removal.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "names.h"

#include <cstring>

namespace panelapp {

namespace {

// Deletes the application's shortcut in a special folder of all users, read-only or not.
void DeleteShortcutIn(HWND owner, int csidl) {
    const auto folder = entry::SpecialFolder(owner, csidl, false);
    if (!folder) return;
    const auto shortcut = platform::JoinPath({*folder, "\\", names::kShortcutFile});
    if (!shortcut) return;
    fileutil::DeleteAfterMakingNormal(shortcut->c_str());
}

// Deletes the application folder and its root; the "QEV" folder above them stays.
void DeleteApplicationFolders(HWND owner) {
    const auto program_files = entry::SpecialFolder(owner, CSIDL_PROGRAM_FILES, false);
    if (!program_files) return;
    const auto root = platform::JoinPath({*program_files, names::kApplicationRoot});
    const auto application = platform::JoinPath({*program_files, names::kApplicationFolder});
    if (!root || !application || !fileutil::PathExistsUnder(0, root->c_str())) return;
    fileutil::DeleteTreeBelow(*program_files, application->c_str());
    fileutil::DeleteTreeBelow(*program_files, root->c_str());
}

}  // namespace

LONG RemoveControlPanelApp(HWND owner) {
    DeleteShortcutIn(owner, CSIDL_COMMON_PROGRAMS);
    // on a machine whose Windows folder is elsewhere anyone may create "C:\\WINDOWS": nothing of
    // the fixed path is trusted, from the drive down
    if (!fileutil::PassesThroughLink(names::kSystemDrive, names::kPrecompiledAudioInfFolder))
        DeleteFileA(names::kPrecompiledAudioInf);
    DeleteApplicationFolders(owner);
    DeleteShortcutIn(owner, CSIDL_COMMON_DESKTOPDIRECTORY);

    platform::UniqueHkey run;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunKey, 0, KEY_ALL_ACCESS, run.put()) != ERROR_SUCCESS) return -1;
    RegDeleteValueA(run.get(), names::kJackDetectionValue);
    RegDeleteValueA(run.get(), names::kApplicationValue);
    run.reset();

    ScheduleUpdaterDelete();
    return 0;
}

LONG ScheduleUpdaterDelete() {
    platform::UniqueHkey run_once;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunOnceKey, 0, KEY_ALL_ACCESS, run_once.put()) != ERROR_SUCCESS)
        return -1;
    RegSetValueExA(run_once.get(), names::kUpdaterDeleteValue, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(names::kUpdaterDeleteCommand),
                   static_cast<DWORD>(std::strlen(names::kUpdaterDeleteCommand) + 1));
    return 0;
}

}  // namespace panelapp
