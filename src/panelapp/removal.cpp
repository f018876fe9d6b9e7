#include "panelapp/removal.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "names.h"

#include <cstring>

namespace panelapp {

namespace {

// A registry step of the removal whose call failed with `error`; a missing value is nothing to report.
void ReportFailed(std::string_view step, std::string_view subject, std::string_view reason, LONG error) {
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        platform::ReportStep(platform::kStepFailed, step, subject, reason, static_cast<DWORD>(error));
}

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
        fileutil::DeleteFileChecked("DeleteFile", names::kPrecompiledAudioInf);
    DeleteApplicationFolders(owner);
    DeleteShortcutIn(owner, CSIDL_COMMON_DESKTOPDIRECTORY);

    constexpr std::string_view kStep = "RemoveControlPanelApp";
    platform::UniqueHkey run;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunKey, 0, KEY_ALL_ACCESS, run.put());
        error != ERROR_SUCCESS) {
        platform::ReportStep(platform::kStepFailed, kStep, names::kRunKey,
                             "the start-up key did not open: the start-up values stay, and the installer tool's copy "
                             "is not scheduled for deletion",
                             static_cast<DWORD>(error));
        return -1;
    }
    ReportFailed(kStep, names::kJackDetectionValue, "the start-up value was not deleted",
                 RegDeleteValueA(run.get(), names::kJackDetectionValue));
    ReportFailed(kStep, names::kApplicationValue, "the start-up value was not deleted",
                 RegDeleteValueA(run.get(), names::kApplicationValue));
    run.reset();

    ScheduleUpdaterDelete();
    return 0;
}

LONG ScheduleUpdaterDelete() {
    constexpr std::string_view kStep = "ScheduleUpdaterDelete";
    platform::UniqueHkey run_once;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunOnceKey, 0, KEY_ALL_ACCESS, run_once.put());
        error != ERROR_SUCCESS) {
        platform::ReportStep(platform::kStepFailed, kStep, names::kRunOnceKey,
                             "the run-once key did not open: the installer tool's copy stays",
                             static_cast<DWORD>(error));
        return -1;
    }
    ReportFailed(kStep, names::kUpdaterDeleteValue, "the run-once value was not written",
                 RegSetValueExA(run_once.get(), names::kUpdaterDeleteValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(names::kUpdaterDeleteCommand),
                                static_cast<DWORD>(std::strlen(names::kUpdaterDeleteCommand) + 1)));
    return 0;
}

}  // namespace panelapp
