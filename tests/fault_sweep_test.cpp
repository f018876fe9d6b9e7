// The fault sweep over both exports: on a complete machine, each platform call
// that the export makes fails in turn (that call alone, with access denied), and
// every run must still end with the result that the failure tables allow for the
// step that call belongs to, redirection on, nothing held, and no change outside
// the keys and paths that the sequences name.
#include "sequence_fixture.h"

#include "tessel64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using sequence_testing::CompleteMachine;
using sequence_testing::EqualNoCase;

enum class Export { Install, Uninstall };

LONG RunExport(Export which) {
    return which == Export::Install ? InstallAudio(nullptr, 0, 0) : UnInstallAudio(nullptr, 0, 0);
}

// The faultable calls that the export makes on an untouched complete machine,
// and the index (counted from the machine's start) of the first of them.
struct Reference {
    LONG result = 0;
    std::uint64_t first = 0;
    std::vector<winsim::Call> calls;
    std::vector<winsim::Change> journal;
};

const Reference& ReferenceRun(Export which) {
    static std::map<Export, Reference> runs;
    auto [it, added] = runs.try_emplace(which);
    if (!added) return it->second;
    CompleteMachine complete;
    Reference& reference = it->second;
    reference.first = complete.m.faultable_calls();
    const std::size_t trace_start = complete.m.calls().size();
    reference.result = RunExport(which);
    const auto& calls = complete.m.calls();
    for (std::size_t i = trace_start; i < calls.size(); ++i)
        if (calls[i].faultable) reference.calls.push_back(calls[i]);
    reference.journal = complete.m.journal();
    return reference;
}

// The result that the failure tables give when the reference's call `index` fails.
// Only two failures end a sequence early: the device check (-2) and, for the
// install, the start of the installer tool (-1); the uninstall then starts the
// installed copy. Every other failure is passed over.
LONG ExpectedResult(Export which, const std::vector<winsim::Call>& calls, std::size_t index) {
    const winsim::Call& call = calls[index];
    if (which == Export::Install && call.function == "CreateProcessA" &&
        call.subject.ends_with("\\QEVHDAud\\PkgStage64.exe\" 1"))
        return -1;
    // the device check: from the load of the setup library to its release
    std::size_t load = 0;
    while (load < calls.size() && !(calls[load].function == "LoadLibraryA" && calls[load].subject == "SETUPAPI.DLL"))
        ++load;
    std::size_t release = load;
    while (release < calls.size() && calls[release].function != "FreeLibrary") ++release;
    if (index < load || index > release) return 0;
    // cleaning up after the device was found is not examined
    if (call.function == "SetupDiDestroyDeviceInfoList" || call.function == "FreeLibrary") return 0;
    // an unreadable ID of another device only passes that device over; the codec's is the last one read
    if (call.function == "SetupDiGetDeviceRegistryPropertyA") {
        for (std::size_t later = index + 1; later < release; ++later)
            if (calls[later].function == "SetupDiGetDeviceRegistryPropertyA") return 0;
    }
    return -2;
}

// What the sequences may change: the keys and paths that they name (with the 32-bit
// system folder where the redirection switch is missing, and the folders that the
// Windows folder gives where the shell gives none). An entry covers itself and what
// lies below it.
const std::vector<std::string_view> kInstallMayChange = {
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default",
    "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEV High Definition Audio Driver",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}",
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\AudioSrv",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaResources\\DirectSound",
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories",
    "HKLM\\SYSTEM\\ControlSet001\\Control\\MediaCategories",
    "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\SysTray",
    "HKCU\\Software\\Microsoft\\Multimedia\\Audio",
    "C:\\Windows\\System32\\Tessel64.dll",
    "C:\\Windows\\SysWOW64\\Tessel64.dll",
    "C:\\Windows\\System32\\qevhdcpl.cpl",
    "C:\\Windows\\SysWOW64\\qevhdcpl.cpl",
    "C:\\Windows\\System",
    "C:\\Program Files (x86)\\QEV",
    "C:\\Program Files\\QEV",
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\HD ATarn.lnk",
    "C:\\Users\\Public\\Desktop\\HD ATarn.lnk",
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\HDBusDrv",
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Legacy",
    "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Present",
};
const std::vector<std::string_view> kUninstallMayChange = {
    "C:\\Windows\\System32\\drivers\\qevhduaa.sys",
    "C:\\Windows\\SysWOW64\\drivers\\qevhduaa.sys",
    "C:\\Windows\\System32\\qevhdcpl.cpl",
    "C:\\Windows\\SysWOW64\\qevhdcpl.cpl",
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default",
    "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QEV High Definition Audio Driver",
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\HD ATarn.lnk",
    "C:\\Users\\Public\\Desktop\\HD ATarn.lnk",
    "C:\\Windows\\INF\\wdmaudio.pnf",
    "C:\\Program Files (x86)\\QEV\\QEVudioi",
    "C:\\Program Files (x86)\\QEV\\HDASetup",
    "C:\\Program Files\\QEV\\HDASetup",
    "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
    "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    // the OEM INF copies of the codec: oem3 and oem5 name it, the driver key names oem7
    "C:\\Windows\\INF\\oem3.inf",
    "C:\\Windows\\INF\\oem5.inf",
    "C:\\Windows\\INF\\oem7.inf",
    "C:\\Windows\\INF\\oem7.pnf",
};

bool MayChange(Export which, std::string_view path) {
    for (std::string_view allowed : which == Export::Install ? kInstallMayChange : kUninstallMayChange) {
        if (path.size() < allowed.size() || !EqualNoCase(path.substr(0, allowed.size()), allowed)) continue;
        if (path.size() == allowed.size() || path[allowed.size()] == '\\') return true;
    }
    return false;
}

void ExpectOnlyNamedChanges(Export which, const std::vector<winsim::Change>& journal) {
    for (const auto& change : journal) EXPECT_TRUE(MayChange(which, change.path)) << change.text();
}

// The calls that release a handle, key, listing, library or device list.
bool IsRelease(const winsim::Call& call) {
    for (const char* release :
         {"RegCloseKey", "FindClose", "CloseHandle", "FreeLibrary", "SetupDiDestroyDeviceInfoList"})
        if (call.function == release) return true;
    return false;
}

// Whether call `index` is the export's last switch of redirection back on.
bool IsLastSwitchBack(const std::vector<winsim::Call>& calls, std::size_t index) {
    const auto is_switch_back = [](const winsim::Call& call) {
        return call.function == "Wow64EnableWow64FsRedirection" && call.subject == "TRUE";
    };
    if (!is_switch_back(calls[index])) return false;
    for (std::size_t later = index + 1; later < calls.size(); ++later)
        if (is_switch_back(calls[later])) return false;
    return true;
}

const char* Name(Export which) { return which == Export::Install ? "InstallAudio" : "UnInstallAudio"; }

TEST(FaultSweep, TheUntouchedRunsSucceedWithinTheNamedChanges) {
    for (Export which : {Export::Install, Export::Uninstall}) {
        SCOPED_TRACE(Name(which));
        const Reference& reference = ReferenceRun(which);
        EXPECT_EQ(reference.result, 0);
        EXPECT_THAT(reference.calls, testing::Not(testing::IsEmpty()));
        EXPECT_THAT(reference.journal, testing::Not(testing::IsEmpty()));
        ExpectOnlyNamedChanges(which, reference.journal);
    }
}

// The calls are swept in shards, so that CTest runs them side by side.
constexpr int kShards = 8;

class FaultSweepShard : public testing::TestWithParam<std::tuple<Export, int>> {};

TEST_P(FaultSweepShard, EveryFailureEndsAsTheFailureTablesAllow) {
    const auto [which, shard] = GetParam();
    const Reference& reference = ReferenceRun(which);
    for (std::size_t index = static_cast<std::size_t>(shard); index < reference.calls.size(); index += kShards) {
        const winsim::Call& faulted = reference.calls[index];
        SCOPED_TRACE(testing::Message() << Name(which) << ", call " << index << ": " << faulted.function << " "
                                        << faulted.subject);
        CompleteMachine complete;
        winsim::Machine& m = complete.m;
        m.fail_call(reference.first + index, ERROR_ACCESS_DENIED);
        const std::size_t trace_start = m.calls().size();

        EXPECT_EQ(RunExport(which), ExpectedResult(which, reference.calls, index));

        // the run went as the reference did up to the call that failed
        std::size_t seen = 0;
        for (std::size_t i = trace_start; i < m.calls().size() && seen <= index; ++i) {
            if (!m.calls()[i].faultable) continue;
            if (seen == index) {
                EXPECT_EQ(m.calls()[i].function + " " + m.calls()[i].subject, faulted.function + " " + faulted.subject);
            }
            ++seen;
        }
        EXPECT_GT(seen, index) << "the call to fail was never made";
        // only a failure of the last switch back leaves redirection off: nothing is left to turn it on
        EXPECT_EQ(m.redirection_enabled(), !IsLastSwitchBack(reference.calls, index));
        // a release that fails leaves what it was to release, and that alone
        EXPECT_EQ(m.open_resources().size(), IsRelease(faulted) ? 1u : 0u)
            << testing::PrintToString(m.open_resources());
        ExpectOnlyNamedChanges(which, m.journal());
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweepShard,
                         testing::Combine(testing::Values(Export::Install, Export::Uninstall),
                                          testing::Range(0, kShards)),
                         [](const testing::TestParamInfo<std::tuple<Export, int>>& info) {
                             return std::string(Name(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
