#include "panelapp/deployment.h"

#include "audioconfig/mixer_names.h"
#include "device/codec_table.h"
#include "device/hardware_id.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "fileutil/shortcut.h"
#include "fileutil/tree_copy.h"
#include "panelapp/settings_merge.h"
#include "panelapp/setup_options.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "names.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace panelapp {

namespace {

const char* const kAppletList[] = {names::kAppletFile, nullptr};
const char* const kApplicationList[] = {
    names::kApplicationProgram, "HTarn.ico", "St.wav", "*.bmp", "*.ini", "*.lib", names::kJackDetectionProgram, nullptr};
const char* const kMixerList[] = {names::kMixerNamesFile, nullptr};
const char* const kInstallerToolList[] = {names::kInstallerTool, nullptr};

constexpr std::string_view kStep = "DeployControlPanelApp";

// A key that the deployment needs did not open: it ends with -1, and the steps after it do not run.
bool EndsTheDeployment(std::string_view key, std::string_view reason, LONG error) {
    platform::ReportStep(platform::kStepFailed, kStep, key, reason, static_cast<DWORD>(error));
    return false;
}

// The application's folders below Program Files; the application folder keeps
// its fixed name whatever subfolder of the package the files come from.
struct Folders {
    std::string program_files;
    std::string setup;
    std::string root;
    std::string application;
};

std::optional<Folders> ApplicationFolders(HWND owner) {
    const auto program_files = entry::SpecialFolder(owner, CSIDL_PROGRAM_FILES, true);
    if (!program_files) return std::nullopt;
    auto setup = platform::JoinPath({*program_files, names::kSetupFolder});
    auto root = platform::JoinPath({*program_files, names::kApplicationRoot});
    auto application = platform::JoinPath({*program_files, names::kApplicationFolder});
    if (!setup || !root || !application) return std::nullopt;
    return Folders{*program_files, std::move(*setup), std::move(*root), std::move(*application)};
}

bool OptionIsOne(LPCSTR option, LPCSTR subsys_id) { return ReadSetupOption(option, subsys_id) == 1; }

// A REG_SZ value, stored with its terminating zero; the result is not examined.
void SetString(HKEY key, LPCSTR name, const std::string& data) {
    if (const LONG error = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                          static_cast<DWORD>(data.size() + 1));
        error != ERROR_SUCCESS)
        platform::ReportStep(platform::kStepFailed, kStep, name, "the value was not written",
                             static_cast<DWORD>(error));
}

// The applet goes into the real system folder, so redirection is off for the
// copy and the service value, and on again however the step ends. False when
// the codec service key does not open.
bool InstallApplet(HWND owner, const Folders& folders) {
    const platform::ScopedRedirectionOff redirection_off;
    const auto system = entry::SpecialFolder(owner, CSIDL_SYSTEM, true);
    const auto source = entry::PackagePath(entry::ModuleDir, {names::kAppletSource});
    if (system && source)
        fileutil::CopyTree(0, system->c_str(), source->c_str(), kAppletList, fileutil::kCopyExactNames);
    platform::UniqueHkey service;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kCodecServiceKey, 0, KEY_ALL_ACCESS, service.put());
        error != ERROR_SUCCESS)
        return EndsTheDeployment(names::kCodecServiceKey,
                                 "the codec service key did not open after the applet's copy: "
                                 "the deployment ends here",
                                 error);
    SetString(service.get(), names::kApplicationFolderValue, folders.application);
    return true;
}

// Merges the first overlay file whose whole source path contains `text`.
void MergeFirstOverlay(const std::string& application_source, const std::string& settings_file, std::string_view text) {
    const auto pattern = platform::JoinPath({application_source, names::kOverlayFolder, "\\*.ini"});
    if (!pattern) return;
    WIN32_FIND_DATAA entry{};
    const platform::UniqueFind listing(FindFirstFileA(pattern->c_str(), &entry));
    if (!listing) return;
    do {
        const auto name = fileutil::ListedName(entry);
        const auto source =
            name ? platform::JoinPath({application_source, names::kOverlayFolder, "\\", *name}) : std::nullopt;
        if (source && platform::Contains(*source, text)) {
            // the application copy may have left a read-only settings file
            fileutil::MakeNormalIfReadOnly(settings_file.c_str());
            MergeIniFile(settings_file.c_str(), source->c_str());
            return;
        }
    } while (FindNextFileA(listing.get(), &entry));
}

// The vendor-wide overlay first, then the board's own, so that its keys are written last.
void MergeOverlays(const std::string& application_source, const Folders& folders, std::string_view subsys_id) {
    const auto settings_file = platform::JoinPath({folders.application, names::kSettingsFile});
    if (!settings_file) return;
    MergeFirstOverlay(application_source, *settings_file, device::VendorWideOverlay(subsys_id));
    MergeFirstOverlay(application_source, *settings_file, subsys_id);
}

void MakeShortcut(HWND owner, int csidl, const Folders& folders) {
    const auto folder = entry::SpecialFolder(owner, csidl, true);
    if (!folder) return;
    const SetupStatus status = fileutil::CreateShortcut(0, folder->c_str(), folders.application.c_str(),
                                                        names::kApplicationProgram, names::kShortcutName);
    if (status != kSetupSuccess) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "the shortcut was not made whole (status 0x%08lX)",
                      static_cast<unsigned long>(status));
        platform::ReportStep(platform::kStepFailed, "CreateShortcut", *folder, reason);
    }
}

// False when the start-up key does not open. Nothing is written when the application folder is
// reached through a link: the values would start whatever program lies at the link's end.
bool WriteStartupValues(const Folders& folders, bool through_link) {
    platform::UniqueHkey run;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunKey, 0, KEY_ALL_ACCESS, run.put());
        error != ERROR_SUCCESS)
        return EndsTheDeployment(names::kRunKey, "the start-up key did not open: the deployment ends here", error);
    if (through_link) return true;
    // quoted: the Program Files path holds spaces
    SetString(run.get(), names::kJackDetectionValue,
              platform::CommandLine(folders.application + "\\" + names::kJackDetectionProgram));
    SetString(run.get(), names::kApplicationValue,
              platform::CommandLine(folders.application + "\\" + names::kApplicationProgram, "1"));
    return true;
}

void ApplyMixerStep(const std::optional<std::string>& variant_dir, const Folders& folders, bool through_link) {
    if (!variant_dir) return;
    const auto mixer_source = platform::JoinPath({*variant_dir, names::kSettingsFolder});
    if (!mixer_source) return;
    if (!through_link)
        fileutil::CopyTree(0, folders.application.c_str(), mixer_source->c_str(), kMixerList,
                           fileutil::kCopyExactNames);
    audioconfig::ApplyMixerNames(mixer_source->c_str());
}

// Steps 3 to 12, from the applet to the start-up key check: 0, or -1 when a key does not open.
LONG DeployApplication(HWND owner, const Folders& folders, LPCSTR app_subfolder, LPCSTR subsys_id) {
    if (OptionIsOne(names::kOptionShowApplet, subsys_id) &&
        OptionIsOne(names::kOptionInstallApplication, subsys_id) && !InstallApplet(owner, folders))
        return -1;
    if (!OptionIsOne(names::kOptionInstallApplication, subsys_id)) return 0;

    if (fileutil::PathExistsUnder(0, folders.root.c_str()))
        fileutil::DeleteTreeBelow(folders.program_files, folders.root.c_str());
    // A link where the application folder goes that survived the deletion leads somewhere else:
    // nothing is copied or merged into it, and no shortcut or start-up value is made to start
    // a program from it.
    const bool through_link = fileutil::PassesThroughLink(folders.program_files, folders.application);
    if (through_link)
        platform::ReportStep(platform::kStepFailed, kStep, folders.application,
                             "a link on the application folder's path: nothing is copied or merged into it, and no "
                             "shortcut or start-up value is made");

    // without a selected codec there is no variant folder to copy or merge from
    const auto variant_dir = device::VariantDir();
    const auto application_source =
        variant_dir ? platform::JoinPath({*variant_dir, app_subfolder}) : std::optional<std::string>();
    if (application_source && !through_link)
        fileutil::CopyTree(0, folders.application.c_str(), application_source->c_str(), kApplicationList,
                           fileutil::kCopyPatterns);

    if (OptionIsOne(names::kOptionMergeOverlays, subsys_id) && application_source && !through_link)
        MergeOverlays(*application_source, folders, subsys_id);
    if (OptionIsOne(names::kOptionStartMenuShortcut, subsys_id) && !through_link)
        MakeShortcut(owner, CSIDL_COMMON_PROGRAMS, folders);
    if (OptionIsOne(names::kOptionDesktopShortcut, subsys_id) && !through_link)
        MakeShortcut(owner, CSIDL_COMMON_DESKTOPDIRECTORY, folders);
    if (OptionIsOne(names::kOptionStartupValues, subsys_id) && !WriteStartupValues(folders, through_link)) return -1;
    if (OptionIsOne(names::kOptionMixerNames, subsys_id)) ApplyMixerStep(variant_dir, folders, through_link);

    // the start-up key check only opens the key: it fails without administrator rights
    const LONG std_mixer = ReadSetupOption(names::kOptionStdMixerByApp, subsys_id);
    const LONG speaker_config = ReadSetupOption(names::kOptionSpeakerConfigByApp, subsys_id);
    if (std_mixer > 0 || speaker_config != 0) {
        platform::UniqueHkey run;
        if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kRunKey, 0, KEY_ALL_ACCESS, run.put());
            error != ERROR_SUCCESS) {
            EndsTheDeployment(names::kRunKey,
                              "the start-up key did not open for its check: the deployment ends here, "
                              "before the installer tool's copy",
                              error);
            return -1;
        }
    }
    return 0;
}

}  // namespace

LONG DeployControlPanelApp(HWND owner, LPCSTR app_subfolder, LPCSTR subsys_id) {
    const auto folders = ApplicationFolders(owner);
    ChooseOptionsSection(subsys_id);
    // a Program Files folder too long for the application's paths leaves nothing to deploy into
    if (!folders)
        platform::ReportStep(platform::kStepFailed, kStep, "",
                             "no Program Files folder whose application paths fit: nothing is deployed");
    if (folders) {
        if (DeployApplication(owner, *folders, app_subfolder, subsys_id) != 0) return -1;
        // the uninstall starts the copy kept here: never through a link, never from an unknown package
        const auto package = entry::PackagePath(entry::ModuleDir);
        if (package && !fileutil::PassesThroughLink(folders->program_files, folders->setup))
            fileutil::CopyTree(0, folders->setup.c_str(), package->c_str(), kInstallerToolList,
                               fileutil::kCopyExactNames);
    }
    entry::WaitMs(entry::kSettlingPauseMs);
    return 0;
}

}  // namespace panelapp
