// The system's own sequences run on a simulated machine that holds the package as read from
// disk: what InstallAudio, then UnInstallAudio over its result, would do for one device.
//
// The machine is the demo's (e2e/demo.sh): a 64-bit Windows with the audio service, the
// DirectSound, tray, wave-format and mixer-line keys, per-device settings of the media class, the
// bus driver at 5.10.1.5012, OEM INF files of an earlier codec driver, and the codec device. The
// package's programs do not run: in their place the installer tool leaves its result value
// (UpDrvErr 1, success) and the others end at once.
#pragma once

#include "changes.h"
#include "package_reader.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace check {

struct PreviewSettings {
    bool data_only = false;          // the package lacks the build's programs: stand-ins for them
    std::set<std::string> left_out;  // package paths (upper-cased) that the preview holds as stand-ins
    bool with_uninstall = true;
};

struct OptionValue {
    std::string name;
    LONG value = 0;
};

struct OptionsInEffect {
    LONG choice = -1;     // the section choice: -1 no options file, 0 "Install", 1 vendor-wide, 2 and 3 the board's
    std::string section;  // the section the options are read from; empty without an options file
    std::vector<OptionValue> values;
    LONG Value(std::string_view option) const;
};

struct ProgramRun {
    std::string command_line;
    bool started = true;
    bool waited = true;  // WinExec does not wait
};

// One event of the library's diagnostic channel, as it reported it.
struct LibraryEvent {
    std::string code, file;  // the file as the library named it, on the simulated machine
    DWORD line = 0;
    std::string step, subject, reason;
    DWORD error = 0;
    std::string text;  // the line of debug output that the DLL writes for it, without its line feed
};

struct CallPreview {
    LONG result = 0;
    std::vector<std::string> message_boxes;
    std::vector<ProgramRun> programs;
    std::vector<LibraryEvent> events;
    std::vector<Difference> changes;
    std::optional<std::string> settings_file;  // the application's HTarn.ini after the call, when there is one
};

struct BoardPreview {
    std::string hardware_id;
    std::string subsys_id;  // as the install forms it
    LONG codec_row = -1;    // the codec table's row, -1 for none
    OptionsInEffect options;
    CallPreview install;
    std::optional<CallPreview> uninstall;
    std::set<std::string> files_read;     // package paths (upper-cased) that the install opened
    std::set<std::string> sections_read;  // sections of the options file (upper-cased) that it read
};

// The path on the simulated machine of a path below the package root.
std::string OnMachine(std::string_view package_path);

// Writes the package's folders and files below kPackageRoot on `m`, a file that the check did not
// read, or that `settings` leaves out, as a stand-in; with `settings.data_only`, stand-ins for the
// build's programs that the package lacks. Then loads the library from the package's folder, with
// its process-wide state as at load.
void PlacePackage(winsim::Machine& m, const Package& package, const PreviewSettings& settings, StandIns& stand_ins);

// Installs, and then uninstalls, the device with the first hardware ID `hardware_id` (at most
// kMaxHardwareIdLength printable characters) on a fresh machine with the package.
BoardPreview PreviewBoard(const Package& package, const PreviewSettings& settings, const std::string& hardware_id);

// What the check needs of a board without installing it, on `m`, which holds the package
// (PlacePackage): its codec row, the options it reads (with their section), and in
// `install.events` the library's lines of its options and codec settings, as the install's same
// calls give them; `sections_read` its options section.
BoardPreview ReadBoard(winsim::Machine& m, const std::string& hardware_id);

// The longest hardware ID Windows keeps (MAX_DEVICE_ID_LEN less its terminator).
inline constexpr std::size_t kMaxHardwareIdLength = 199;

// The hardware ID of a board and a codec row, as the HD audio bus reports it.
std::string HardwareIdOf(std::string_view subsys_id, std::size_t codec_row);

// The names of the mixer lines (media categories) of the preview's machine.
std::vector<std::string> PreviewMixerLines();

// The package's programs that its build places beside the data (as e2e/prefix.sh does).
std::vector<std::string> BuildPrograms(const Package& package);

}  // namespace check
