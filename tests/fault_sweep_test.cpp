// The fault sweep over both exports: on a complete machine, each platform call
// that the export makes fails in turn (that call alone, with access denied), in
// six scenarios: the install and the uninstall as they go, the install whose
// installer tool reports failure (the rollback), the install and the uninstall
// that find no device (the message box), and the uninstall that finds no copy
// of the installer tool in the package (so that the installed copy is started).
// Every run must end with the result that the failure tables allow for the step
// that the call belongs to, redirection on, nothing held and no change outside
// the keys and paths that the sequences name; and every run that ends in -1 or
// -2 must leave the machine as the failure tables say: what must be gone, what
// must stay. Pairs of failures are swept over the rollback and over the
// uninstall's removal steps.
#include "sequence_fixture.h"

#include "device/codec_table.h"
#include "platform/diagnostics.h"
#include "tessel64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace sequence_testing;

enum class Export { Install, Uninstall };

enum class Scenario { Install, Rollback, InstallNoDevice, Uninstall, UninstallNoDevice, InstalledTool };

constexpr Scenario kScenarios[] = {Scenario::Install,   Scenario::Rollback,          Scenario::InstallNoDevice,
                                   Scenario::Uninstall, Scenario::UninstallNoDevice, Scenario::InstalledTool};

const char* Name(Scenario scenario) {
    switch (scenario) {
        case Scenario::Install: return "Install";
        case Scenario::Rollback: return "InstallRollback";
        case Scenario::InstallNoDevice: return "InstallNoDevice";
        case Scenario::Uninstall: return "Uninstall";
        case Scenario::UninstallNoDevice: return "UninstallNoDevice";
        case Scenario::InstalledTool: return "UninstallInstalledTool";
    }
    return "";
}

Export ExportOf(Scenario scenario) {
    return scenario == Scenario::Install || scenario == Scenario::Rollback || scenario == Scenario::InstallNoDevice
               ? Export::Install
               : Export::Uninstall;
}

// The complete machine as each scenario has it.
void Shape(Scenario scenario, CompleteMachine& complete) {
    if (scenario == Scenario::Rollback) complete.machine.updater_result = 0;
    if (scenario == Scenario::InstallNoDevice || scenario == Scenario::UninstallNoDevice)
        std::erase_if(complete.m.devices(), [](const winsim::Device& device) {
            return !device.hardware_ids.empty() && device.hardware_ids[0] == kHardwareId;
        });
    if (scenario == Scenario::InstalledTool) complete.m.remove(kInstallerTool);
}

LONG RunExport(Scenario scenario) {
    return ExportOf(scenario) == Export::Install ? InstallAudio(nullptr, 0, 0) : UnInstallAudio(nullptr, 0, 0);
}

// The faultable calls that the export makes in an untouched run of the scenario, and
// the index (counted from the machine's start) of the first of them.
struct Reference {
    LONG result = 0;
    std::uint64_t first = 0;
    std::vector<winsim::Call> calls;
    std::vector<winsim::Change> journal;
};

std::vector<winsim::Call> FaultableCalls(const winsim::Machine& m, std::size_t from) {
    std::vector<winsim::Call> out;
    for (std::size_t i = from; i < m.calls().size(); ++i)
        if (m.calls()[i].faultable) out.push_back(m.calls()[i]);
    return out;
}

const Reference& ReferenceRun(Scenario scenario) {
    static std::map<Scenario, Reference> runs;
    auto [it, added] = runs.try_emplace(scenario);
    if (!added) return it->second;
    CompleteMachine complete;
    Shape(scenario, complete);
    Reference& reference = it->second;
    reference.first = complete.m.faultable_calls();
    const std::size_t trace_start = complete.m.calls().size();
    reference.result = RunExport(scenario);
    reference.calls = FaultableCalls(complete.m, trace_start);
    reference.journal = complete.m.journal();
    return reference;
}

// ---- Where the steps lie in a reference run ----

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool Is(const winsim::Call& call, std::string_view function, std::string_view subject_end = {}) {
    return call.function == function && call.subject.ends_with(subject_end);
}

// The first call at or after `from` that is `function` with a subject that ends in `subject_end`.
std::size_t Find(const std::vector<winsim::Call>& calls, std::string_view function, std::string_view subject_end = {},
                 std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i)
        if (Is(calls[i], function, subject_end)) return i;
    return kNone;
}

// The first call of each step that the failure tables speak of, in reference order.
struct Steps {
    std::size_t media_sweep = kNone;      // after the stale keys
    std::size_t stale_library = kNone;    // the system folder asked for
    std::size_t redirection_on = kNone;   // after the stale library
    std::size_t audio_service = kNone;    // its key opened
    std::size_t close_request = kNone;    // the application's window looked for
    std::size_t device_check = kNone;     // the setup library loaded
    std::size_t after_device = kNone;     // the first call after its release
    std::size_t tool_start = kNone;       // the installer tool started (the package's copy)
    std::size_t result_read = kNone;      // the installer tool's result: its key opened
    std::size_t result_closed = kNone;    // ... and closed
    std::size_t rollback = kNone;         // the Program Files folder asked for
    std::size_t installed_folder = kNone; // the uninstall's second choice: the Program Files folder asked for
    std::size_t installed_start = kNone;  // ... and the installed copy started
};

Steps StepsOf(const std::vector<winsim::Call>& calls) {
    Steps s;
    s.media_sweep = Find(calls, "RegOpenKeyExA", "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000");
    if (s.media_sweep != kNone) {
        s.stale_library = Find(calls, "SHGetSpecialFolderPathA", "", s.media_sweep);
        s.redirection_on = Find(calls, "Wow64EnableWow64FsRedirection", "TRUE", s.stale_library);
        s.audio_service = Find(calls, "RegOpenKeyExA", "AudioSrv", s.redirection_on);
    }
    s.close_request = Find(calls, "FindWindowA");
    s.device_check = Find(calls, "LoadLibraryA", "SETUPAPI.DLL");
    const std::size_t release = Find(calls, "FreeLibrary", "", s.device_check);
    if (release != kNone) s.after_device = release + 1;
    s.tool_start = Find(calls, "CreateProcessA", "\\QEVHDAud\\PkgStage64.exe\" 1");
    if (s.tool_start == kNone) s.tool_start = Find(calls, "CreateProcessA", "\\QEVHDAud\\PkgStage64.exe\" 2");
    if (s.tool_start != kNone && Is(calls[s.tool_start], "CreateProcessA", "\" 1")) {
        s.result_read = Find(calls, "RegOpenKeyExA", "QEV HD Audio Codec Default", s.tool_start);
        s.result_closed = Find(calls, "RegCloseKey", "", s.result_read);
        s.rollback = Find(calls, "SHGetSpecialFolderPathA", "", s.result_closed);
    }
    s.installed_start = Find(calls, "CreateProcessA", "\\QEV\\HDASetup\\PkgStage64.exe\" 2");
    if (s.installed_start != kNone)
        for (std::size_t i = s.tool_start; i < s.installed_start; ++i)
            if (Is(calls[i], "SHGetSpecialFolderPathA")) s.installed_folder = i;
    return s;
}

// ---- How a run ends ----

enum class Ending {
    Completed,       // 0
    NoDevice,        // -2 after the message box
    ToolNotStarted,  // -1, no rollback
    RolledBack,      // -1 after the rollback
    NoToolStarted,   // the uninstall's -1: neither copy of the installer tool started
};

LONG ResultOf(Ending ending) {
    switch (ending) {
        case Ending::Completed: return 0;
        case Ending::NoDevice: return -2;
        default: return -1;
    }
}

// How the failure tables end the scenario when reference call `index` fails. Only
// two failures end a sequence early: the device check (-2) and the start of the
// installer tool (the install's -1; the uninstall then starts the installed copy).
// A result of the installer tool that cannot be read lets the install go on.
Ending EndingOf(Scenario scenario, const std::vector<winsim::Call>& calls, std::size_t index) {
    if (scenario == Scenario::InstallNoDevice || scenario == Scenario::UninstallNoDevice) return Ending::NoDevice;
    const Steps s = StepsOf(calls);
    const winsim::Call& call = calls[index];
    if (index >= s.device_check && index < s.after_device) {
        const bool cleanup = call.function == "SetupDiDestroyDeviceInfoList" || call.function == "FreeLibrary";
        // an unreadable ID of another device only passes that device over; the codec's is the last one read
        const bool other_device =
            call.function == "SetupDiGetDeviceRegistryPropertyA" &&
            Find(calls, "SetupDiGetDeviceRegistryPropertyA", "", index + 1) < s.after_device - 1;
        if (!cleanup && !other_device) return Ending::NoDevice;
    }
    const Ending normal = scenario == Scenario::Rollback ? Ending::RolledBack : Ending::Completed;
    if (ExportOf(scenario) == Export::Install) {
        if (index == s.tool_start) return Ending::ToolNotStarted;
        if (index >= s.result_read && index < s.result_closed) return Ending::Completed;
        return normal;
    }
    if (index == s.installed_start || index == s.installed_folder) return Ending::NoToolStarted;
    return normal;
}

// ---- What the sequences may change ----

// What only the install's completion stage changes.
const std::vector<std::string> kCompletionChanges = {
    kDirectSoundKeySeen,
    kCategoriesKeySeen,
    Hklm(kCategoriesKey),
    Hklm(kRunKey),
    Hkcu(kSysTrayKey),
    Hkcu(kAudioKey),
    kApplet,
    kApplet32,
    kAppRoot,
    kInstalledToolFolder,
    kProgramsShortcut,
    kDesktopShortcut,
    kStagingFolders[0],
    kStagingFolders[1],
    kStagingFolders[2],
};

// The keys and paths that the sequences name (with the 32-bit system folder where the
// redirection switch is missing, and the folders that the Windows folder gives where the
// shell gives none). An entry covers itself and what lies below it. The install's are
// those of its completion stage and these.
const std::vector<std::string> kInstallMayChange = [] {
    std::vector<std::string> entries = {
        kServiceKeySeen,
        Hklm(kUninstallKey),
        kMediaClassKeySeen,
        kAudioSrvKeySeen,
        kStaleLibrary,
        kStaleLibrary32,
        "C:\\Windows\\System",
        "C:\\Program Files (x86)\\QEV",
        "C:\\Program Files\\QEV",
    };
    entries.insert(entries.end(), kCompletionChanges.begin(), kCompletionChanges.end());
    return entries;
}();
const std::vector<std::string> kUninstallMayChange = {
    kCodecDriver,
    kCodecDriver32,
    kApplet,
    kApplet32,
    kServiceKeySeen,
    Hklm(kUninstallKey),
    kProgramsShortcut,
    kDesktopShortcut,
    kPrecompiledInf,
    kAppRoot,
    kInstalledToolFolder,
    "C:\\Program Files\\QEV\\HDASetup",
    Hklm(kRunKey),
    Hklm(kRunOnceKey),
    // the OEM INF copies of the codec: oem3 and oem5 name it, the driver key names oem7; the
    // packages of oem3 and oem7 leave the driver store with them
    kScannedInf,
    kScannedPnf,
    kModelInf,
    kRegisteredInf,
    kRegisteredPnf,
    "C:\\Windows\\System32\\DriverStore\\FileRepository",
    // where a package stays in the store, the re-enumeration installs the codec device from it
    kHardwareId,
};

bool Covers(const std::vector<std::string>& entries, std::string_view path) {
    for (std::string_view entry : entries) {
        if (path.size() < entry.size() || !EqualNoCase(path.substr(0, entry.size()), entry)) continue;
        if (path.size() == entry.size() || path[entry.size()] == '\\') return true;
    }
    return false;
}

void ExpectOnlyNamedChanges(Export which, const std::vector<winsim::Change>& journal) {
    for (const auto& change : journal)
        EXPECT_TRUE(Covers(which == Export::Install ? kInstallMayChange : kUninstallMayChange, change.path))
            << change.text();
}

// ---- What a run that ends early leaves ----

// A condition of the failure tables. It holds whatever failed when `from` is kNone;
// otherwise it is what the calls from `from` to `to` (reference indexes) do, and
// holds when no failing call lies among them or before them.
struct Fact {
    const char* what;
    std::size_t from;
    std::size_t to;
    std::function<bool(const CompleteMachine&)> holds;
};

bool NoChangeUnder(const winsim::Machine& m, const std::vector<std::string>& paths) {
    return std::none_of(m.journal().begin(), m.journal().end(),
                        [&](const winsim::Change& change) { return Covers(paths, change.path); });
}

bool Started(const winsim::Machine& m, std::string_view program) {
    return std::any_of(m.processes().begin(), m.processes().end(),
                       [&](const winsim::ProcessStart& start) { return EqualNoCase(start.program, program); });
}

bool BoxAskedFor(const winsim::Machine& m) {
    const auto boxes = m.calls_of("MessageBoxA");
    return boxes.size() == 1 && boxes[0].subject == "We can't find HD audio device";
}

// Whether a key or value was made below the codec service key.
bool Imported(const winsim::Machine& m) {
    return std::any_of(m.journal().begin(), m.journal().end(), [](const winsim::Change& change) {
        return (change.kind == "create key" || change.kind == "set value") &&
               Covers({kServiceKeySeen, Hklm(kServiceKey)}, change.path);
    });
}

bool NoSensPresent(const winsim::Machine& m) {
    for (int instance = 0; instance < kMediaInstances; ++instance) {
        char number[8];
        std::snprintf(number, sizeof number, "\\%04d", instance);
        if (m.value(HKEY_LOCAL_MACHINE, std::string(kMediaClassKey) + number + "\\GlobalSettings", "SensPresent"))
            return false;
    }
    return true;
}

// The install's steps before its device check, which every early ending has run.
std::vector<Fact> StepsBeforeTheDeviceCheck(const Steps& s) {
    return {
        // the import makes the codec service key anew: what an earlier install left in it is gone
        {"the stale codec keys deleted", 0, s.media_sweep,
         [](const CompleteMachine& c) {
             const auto& m = c.m;
             return !m.value(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Stale") &&
                    !m.value(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Stale") &&
                    !m.value(HKEY_LOCAL_MACHINE, kServiceKey, "Sys32CPLFile") &&
                    !m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey);
         }},
        {"the media class values \"SensPresent\" deleted", 0, s.stale_library,
         [](const CompleteMachine& c) { return NoSensPresent(c.m); }},
        {"the stale library deleted from the 64-bit system folder alone", 0, s.redirection_on,
         [](const CompleteMachine& c) { return !c.m.exists(kStaleLibrary) && c.m.exists(kStaleLibrary32); }},
        {"the audio service set to start automatically", 0, s.close_request,
         [](const CompleteMachine& c) { return c.m.dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start") == 2u; }},
        {"the control-panel application asked to close", 0, s.device_check,
         [](const CompleteMachine& c) { return !c.m.window_exists(c.machine.app_window); }},
    };
}

std::vector<Fact> FactsOf(Scenario scenario, Ending ending, const Steps& s) {
    std::vector<Fact> facts;
    const auto add = [&](std::vector<Fact> more) { facts.insert(facts.end(), more.begin(), more.end()); };
    const Fact no_completion{"nothing of the completion stage", kNone, kNone, [](const CompleteMachine& c) {
                                 return NoChangeUnder(c.m, kCompletionChanges) && !Started(c.m, kFinalProgram);
                             }};
    if (ExportOf(scenario) == Export::Uninstall) {
        if (ending == Ending::NoDevice)
            add({{"the message box asked for once", kNone, kNone, [](const CompleteMachine& c) { return BoxAskedFor(c.m); }},
                 {"nothing changed and nothing started", kNone, kNone,
                  [](const CompleteMachine& c) { return c.m.journal().empty() && c.m.processes().empty(); }}});
        if (ending == Ending::NoToolStarted)
            add({{"the devices not re-enumerated", kNone, kNone,
                  [](const CompleteMachine& c) { return c.m.reenumerations() == 0; }},
                 {"the installed copy's folder kept", kNone, kNone,
                  [](const CompleteMachine& c) { return c.m.exists(kInstalledTool); }},
                 {"the codec's files, keys, application and OEM INF files removed", 0, s.tool_start,
                  [](const CompleteMachine& c) {
                      const auto& m = c.m;
                      return !m.exists(kCodecDriver) && !m.exists(kApplet) && m.exists(kCodecDriver32) &&
                             m.exists(kApplet32) && !m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey) &&
                             !m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey) && !m.exists(kProgramsShortcut) &&
                             !m.exists(kDesktopShortcut) && !m.exists(kAppRoot) &&
                             !m.value(HKEY_LOCAL_MACHINE, kRunKey, "QEVJDS") &&
                             !m.value(HKEY_LOCAL_MACHINE, kRunKey, "HDAudTarn") &&
                             m.value(HKEY_LOCAL_MACHINE, kRunOnceKey, "DelPath") && !m.exists(kScannedInf) &&
                             !m.exists(kModelInf) && !m.exists(kRegisteredInf) && !m.exists(kRegisteredPnf) &&
                             m.exists(kOtherInf) && m.exists(kSiblingInf) && !m.in_driver_store("oem3.inf") &&
                             !m.in_driver_store("oem7.inf") && m.in_driver_store("oem4.inf");
                  }}});
        return facts;
    }
    if (ending == Ending::Completed) return facts;
    add(StepsBeforeTheDeviceCheck(s));
    facts.push_back(no_completion);
    if (ending == Ending::NoDevice) {
        add({{"the message box asked for once", kNone, kNone, [](const CompleteMachine& c) { return BoxAskedFor(c.m); }},
             {"no codec row selected", kNone, kNone,
              [](const CompleteMachine&) { return device::SelectedCodec == device::kNoCodec; }},
             {"no codec settings imported and the installer tool not started", kNone, kNone,
              [](const CompleteMachine& c) { return !Imported(c.m) && !Started(c.m, kInstallerTool); }}});
        return facts;
    }
    facts.push_back({"the codec row selected", kNone, kNone, [](const CompleteMachine&) { return device::SelectedCodec == 1; }});
    if (ending == Ending::ToolNotStarted)
        add({{"the codec settings imported", s.after_device, s.tool_start,
              [](const CompleteMachine& c) {
                  return c.m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant") == 2u &&
                         c.m.dword(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Variant") == 2u &&
                         c.m.value(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Verb0").has_value();
              }},
             {"no rollback", kNone, kNone,
              [](const CompleteMachine& c) { return Find(c.m.calls(), "FindFirstFileA", "\\QEV\\Setup\\*.*") == kNone; }}});
    if (ending == Ending::RolledBack)
        add({{"the setup log, its subfolder and the folder kept", kNone, kNone,
              [](const CompleteMachine& c) {
                  return c.m.exists(std::string(kSetupLogFolder) + "\\QEVSETUP.LOG") &&
                         c.m.exists(std::string(kSetupLogFolder) + "\\Backup\\qevhduaa.sys");
              }},
             {"the setup log folder emptied of its other files and the codec service key deleted", s.rollback, kNone,
              [](const CompleteMachine& c) {
                  return !c.m.exists(std::string(kSetupLogFolder) + "\\Stage.tmp") &&
                         !c.m.exists(std::string(kSetupLogFolder) + "\\Driver.cat") &&
                         !c.m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey);
              }}});
    return facts;
}

// Whether a fact must hold after a run whose failing calls are `failed` (reference indexes).
bool Applies(const Fact& fact, const std::vector<std::size_t>& failed) {
    if (fact.from == kNone) return true;
    return std::all_of(failed.begin(), failed.end(), [&](std::size_t index) {
        return fact.to == kNone ? index < fact.from : index >= fact.to;
    });
}

void ExpectFacts(const CompleteMachine& complete, Scenario scenario, Ending ending,
                 const std::vector<std::size_t>& failed) {
    for (const Fact& fact : FactsOf(scenario, ending, StepsOf(ReferenceRun(scenario).calls)))
        if (Applies(fact, failed)) {
            EXPECT_TRUE(fact.holds(complete)) << fact.what;
        }
}

// ---- The common checks of every run ----

// Every event of a run names a code and a step of the library's lists, which the documents explain.
void ExpectListed(const platform::Diagnostic& event, void*) {
    const auto listed = [](const auto& list, std::string_view name) {
        return std::find(std::begin(list), std::end(list), name) != std::end(list);
    };
    EXPECT_TRUE(listed(platform::kDiagnosticCodes, event.code)) << "code " << event.code;
    if (!event.step.empty()) {
        EXPECT_TRUE(listed(platform::kDiagnosticSteps, event.step)) << "step " << event.step;
    }
}

// The calls that release a handle, key, listing, library or device list.
bool IsRelease(const winsim::Call& call) {
    for (const char* release :
         {"RegCloseKey", "FindClose", "CloseHandle", "FreeLibrary", "SetupDiDestroyDeviceInfoList"})
        if (call.function == release) return true;
    return false;
}

bool IsSwitchBack(const winsim::Call& call) {
    return call.function == "Wow64EnableWow64FsRedirection" && call.subject == "TRUE";
}

// A run with the given calls failed (indexes into its own faultable calls): a failed
// release leaves what it was to release, and that alone; only a failure of the last
// switch back leaves redirection off, as nothing is left to turn it on.
void ExpectCleanEnd(const winsim::Machine& m, Export which, const std::vector<winsim::Call>& calls,
                    const std::vector<std::size_t>& failed) {
    std::size_t releases = 0;
    bool last_switch_failed = false;
    for (std::size_t index : failed) {
        if (index >= calls.size()) continue;
        releases += IsRelease(calls[index]);
        last_switch_failed = last_switch_failed || (IsSwitchBack(calls[index]) &&
                                                    std::none_of(calls.begin() + static_cast<long>(index) + 1,
                                                                 calls.end(), IsSwitchBack));
    }
    EXPECT_EQ(m.redirection_enabled(), !last_switch_failed);
    EXPECT_EQ(m.open_resources().size(), releases) << testing::PrintToString(m.open_resources());
    ExpectOnlyNamedChanges(which, m.journal());
}

TEST(FaultSweep, TheUntouchedRunsEndAsTheirScenariosSay) {
    for (Scenario scenario : kScenarios) {
        SCOPED_TRACE(Name(scenario));
        const Reference& reference = ReferenceRun(scenario);
        const Ending ending = scenario == Scenario::Rollback ? Ending::RolledBack
                              : scenario == Scenario::InstallNoDevice || scenario == Scenario::UninstallNoDevice
                                  ? Ending::NoDevice
                                  : Ending::Completed;
        EXPECT_EQ(reference.result, ResultOf(ending));
        EXPECT_THAT(reference.calls, testing::Not(testing::IsEmpty()));
        ExpectOnlyNamedChanges(ExportOf(scenario), reference.journal);
        CompleteMachine complete;
        Shape(scenario, complete);
        RunExport(scenario);
        ExpectFacts(complete, scenario, ending, {});
    }
}

// Where SetupAPI cannot remove a chosen INF through the driver store (on a real Windows: a package
// that runs from the store, or a refusal to a 32-bit caller), the file is deleted directly as
// before, and only that package stays in the store, from which the re-enumeration reinstalls it.
TEST(FaultSweep, AFailedStoreCallLeadsToTheDirectDeletion) {
    const Reference& reference = ReferenceRun(Scenario::Uninstall);
    std::vector<std::size_t> store_calls;
    for (std::size_t index = 0; index < reference.calls.size(); ++index)
        if (reference.calls[index].function == "SetupUninstallOEMInfA") store_calls.push_back(index);
    // the scan's oem3 and oem5, and the driver key's oem7
    ASSERT_EQ(store_calls.size(), 3u);
    for (std::size_t index : store_calls) {
        const std::string subject = reference.calls[index].subject;
        SCOPED_TRACE(subject);
        EXPECT_THAT(subject, testing::EndsWith(" 1"));  // SUOI_FORCEDELETE
        CompleteMachine complete;
        winsim::Machine& m = complete.m;
        m.fail_call(reference.first + index, ERROR_IN_WOW64);

        EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);

        for (const char* gone : {kScannedInf, kModelInf, kRegisteredInf, kRegisteredPnf}) EXPECT_FALSE(m.exists(gone)) << gone;
        EXPECT_TRUE(m.exists(kOtherInf));
        EXPECT_TRUE(m.in_driver_store("oem4.inf"));
        const std::string name = subject.substr(0, subject.find(' '));
        const bool stays = EqualNoCase(name, "oem3.inf") || EqualNoCase(name, "oem7.inf");
        EXPECT_EQ(m.in_driver_store("oem3.inf"), EqualNoCase(name, "oem3.inf"));
        EXPECT_EQ(m.in_driver_store("oem7.inf"), EqualNoCase(name, "oem7.inf"));
        const auto codec = std::find_if(m.devices().begin(), m.devices().end(), [](const winsim::Device& device) {
            return !device.hardware_ids.empty() && device.hardware_ids[0] == kHardwareId;
        });
        ASSERT_NE(codec, m.devices().end());
        EXPECT_EQ(!codec->driver_package.empty(), stays);
        EXPECT_THAT(m.open_resources(), testing::IsEmpty());
    }
}

// The calls are swept in shards, so that CTest runs them side by side.
constexpr int kShards = 8;

class FaultSweepShard : public testing::TestWithParam<std::tuple<Scenario, int>> {};

TEST_P(FaultSweepShard, EveryFailureEndsAsTheFailureTablesAllow) {
    const auto [scenario, shard] = GetParam();
    const Reference& reference = ReferenceRun(scenario);
    for (std::size_t index = static_cast<std::size_t>(shard); index < reference.calls.size(); index += kShards) {
        const winsim::Call& faulted = reference.calls[index];
        SCOPED_TRACE(testing::Message() << Name(scenario) << ", call " << index << ": " << faulted.function << " "
                                        << faulted.subject);
        CompleteMachine complete;
        Shape(scenario, complete);
        winsim::Machine& m = complete.m;
        m.fail_call(reference.first + index, ERROR_ACCESS_DENIED);
        const std::size_t trace_start = m.calls().size();
        const Ending ending = EndingOf(scenario, reference.calls, index);

        {
            const platform::ScopedDiagnosticSink listed(ExpectListed, nullptr);
            EXPECT_EQ(RunExport(scenario), ResultOf(ending));
        }

        // the run went as the reference did up to the call that failed
        const auto calls = FaultableCalls(m, trace_start);
        ASSERT_GT(calls.size(), index) << "the call to fail was never made";
        EXPECT_EQ(calls[index].function + " " + calls[index].subject, faulted.function + " " + faulted.subject);
        ExpectCleanEnd(m, ExportOf(scenario), calls, {index});
        ExpectFacts(complete, scenario, ending, {index});
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweepShard,
                         testing::Combine(testing::ValuesIn(kScenarios), testing::Range(0, kShards)),
                         [](const testing::TestParamInfo<std::tuple<Scenario, int>>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---- Pairs ----

// The reference calls of the steps that pairs of failures are swept over: the
// rollback, and the uninstall's removals (from after the device check to the start
// of the installer tool).
std::pair<std::size_t, std::size_t> PairWindow(Scenario scenario) {
    const Reference& reference = ReferenceRun(scenario);
    const Steps s = StepsOf(reference.calls);
    if (scenario == Scenario::Rollback) return {s.rollback, reference.calls.size()};
    return {s.after_device, s.tool_start};
}

// The second failure is the same call as in the reference: its function and subject,
// counted among the calls like it (the first failure, which a fault does not count, aside).
winsim::Fault SecondFailure(const std::vector<winsim::Call>& calls, std::size_t first, std::size_t second) {
    winsim::Fault fault{calls[second].function, ERROR_ACCESS_DENIED, 0, calls[second].subject};
    for (std::size_t i = 0; i <= second; ++i)
        if (i != first && calls[i].function == fault.function &&
            calls[i].subject.find(fault.subject_contains) != std::string::npos)
            ++fault.nth;
    return fault;
}

// The faultable calls of a run that failed by index (`first`) and by `fault`, as winsim counts them.
std::vector<std::size_t> FailedCalls(const std::vector<winsim::Call>& calls, std::size_t first,
                                     const winsim::Fault& fault) {
    std::vector<std::size_t> failed;
    int seen = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (i == first) {
            failed.push_back(i);
            continue;
        }
        if (calls[i].function == fault.function && calls[i].subject.find(fault.subject_contains) != std::string::npos &&
            ++seen == fault.nth)
            failed.push_back(i);
    }
    return failed;
}

class FaultPairs : public testing::TestWithParam<std::tuple<Scenario, int>> {};

TEST_P(FaultPairs, EveryPairOfFailuresEndsAsTheFailureTablesAllow) {
    const auto [scenario, shard] = GetParam();
    const Reference& reference = ReferenceRun(scenario);
    const auto [begin, end] = PairWindow(scenario);
    ASSERT_LT(begin, end);
    std::size_t pair = 0;
    for (std::size_t first = begin; first < end; ++first) {
        for (std::size_t second = first + 1; second < end; ++second) {
            if (pair++ % kShards != static_cast<std::size_t>(shard)) continue;
            SCOPED_TRACE(testing::Message() << Name(scenario) << ", calls " << first << " and " << second << ": "
                                            << reference.calls[first].function << " "
                                            << reference.calls[first].subject << ", "
                                            << reference.calls[second].function << " "
                                            << reference.calls[second].subject);
            CompleteMachine complete;
            Shape(scenario, complete);
            winsim::Machine& m = complete.m;
            m.fail_call(reference.first + first, ERROR_ACCESS_DENIED);
            const winsim::Fault fault = SecondFailure(reference.calls, first, second);
            m.fail(fault);
            const std::size_t trace_start = m.calls().size();
            const Ending ending = EndingOf(scenario, reference.calls, first);

            {
                const platform::ScopedDiagnosticSink listed(ExpectListed, nullptr);
                EXPECT_EQ(RunExport(scenario), ResultOf(ending));
            }
            const auto calls = FaultableCalls(m, trace_start);
            ExpectCleanEnd(m, ExportOf(scenario), calls, FailedCalls(calls, first, fault));
            ExpectFacts(complete, scenario, ending, {first, second});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultPairs,
                         testing::Combine(testing::Values(Scenario::Rollback, Scenario::Uninstall),
                                          testing::Range(0, kShards)),
                         [](const testing::TestParamInfo<std::tuple<Scenario, int>>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
