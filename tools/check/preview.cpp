#include "preview.h"

#include "device/codec_table.h"
#include "audioconfig/codec_settings.h"
#include "entry/module_context.h"
#include "package_names.h"
#include "panelapp/setup_options.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "tessel64.h"
#include "text.h"

#include <winsim/machine.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace check {

namespace {

constexpr const char* kMediaClass = "{4d36e96c-e325-11ce-bfc1-08002be10318}";
constexpr GUID kMediaClassGuid = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr const char* kControlSet = "SYSTEM\\CurrentControlSet";
// The Program Files folder of a 32-bit program, where the application goes.
constexpr const char* kProgramFiles = "C:\\Program Files (x86)";
constexpr DWORD kUpdaterSuccess = 1;

struct MixerLine {
    const char* category;
    const char* name;
};
constexpr MixerLine kMixerLines[] = {
    {"{24DBC0C4-2C50-4DBA-9C71-38D2A37F7C10}", "Auxiliary"},
    {"{DFF21BE2-F70F-11D0-B917-00A0C9223196}", "Line In"},
    {"{DFF21BE1-F70F-11D0-B917-00A0C9223196}", "Microphone"},
};

}  // namespace

void PlacePackage(winsim::Machine& m, const Package& package, const PreviewSettings& settings, StandIns& stand_ins) {
    m.make_folders(kPackageRoot);
    for (const auto& entry : package.entries) {
        const std::string path = OnMachine(entry.path);
        if (entry.folder) {
            m.make_folders(path);
            continue;
        }
        std::string content;
        if (settings.left_out.count(UpperAscii(entry.path)))
            content = stand_ins.Add(std::to_string(entry.size) + " bytes, left out of the preview");
        else if (!entry.loaded)
            content = stand_ins.Add(std::to_string(entry.size) + " bytes");
        else
            content = entry.content;
        m.write_file(path, content, entry.read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_ARCHIVE);
    }
    if (settings.data_only)
        for (const auto& program : BuildPrograms(package))
            if (!package.HasFile(program))
                m.write_file(OnMachine(program), stand_ins.Add("(a stand-in for the build's program)"));
    m.set_library_path(std::string(kModuleDir) + names::kStaleLibraryFile);
    entry::ResetProcessState();
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
}

namespace {

// An INF file of the codec driver that names the device's model, as Windows keeps it.
std::string CodecInf(std::string_view hardware_id) {
    const std::string id(hardware_id);
    const std::string model = id.substr(0, id.find("&SUBSYS_"));
    const std::string board = id.substr(0, id.find("&REV_"));
    return "; QEV High Definition Audio codec driver\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
           "ClassGUID=" +
           std::string(kMediaClass) +
           "\r\nProvider=%QEV%\r\n\r\n[QEV.NTamd64]\r\n"
           "%QEVHDA.DeviceDesc%=QEVHDA, " +
           board + "\r\n%QEVHDA.DeviceDesc%=QEVHDA, " + model + "\r\n";
}

// Text as UTF-16 with its byte-order mark, as Windows writes some INF copies.
std::string Utf16(std::string_view ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The demo's machine before the install (e2e/demo.sh and e2e/machine.sh), with the device.
void PrepareMachine(winsim::Machine& m, const std::string& hardware_id) {
    const std::string set = kControlSet;
    m.set_dword(HKEY_LOCAL_MACHINE, set + "\\Services\\AudioSrv", "Start", 3);
    m.set_string(HKEY_LOCAL_MACHINE, set + "\\Services\\AudioSrv", "DisplayName", "Windows Audio");
    m.create_key(HKEY_LOCAL_MACHINE, set + "\\Control\\MediaResources\\DirectSound");
    m.set_dword(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\SysTray", "Services", 3);
    const std::string formats = "Software\\Microsoft\\Multimedia\\Audio\\WaveFormats";
    m.set_string(HKEY_CURRENT_USER, formats, "CD Quality", "PCM 44.100 kHz, 16 bit, stereo");
    m.set_string(HKEY_CURRENT_USER, formats, "Radio Quality", "PCM 22.050 kHz, 8 bit, mono");
    m.set_string(HKEY_CURRENT_USER, formats, "Telephone Quality", "PCM 11.025 kHz, 8 bit, mono");
    const std::string categories = set + "\\Control\\MediaCategories\\";
    for (const auto& line : kMixerLines) m.set_string(HKEY_LOCAL_MACHINE, categories + line.category, "Name", line.name);
    // per-device settings of the media class in 0000, 0001 and 0003; 0002 is missing
    const std::string media_class = set + "\\Control\\Class\\" + kMediaClass;
    for (const char* instance : {"0000", "0001", "0003"})
        m.set_dword(HKEY_LOCAL_MACHINE, media_class + "\\" + instance + "\\GlobalSettings", "SensPresent", 1);
    m.write_file("C:\\Windows\\System32\\drivers\\hdaudbus.sys", "bus driver");
    m.set_file_version("C:\\Windows\\System32\\drivers\\hdaudbus.sys", 5, 10, 1, 5012);

    // the device as SetupAPI lists it, with its instance key and its driver key in the media class
    const std::string board = hardware_id.substr(0, hardware_id.find("&REV_"));
    winsim::Device device{{hardware_id, board}, kMediaClassGuid};
    device.driver_package = "oem9.inf";  // installed with the INF that its driver key names
    m.add_device(device);
    const std::string instance = set + "\\Enum\\" + hardware_id + "\\4&1f2e3d4c&0&0001";
    m.set_multi_string(HKEY_LOCAL_MACHINE, instance, "HardwareID", {hardware_id, board});
    m.set_string(HKEY_LOCAL_MACHINE, instance, "ClassGUID", kMediaClass);
    m.set_string(HKEY_LOCAL_MACHINE, instance, "Driver", std::string(kMediaClass) + "\\0000");
    m.set_string(HKEY_LOCAL_MACHINE, media_class + "\\0000", "InfPath", "oem9.inf");

    // the INF copies that Windows made for an earlier codec driver: oem3 and other\oem12 name the
    // device, oem9 (which the driver key names) and oem21 do in UTF-16; oem4 is another maker's.
    // oem3 and oem9 are the published names of packages in the driver store, which the uninstall
    // removes through SetupAPI: the change report shows their store folders go.
    m.add_driver_package({"oem3.inf", "qevhdaud.inf", CodecInf(hardware_id), {hardware_id}});
    m.write_file("C:\\Windows\\INF\\other\\oem12.inf", CodecInf(hardware_id));
    m.add_driver_package({"oem9.inf", "qevhdau2.inf", Utf16(CodecInf(hardware_id)), {hardware_id}});
    m.write_file("C:\\Windows\\INF\\oem21.inf", Utf16(CodecInf(hardware_id)));
    m.write_file("C:\\Windows\\INF\\oem4.inf", CodecInf("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233"));
    m.write_file("C:\\Windows\\INF\\wdmaudio.pnf", "PNF\n");
}

// In place of the installer tool: what the library relies on it for, its result value.
DWORD InstallerToolStandIn(winsim::Machine& m, const winsim::ProcessStart& start) {
    if (start.command_line.ends_with(" 1"))
        m.set_dword(HKEY_LOCAL_MACHINE, names::kCodecServiceKey, names::kUpdaterResultValue, kUpdaterSuccess);
    return 0;
}

DWORD EndsAtOnce(winsim::Machine&, const winsim::ProcessStart&) { return 0; }

void RegisterIfThere(winsim::Machine& m, const std::string& path, winsim::Program program) {
    if (m.exists(path)) m.register_program(path, std::move(program));
}

void Collect(const platform::Diagnostic& event, void* context) {
    char text[platform::kDiagnosticLineSize];
    const std::size_t length = platform::FormatDiagnostic(event, text, sizeof text);
    // the library's texts are in the ANSI code page
    static_cast<std::vector<LibraryEvent>*>(context)->push_back(
        {std::string(event.code), winsim::AnsiToUtf8(event.file), event.line, std::string(event.step),
         winsim::AnsiToUtf8(event.subject), winsim::AnsiToUtf8(event.reason), event.error,
         winsim::AnsiToUtf8(std::string_view(text, length > 0 ? length - 1 : 0))});
}

// What one call of an export did, from the snapshots around it and the machine's records.
CallPreview RunCall(winsim::Machine& m, const StandIns& stand_ins, Tessel64Entry entry, HWND owner) {
    CallPreview call;
    const WatchedState before = ReadWatchedState(m, stand_ins);
    const std::size_t calls = m.calls().size(), boxes = m.message_boxes().size(), starts = m.processes().size();
    {
        const platform::ScopedDiagnosticSink sink(Collect, &call.events);
        call.result = entry(owner, 0, 0);
    }
    call.changes = CompareWatchedStates(before, ReadWatchedState(m, stand_ins));
    for (std::size_t i = boxes; i < m.message_boxes().size(); ++i)
        call.message_boxes.push_back(winsim::AnsiToUtf8(m.message_boxes()[i].text));
    // the trace has every start, the process list the ones that started, in the same order
    std::size_t started = starts;
    const auto& trace = m.calls();
    for (std::size_t i = calls; i < trace.size(); ++i) {
        if (trace[i].function == "WinExec") {
            call.programs.push_back({winsim::AnsiToUtf8(trace[i].subject), true, false});
        } else if (trace[i].function == "CreateProcessA") {
            ProgramRun run{winsim::AnsiToUtf8(trace[i].subject)};
            if (started < m.processes().size() && m.processes()[started].command_line == trace[i].subject)
                ++started;
            else
                run.started = false;
            call.programs.push_back(run);
        }
    }
    if (const auto settings = m.file(std::string(kProgramFiles) + names::kApplicationFolder + names::kSettingsFile))
        // as the application reads it: a file of 16-bit text, or with a byte-order mark, as text
        call.settings_file = winsim::AnsiToUtf8(winsim::ProfileText(*settings));
    return call;
}

OptionsInEffect ReadOptions(const winsim::Machine& m, const std::string& subsys_id) {
    OptionsInEffect options;
    options.choice = panelapp::ChooseOptionsSection(subsys_id.c_str());
    const std::string file = std::string(kPackageRoot) + names::kOptionsFile + " [";
    for (const char* option : names::kSetupOptions) {
        const std::size_t calls = m.calls().size();
        options.values.push_back({option, panelapp::ReadSetupOption(option, subsys_id.c_str())});
        // the section as the profile reader was asked for it
        for (std::size_t i = calls; i < m.calls().size(); ++i) {
            const auto& call = m.calls()[i];
            if (call.function == "GetPrivateProfileStringA" && call.subject.starts_with(file)) {
                const std::string rest = call.subject.substr(file.size());
                options.section = winsim::AnsiToUtf8(rest.substr(0, rest.rfind("] ")));
            }
        }
    }
    panelapp::OptionsSection = 0;  // as at load: the install chooses for itself
    return options;
}

// The package paths (upper-cased) that calls since `from` opened, and the sections of the
// options file that they read.
void CollectReads(const winsim::Machine& m, std::size_t from, BoardPreview& board) {
    const std::string root = UpperAscii(kPackageRoot) + "\\";
    const std::string options = root + UpperAscii(kOptionsFile) + " [";
    for (std::size_t i = from; i < m.calls().size(); ++i) {
        const auto& call = m.calls()[i];
        const std::string subject = UpperAscii(winsim::AnsiToUtf8(call.subject));
        if (call.function == "CreateFileA" && subject.starts_with(root))
            board.files_read.insert(subject.substr(root.size()));
        if (call.function == "GetPrivateProfileStringA" && subject.starts_with(options)) {
            const std::string rest = subject.substr(options.size());
            board.sections_read.insert(rest.substr(0, rest.rfind("] ")));
        }
    }
}

}  // namespace

std::string OnMachine(std::string_view package_path) {
    return std::string(kPackageRoot) + "\\" + std::string(package_path);
}

LONG OptionsInEffect::Value(std::string_view option) const {
    for (const auto& value : values)
        if (value.name == option) return value.value;
    return -1;
}

std::string HardwareIdOf(std::string_view subsys_id, std::size_t codec_row) {
    return std::string(device::CodecTable.hardware_ids[codec_row]) + "&SUBSYS_" + std::string(subsys_id) + "&REV_1001";
}

std::vector<std::string> PreviewMixerLines() {
    std::vector<std::string> names;
    for (const auto& line : kMixerLines) names.emplace_back(line.name);
    return names;
}

std::vector<std::string> BuildPrograms(const Package& package) {
    std::vector<std::string> programs = {kLibrary, kInstallerTool, kBusDriverTool, kApplet};
    for (std::string_view variant : device::CodecTable.variant_dirs) {
        const std::string application = kModuleFolder + std::string(variant) + names::kApplicationSource;
        const std::string program = application + "\\" + names::kApplicationProgram;
        if (!package.HasFolder(application) || std::find(programs.begin(), programs.end(), program) != programs.end())
            continue;
        programs.push_back(program);
        programs.push_back(application + "\\" + names::kJackDetectionProgram);
    }
    if (package.HasFolder(kModuleFolder + names::kPresentVariant + names::kApplicationSource))
        programs.push_back(kPostInstallTool);
    return programs;
}

BoardPreview ReadBoard(winsim::Machine& m, const std::string& hardware_id) {
    BoardPreview board;
    board.hardware_id = hardware_id;
    char id[MAX_PATH] = {};
    std::snprintf(id, sizeof id, "%s", hardware_id.c_str());
    {
        const platform::ScopedDiagnosticSink sink(Collect, &board.install.events);
        board.codec_row = device::SelectCodec(id);
        device::SelectedCodec = board.codec_row;
        board.subsys_id = device::FormSubsysId(id);
        // the codec settings, as the install's driver stage imports them
        if (const auto variant = device::VariantDir())
            if (const auto settings = platform::JoinPath({*variant, names::kSettingsFolder})) {
                audioconfig::ImportCodecIni(id, settings->c_str(), names::kCapsIndexFile, names::kDriverCapsKey);
                audioconfig::ImportCodecIni(id, settings->c_str(), names::kVerbsIndexFile, names::kInitVerbsKey);
            }
        board.options = ReadOptions(m, board.subsys_id);
    }
    if (!board.options.section.empty()) board.sections_read.insert(UpperAscii(board.options.section));
    device::SelectedCodec = device::kNoCodec;
    return board;
}

BoardPreview PreviewBoard(const Package& package, const PreviewSettings& settings, const std::string& hardware_id) {
    BoardPreview board;
    board.hardware_id = hardware_id;
    winsim::Machine m;
    StandIns stand_ins;
    PlacePackage(m, package, settings, stand_ins);
    PrepareMachine(m, hardware_id);
    const HWND owner = m.add_window("QEV HD Audio Setup");
    RegisterIfThere(m, OnMachine(kInstallerTool), InstallerToolStandIn);
    RegisterIfThere(m, OnMachine(kBusDriverTool), EndsAtOnce);
    RegisterIfThere(m, OnMachine(kPostInstallTool), EndsAtOnce);
    m.clear_journal();

    char id[MAX_PATH] = {};
    std::snprintf(id, sizeof id, "%s", hardware_id.c_str());
    board.codec_row = device::SelectCodec(id);
    board.subsys_id = device::FormSubsysId(id);
    board.options = ReadOptions(m, board.subsys_id);

    const std::size_t install_calls = m.calls().size();
    board.install = RunCall(m, stand_ins, InstallAudio, owner);
    CollectReads(m, install_calls, board);
    if (settings.with_uninstall) {
        // the copy of the installer tool that the deployment keeps is the uninstall's second choice
        RegisterIfThere(m, std::string(kProgramFiles) + names::kSetupFolder + "\\" + names::kInstallerTool,
                        InstallerToolStandIn);
        board.uninstall = RunCall(m, stand_ins, UnInstallAudio, owner);
    }
    device::SelectedCodec = device::kNoCodec;
    return board;
}

}  // namespace check
