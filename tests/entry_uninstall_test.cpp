#include "sequence_fixture.h"

#include "device/device_scan.h"
#include "entry/uninstall.h"
#include "names.h"
#include "tessel64.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace sequence_testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr const char* kInfScan = "C:\\Windows\\inf\\oem*.inf";
const std::string kDeviceKeyOpened = std::string(names::kEnumRoot) + kHardwareId;

// Every OEM INF file that the machine holds, and those that remain.
const std::vector<std::string> kInfFiles = {kScannedInf, kScannedPnf, kModelInf,      kOtherInf,
                                            kOtherPnf,   kSiblingInf, kRegisteredInf, kRegisteredPnf};
std::vector<std::string> Remaining(const winsim::Machine& m, const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const auto& file : files)
        if (m.exists(file)) out.push_back(file);
    return out;
}

// What the uninstall removes before it starts the installer tool: all of it gone.
void ExpectRemovalsDone(const winsim::Machine& m) {
    EXPECT_FALSE(m.exists(kCodecDriver));
    EXPECT_FALSE(m.exists(kApplet));
    EXPECT_TRUE(m.exists(kCodecDriver32));  // the 32-bit system folder is not the driver's
    EXPECT_TRUE(m.exists(kApplet32));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(m.exists(kProgramsShortcut));
    EXPECT_FALSE(m.exists(kDesktopShortcut));
    EXPECT_FALSE(m.exists(kAppRoot));
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), IsEmpty());
    EXPECT_TRUE(m.string(HKEY_LOCAL_MACHINE, kRunOnceKey, "DelPath").has_value());
    EXPECT_THAT(Remaining(m, kInfFiles), ElementsAre(kOtherInf, kOtherPnf, kSiblingInf));
    // the codec's packages left the driver store with their INF files; the other maker's stays
    std::vector<std::string> packages;
    for (const auto& package : m.driver_packages()) packages.push_back(package.published_name);
    EXPECT_THAT(packages, ElementsAre("oem4.inf"));
}

class UninstallTest : public SequenceTest {};

// ---- The whole sequence ----

TEST_F(UninstallTest, AFullRunRemovesEverythingRunsTheToolAndReenumerates) {
    EXPECT_EQ(Uninstall(), 0);
    ExpectCleanReturn(m);
    ExpectPaused(m, since_, {3000, 1000, 1000});
    ExpectRemovalsDone(m);
    EXPECT_EQ(m.reenumerations(), 1);

    // the files and keys first, the application next, then the INF files of each cleanup
    const auto journal = m.journal_text();
    const std::vector<std::string> files_and_keys = {
        std::string("set attributes ") + kCodecDriver + " 0x80",
        std::string("delete file ") + kCodecDriver,
        std::string("delete file ") + kApplet,
        std::string("delete key ") + kServiceKeySeen + "\\DriverCaps",
        std::string("delete key ") + kServiceKeySeen + "\\InitVerbs",
        std::string("delete key ") + kServiceKeySeen,
        "delete key " + Hklm(kUninstallKey),
    };
    ASSERT_GT(journal.size(), files_and_keys.size() + 4);
    EXPECT_THAT(std::vector<std::string>(journal.begin(), journal.begin() + files_and_keys.size()),
                ElementsAreArray(files_and_keys));
    EXPECT_TRUE(InOrder(
        journal,
        {std::string("delete file ") + kProgramsShortcut, std::string("remove folder ") + kAppRoot,
         std::string("delete file ") + kDesktopShortcut, "delete value " + Hklm(kRunKey) + " QEVJDS",
         "set value " + Hklm(kRunOnceKey) + " DelPath"}));
    // each through SetupAPI, which takes the package out of the driver store with the files
    std::vector<std::string> inf_changes;
    for (const auto& change : m.journal())
        if (change.path.starts_with("C:\\Windows\\INF\\oem") || change.kind == "remove driver package")
            inf_changes.push_back(change.kind == "remove driver package" ? "remove driver package " + change.detail
                                                                         : change.text());
    EXPECT_THAT(inf_changes,
                ElementsAre(std::string("delete file ") + kScannedInf, std::string("delete file ") + kScannedPnf,
                            "remove driver package oem3.inf", std::string("delete file ") + kModelInf,
                            std::string("delete file ") + kRegisteredInf, std::string("delete file ") + kRegisteredPnf,
                            "remove driver package oem7.inf"));
    EXPECT_THAT(Subjects(m, "SetupUninstallOEMInfA"), ElementsAre("oem3.inf 1", "oem5.inf 1", "OEM7.INF 1"));
    // the installer tool uninstalled the device, and the re-enumeration found no codec package to give it
    EXPECT_TRUE(m.devices()[2].driver_package.empty());
    EXPECT_TRUE(std::none_of(journal.begin(), journal.end(),
                             [](const std::string& change) { return change.starts_with("install driver"); }));

    // the package's copy of the tool, after every removal, with redirection still off
    ASSERT_EQ(machine.runs.size(), 1u);
    EXPECT_EQ(machine.runs[0].command_line, kRemovalCommand);
    EXPECT_EQ(machine.runs[0].journal_size, journal.size());
    EXPECT_EQ(machine.runs[0].ticks - since_, 4002u);
    EXPECT_FALSE(machine.runs[0].redirection_enabled);
    ExpectRunToItsEnd(m, StartsOf(m, kInstallerTool).at(0), kRemovalCommand, CREATE_NO_WINDOW);
    EXPECT_THAT(m.calls_of("GetExitCodeProcess"), IsEmpty());
    // after the package's copy, the installed copy's folder is neither tested nor deleted
    EXPECT_TRUE(m.exists(kInstalledTool));
    EXPECT_THAT(Subjects(m, "GetFileAttributesA"), Not(Contains(kInstalledToolFolder)));

    EXPECT_TRUE(
        InOrder(CallTrace(m, {"Wow64EnableWow64FsRedirection", "FindWindowA", "SendMessageA", "SetupDiGetClassDevsA",
                              "DeleteFileA", "RegDeleteKeyA", "RegOpenKeyExA", "FindFirstFileA", "RegOpenKeyA",
                              "CreateProcessA", "WaitForSingleObject", "CloseHandle", "CM_Reenumerate_DevNode"}),
                {
                    "Wow64EnableWow64FsRedirection FALSE",
                    "FindWindowA QEV HD Audio Tarn",
                    "SendMessageA 273",
                    "SetupDiGetClassDevsA",
                    "DeleteFileA C:\\Windows\\system32\\Drivers\\qevhduaa.sys",
                    "DeleteFileA C:\\Windows\\system32\\qevhdcpl.cpl",
                    std::string("RegDeleteKeyA ") + names::kDriverCapsKey,
                    std::string("RegOpenKeyExA ") + names::kRunKey,
                    std::string("FindFirstFileA ") + kInfScan,
                    std::string("RegOpenKeyA ") + kDeviceKeyOpened,
                    std::string("CreateProcessA ") + kRemovalCommand,
                    "WaitForSingleObject 4294967295",
                    std::string("CloseHandle thread of ") + kInstallerTool,
                    "CM_Reenumerate_DevNode",
                }));
    // the pauses: before the device check, after the application removal, after the re-enumeration
    EXPECT_EQ(ClockReadsBetween(m, "SendMessageA", "SetupDiGetClassDevsA"), 3001u);
    EXPECT_EQ(ClockReadsBetween(m, "RegSetValueExA DelPath", std::string("FindFirstFileA ") + kInfScan), 1001u);
    EXPECT_EQ(ClockReadsBetween(m, "CM_Reenumerate_DevNode", ""), 1001u);
    // redirection is off from the start to the return, and turned on once
    EXPECT_THAT(CallTrace(m, {"Wow64EnableWow64FsRedirection"}),
                ElementsAre("Wow64EnableWow64FsRedirection FALSE", "Wow64EnableWow64FsRedirection TRUE"));
    // the call's last line of debug output aside
    const auto last = std::find_if(m.calls().rbegin(), m.calls().rend(),
                                   [](const winsim::Call& call) { return call.function != "OutputDebugStringA"; });
    ASSERT_NE(last, m.calls().rend());
    EXPECT_EQ(last->function, "Wow64EnableWow64FsRedirection");
    // the owner window goes to the system folder lookups and the application removal; the
    // INF scan asks for the Windows folder without one
    EXPECT_THAT(Subjects(m, "SHGetSpecialFolderPathA"),
                ElementsAre("37 owner", "37 owner", "23 owner", "38 owner", "25 owner", "36"));

    EXPECT_THAT(m.message_boxes(), IsEmpty());
    ExpectApplicationEnded(m, machine);
}

// ---- The failure table ----

struct FailureRow {
    const char* label;
    std::function<void(winsim::Machine&)> arrange;
    LONG result;
    bool message_box;
    bool removals_done;
    bool reenumerated;
    std::vector<DWORD> pauses;
};

TEST(UninstallTableTest, EachFailureLeavesWhatItsRowSays) {
    const FailureRow rows[] = {
        {"no matching HD audio device",
         [](winsim::Machine& m) { m.devices()[2].present = false; },
         -2,
         true,
         false,
         false,
         {3000}},
        {"neither copy of the installer tool can be started",
         [](winsim::Machine& m) {
             m.remove(kInstallerTool);
             m.remove(kInstalledTool);
         },
         -1,
         false,
         true,
         false,
         {3000, 1000}},
        {"the installer tool ends with a failure", [](winsim::Machine&) {}, 0, false, true, true, {3000, 1000, 1000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        row.arrange(m);
        const DWORD since = m.ticks();

        EXPECT_EQ(UnInstallAudio(kOwner, 0, 0), row.result);
        ExpectCleanReturn(m);
        ExpectPaused(m, since, row.pauses);
        if (row.message_box) {
            ExpectNoDeviceBox(m);
            // nothing changed but the request to close the application
            EXPECT_THAT(m.journal_text(), IsEmpty());
            EXPECT_THAT(m.processes(), IsEmpty());
        } else {
            EXPECT_THAT(m.message_boxes(), IsEmpty());
        }
        EXPECT_EQ(m.sent_messages().size(), 1u);
        EXPECT_THAT(m.calls_of("GetExitCodeProcess"), IsEmpty());
        if (row.removals_done) ExpectRemovalsDone(m);
        EXPECT_EQ(m.reenumerations(), row.reenumerated ? 1 : 0);
    }
}

TEST_F(UninstallTest, WhatIsMissingOrCannotBeDeletedIsPassedOver) {
    m.remove(kCodecDriver);
    m.set_file_access(kApplet, winsim::Access::ReadOnly);  // in use
    m.create_key(HKEY_LOCAL_MACHINE, std::string(kServiceKey) + "\\Parameters");
    m.delete_key_tree(HKEY_LOCAL_MACHINE, kUninstallKey);
    m.remove(kAppRoot);
    m.remove(kScannedInf);

    EXPECT_EQ(Uninstall(), 0);
    ExpectCleanReturn(m);
    for (const char* function : {"SetFileAttributesA", "DeleteFileA"})
        EXPECT_THAT(Subjects(m, function), Not(Contains(HasSubstr("qevhduaa.sys"))));
    EXPECT_TRUE(m.exists(kApplet));
    // the key stays for its other subkey, without the two of the codec settings
    EXPECT_THAT(m.subkey_names(HKEY_LOCAL_MACHINE, kServiceKey), ElementsAre("Parameters"));
    EXPECT_THAT(Subjects(m, "RegDeleteKeyA"), Not(Contains(HasSubstr("Uninstall"))));
    EXPECT_THAT(Remaining(m, kInfFiles), ElementsAre(kScannedPnf, kOtherInf, kOtherPnf, kSiblingInf));
    EXPECT_EQ(machine.runs_of(kInstallerTool).size(), 1u);
    EXPECT_EQ(m.reenumerations(), 1);
}

TEST_F(UninstallTest, WithoutTheCodecServiceKeyNoneOfItsDeletionsIsTried) {
    m.delete_key_tree(HKEY_LOCAL_MACHINE, kServiceKey);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_THAT(Subjects(m, "RegDeleteKeyA"), ElementsAre(names::kUninstallKey));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
    ExpectCleanReturn(m);
}

TEST_F(UninstallTest, WithoutTheSystemFolderTheCodecFilesStay) {
    m.set_special_folder(CSIDL_SYSTEM, std::nullopt);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_TRUE(m.exists(kCodecDriver));
    EXPECT_TRUE(m.exists(kApplet));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
    EXPECT_EQ(m.reenumerations(), 1);
    ExpectCleanReturn(m);
}

// ---- The installer tool: the package's copy, else the installed one ----

struct ToolRow {
    const char* label;
    std::function<void(winsim::Machine&)> arrange;
    LONG result;
    std::vector<std::string> started;           // the command lines of the starts that happened
    std::optional<std::string> deleted_folder;  // the installed copy's folder, deleted after its run
};

TEST(UninstallTableTest, ThePackagesToolCopyFirstThenTheInstalledOne) {
    const std::string built_folder = "C:\\Program Files\\QEV\\HDASetup";
    const ToolRow rows[] = {
        {"the package's copy", [](winsim::Machine&) {}, 0, {kRemovalCommand}, std::nullopt},
        {"no package copy: the installed copy, and its folder deleted after it",
         [](winsim::Machine& m) { m.remove(kInstallerTool); },
         0,
         {kInstalledRemovalCommand},
         kInstalledToolFolder},
        {"a package copy that does not start",
         [](winsim::Machine& m) {
             m.fail({"CreateProcessA", ERROR_ACCESS_DENIED, 1, ""});
         },
         0,
         {kInstalledRemovalCommand},
         kInstalledToolFolder},
        {"neither copy",
         [](winsim::Machine& m) {
             m.remove(kInstallerTool);
             m.remove(kInstalledTool);
         },
         -1,
         {},
         std::nullopt},
        {"no Program Files folder from the shell: the one built from the Windows folder",
         [built_folder](winsim::Machine& m) {
             m.remove(kInstallerTool);
             m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
             m.register_program(built_folder + "\\PkgStage64.exe");
         },
         0,
         {"\"" + built_folder + "\\PkgStage64.exe\" 2"},
         built_folder},  // 5
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        row.arrange(m);

        EXPECT_EQ(UnInstallAudio(kOwner, 0, 0), row.result);
        ExpectCleanReturn(m);
        std::vector<std::string> started;
        for (const auto& start : m.processes()) started.push_back(start.command_line);
        EXPECT_EQ(started, row.started);
        for (const auto& start : m.processes()) ExpectRunToItsEnd(m, start, start.command_line, CREATE_NO_WINDOW);
        if (row.deleted_folder) {
            EXPECT_FALSE(m.exists(*row.deleted_folder));
            // deleted (through its handle) after the tool had ended
            EXPECT_TRUE(InOrder(CallTrace(m, {"WaitForSingleObject", "CloseHandle", "SetFileInformationByHandle"}),
                                {"WaitForSingleObject", "CloseHandle thread of",
                                 "SetFileInformationByHandle " + *row.deleted_folder}));
        } else {
            EXPECT_TRUE(m.exists(kInstalledToolFolder));
        }
        EXPECT_EQ(m.reenumerations(), row.result == 0 ? 1 : 0);
    }
}

// ---- The INF cleanups and the device ID stem ----

struct CleanupRow {
    const char* label;
    const char* hardware_id;
    bool cleaned;                     // both cleanups ran
    std::vector<std::string> remain;  // the OEM INF files left
};

TEST(UninstallTableTest, BothCleanupsRunOnlyWithAStemThatNamesTheModel) {
    const std::vector<std::string> all = kInfFiles;
    const CleanupRow rows[] = {
        {"the standard form", kHardwareId, true, {kOtherInf, kOtherPnf, kSiblingInf}},
        // cutting 25 characters would leave the vendor prefix, and every model of the vendor would match
        {"no revision part",
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D",
         true,
         {kOtherInf, kOtherPnf, kSiblingInf, kRegisteredInf, kRegisteredPnf}},
        {"a part after the revision",
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001&EXTRA",
         true,
         {kOtherInf, kOtherPnf, kSiblingInf, kRegisteredInf, kRegisteredPnf}},
        {"no subsystem part", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", false, all},
        {"a device number of three digits", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_262&SUBSYS_1A2B3C4D&REV_1001", false,
         all},  // 5
        {"lower case: the registry finds the device key, the scan the lower-case text",
         "hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d&rev_1001",
         true,
         {kScannedInf, kScannedPnf, kModelInf, kOtherInf, kOtherPnf, kSiblingInf}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        m.devices()[2].hardware_ids = {row.hardware_id};

        EXPECT_EQ(UnInstallAudio(kOwner, 0, 0), 0);
        ExpectCleanReturn(m);
        const auto searches = Subjects(m, "FindFirstFileA");
        EXPECT_EQ(std::count(searches.begin(), searches.end(), kInfScan), row.cleaned ? 1 : 0);
        // the registry cleanup receives the device's full hardware ID
        if (row.cleaned) {
            EXPECT_THAT(Subjects(m, "RegOpenKeyA"),
                        ElementsAre(std::string(names::kEnumRoot) + row.hardware_id));
        } else {
            EXPECT_THAT(Subjects(m, "RegOpenKeyA"), IsEmpty());
        }
        EXPECT_EQ(Remaining(m, all), row.remain);
        // the rest of the uninstall goes on
        EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
        EXPECT_EQ(complete.machine.runs.size(), 1u);
        EXPECT_EQ(m.reenumerations(), 1);
    }
}

struct StemRow {
    const char* label;
    const char* hardware_id;
    std::optional<std::string> stem;
};

TEST(DeviceIdStemTest, TheIdCutBeforeItsSubsystemPart) {
    const StemRow rows[] = {
        {"the standard form", kHardwareId, kStem},
        {"no revision part", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D", kStem},
        {"a part after the revision", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001&X", kStem},
        {"two subsystem parts: the first", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1&SUBSYS_2", kStem},
        {"lower case", "hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d&rev_1001",
         "hdaudio\\func_01&ven_7a3c&dev_0262"},  // 5
        {"a stem of 34 characters", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_02620&SUBSYS_1A2B3C4D&REV_1001",
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_02620"},
        {"a stem of 32 characters", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_262&SUBSYS_1A2B3C4D&REV_1001", std::nullopt},
        {"the vendor prefix alone before it", "HDAUDIO\\FUNC_01&VEN_7A3C&SUBSYS_1A2B3C4D&REV_1001", std::nullopt},
        {"no subsystem part", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&REV_1001", std::nullopt},
        {"SUBSYS_ without its ampersand", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262SUBSYS_1A2B3C4D", std::nullopt},  // 10
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(entry::DeviceIdStem(row.hardware_id), row.stem);
    }
}

}  // namespace

namespace {

// After an install and an uninstall on a machine whose driver store holds the codec's packages, a
// later re-enumeration (the next start, a scan for hardware changes) finds no codec package to give
// the device. Where SetupAPI leaves the store as it was, as Wine's does, the driver comes back.
TEST(UninstallStoreTest, NoReenumerationBringsTheCodecDriverBack) {
    for (const auto mode : {winsim::InfUninstall::AsDocumented, winsim::InfUninstall::AsWine8}) {
        const bool documented = mode == winsim::InfUninstall::AsDocumented;
        SCOPED_TRACE(documented ? "as documented" : "as Wine 8");
        CompleteMachine complete;
        auto& m = complete.m;
        m.set_inf_uninstall(mode);
        EXPECT_EQ(InstallAudio(kOwner, 0, 0), 0);
        EXPECT_EQ(UnInstallAudio(kOwner, 0, 0), 0);
        EXPECT_EQ(device::ReenumerateDevices(), 1);

        EXPECT_EQ(m.devices()[2].driver_package, documented ? "" : "oem3.inf");
        EXPECT_EQ(m.in_driver_store("oem3.inf"), !documented);
        EXPECT_EQ(m.in_driver_store("oem7.inf"), !documented);
        EXPECT_TRUE(m.in_driver_store("oem4.inf"));
        // the INF files are gone either way
        EXPECT_THAT(Remaining(m, kInfFiles), ElementsAre(kOtherInf, kOtherPnf, kSiblingInf));
    }
}

}  // namespace
