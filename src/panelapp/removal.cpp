#include "panelapp/removal.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <cstring>

namespace panelapp {

namespace {

constexpr const char* kShortcutFile = "HD ATarn.lnk";
constexpr const char* kPrecompiledAudioInf = "C:\\WINDOWS\\INF\\wdmaudio.pnf";
// On a machine whose Windows folder is elsewhere anyone may create "C:\WINDOWS": nothing of the
// fixed path is trusted, from the drive down.
constexpr const char* kPrecompiledAudioInfDrive = "C:";
constexpr const char* kPrecompiledAudioInfFolder = "C:\\WINDOWS\\INF";
constexpr const char* kRunKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunOnceKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Names the setup folder by its usual path rather than the special folder: the
// command runs at logon, outside this process.
constexpr const char* kUpdaterDeleteCommand =
    "c:\\windows\\system32\\cmd.exe /c del \"C:\\Program Files (x86)\\QEV\\HDASetup\\PkgStage64.exe\"";

// Deletes the application's shortcut in a special folder of all users, read-only or not.
void DeleteShortcutIn(HWND owner, int csidl) {
    const auto folder = entry::SpecialFolder(owner, csidl, false);
    if (!folder) return;
    const auto shortcut = platform::JoinPath({*folder, "\\", kShortcutFile});
    if (!shortcut) return;
    fileutil::DeleteMadeNormal(shortcut->c_str());
}

// Deletes the application folder and its root; the "QEV" folder above them stays.
void DeleteApplicationFolders(HWND owner) {
    const auto program_files = entry::SpecialFolder(owner, CSIDL_PROGRAM_FILES, false);
    if (!program_files) return;
    const auto root = platform::JoinPath({*program_files, "\\QEV\\QEVudioi"});
    const auto application = platform::JoinPath({*program_files, "\\QEV\\QEVudioi\\HDATarn"});
    if (!root || !application || !fileutil::PathExistsUnder(0, root->c_str())) return;
    fileutil::DeleteTreeBelow(*program_files, application->c_str());
    fileutil::DeleteTreeBelow(*program_files, root->c_str());
}

}  // namespace

LONG RemoveControlPanelApp(HWND owner) {
    DeleteShortcutIn(owner, CSIDL_COMMON_PROGRAMS);
    if (!fileutil::PassesThroughLink(kPrecompiledAudioInfDrive, kPrecompiledAudioInfFolder))
        DeleteFileA(kPrecompiledAudioInf);
    DeleteApplicationFolders(owner);
    DeleteShortcutIn(owner, CSIDL_COMMON_DESKTOPDIRECTORY);

    platform::UniqueHkey run;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, run.put()) != ERROR_SUCCESS) return -1;
    RegDeleteValueA(run.get(), "QEVJDS");
    RegDeleteValueA(run.get(), "HDAudTarn");
    run.reset();

    ScheduleUpdaterDelete();
    return 0;
}

LONG ScheduleUpdaterDelete() {
    platform::UniqueHkey run_once;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_ALL_ACCESS, run_once.put()) != ERROR_SUCCESS)
        return -1;
    RegSetValueExA(run_once.get(), "DelPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kUpdaterDeleteCommand),
                   static_cast<DWORD>(std::strlen(kUpdaterDeleteCommand) + 1));
    return 0;
}

}  // namespace panelapp
