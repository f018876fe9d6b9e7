/*
 * Runs the install sequence on a simulated Windows machine and checks what it changes, which
 * programs it starts and what it returns. One test follows a complete run change by change: stale
 * state is cleared, the bus driver tool runs, settings are written, the installer tool runs, and
 * its result leads to a rollback or to the completion stage. Most others are tables whose rows
 * arrange one difference, run the sequence or a single step of it, and compare the state left
 * behind. Tables of the whole sequence build a complete machine for every row; those that share a
 * fixture across rows must reset it themselves.
 */
#include "sequence_fixture.h"

#include "entry/install.h"
#include "fileutil/file_helpers.h"
#include "names.h"
#include "tessel64.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace sequence_testing;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using testing_support::MachineTest;

namespace {


// Pads to the four digits that the media class keys use, so 5 gives "0005". The buffer holds seven
// characters and the terminator, and snprintf cuts anything longer.
std::string Instance(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}
// The key that the sweep visits for one instance: for 4 it ends in "\0004\GlobalSettings".
std::string GlobalSettings(int instance) {
    return std::string(kMediaClassKey) + "\\" + Instance(instance) + "\\GlobalSettings";
}

// A missing key and a missing value both give false, so a row that deletes an instance needs no
// entry among the kept ones.
bool SensPresent(const winsim::Machine& m, int instance) {
    return m.value(HKEY_LOCAL_MACHINE, GlobalSettings(instance), "SensPresent").has_value();
}

// Adds nothing to the shared fixture but a suite name of its own for the tests of the full
// install.
class InstallTest : public SequenceTest {};

// ---- The whole sequence ----

TEST_F(InstallTest, AFullRunTakesEveryStepInOrderAndReturnsZero) {
    EXPECT_EQ(Install(), 0);
    ExpectCleanReturn(m);
    ExpectPaused(m, since_, {3000, 1000});  // before the device check, and the deployment's closing pause

    // the driver stage, change by change
    const auto journal = m.journal_text();
    // The clean-up is expected entry by entry. Subkeys come before their parent, because
    // RegDeleteKey does not delete a key that still has subkeys.
    std::vector<std::string> stale = {
        std::string("delete key ") + kServiceKeySeen + "\\DriverCaps",
        std::string("delete key ") + kServiceKeySeen + "\\InitVerbs",
        std::string("delete key ") + kServiceKeySeen,
        "delete key " + Hklm(kUninstallKey),
    };
    // One entry for each instance on the machine, in rising order, which pins the direction of the
    // sweep as well.
    for (int instance = 0; instance < kMediaInstances; ++instance)
        stale.push_back(std::string("delete value ") + kMediaClassKeySeen + "\\" + Instance(instance) +
                        "\\GlobalSettings SensPresent");
    // 0x80 is FILE_ATTRIBUTE_NORMAL. It is set before the delete because DeleteFile refuses a
    // read-only file.
    stale.push_back(std::string("set attributes ") + kStaleLibrary + " 0x80");
    stale.push_back(std::string("delete file ") + kStaleLibrary);
    // Starts with the audio service, then creates the parent key before the subkeys that were
    // deleted above. Variant 2 in both subkeys shows that the settings come from the same selected
    // codec variant.
    const std::vector<std::string> settings = {
        std::string("set value ") + kAudioSrvKeySeen + " Start = REG_DWORD 0x2",
        std::string("create key ") + kServiceKeySeen,
        std::string("create key ") + kServiceKeySeen + "\\DriverCaps",
        std::string("set value ") + kServiceKeySeen + "\\DriverCaps Variant = REG_DWORD 0x2",
        std::string("create key ") + kServiceKeySeen + "\\InitVerbs",
        std::string("set value ") + kServiceKeySeen + "\\InitVerbs Variant = REG_DWORD 0x2",
        std::string("set value ") + kServiceKeySeen + "\\InitVerbs Verb0 = type 3, 00 05 17 00",
    };
    // The extra 1 is for the entry after both lists, which is read by index below. Without this
    // check a short journal would send the iterators past its end.
    ASSERT_GE(journal.size(), stale.size() + settings.size() + 1);
    EXPECT_THAT(std::vector<std::string>(journal.begin(), journal.begin() + stale.size()), ElementsAreArray(stale));
    EXPECT_THAT(
        std::vector<std::string>(journal.begin() + stale.size(), journal.begin() + stale.size() + settings.size()),
        ElementsAreArray(settings));
    // the completion stage begins with the tool's result value and ends with the staging folders
    EXPECT_EQ(journal[stale.size() + settings.size()], std::string("delete value ") + kServiceKeySeen + " UpDrvErr");
    // Between the exact beginning and the exact end just the order of some landmarks is checked,
    // so the deployment may gain other changes without breaking this test.
    EXPECT_TRUE(InOrder(journal, {
                                     std::string("copy file ") + kApplet,
                                     std::string("copy file ") + kAppFolder + "\\HTarn.exe from " +
                                         testing_support::kModuleDir + "\\Present\\HDATarn\\HTarn.exe",
                                     std::string("copy file ") + kInstalledTool,
                                     "set value " + Hkcu(kAudioKey) + " DefaultFormat",
                                     "set value " + Hkcu(kSysTrayKey) + " Services = REG_DWORD 0x7",
                                     std::string("set value ") + kDirectSoundKeySeen +
                                         "\\Mixer Defaults Acceleration = REG_DWORD 0x0",
                                     std::string("set value ") + kDirectSoundKeySeen +
                                         "\\Device Presence Emulated = REG_DWORD 0x1",
                                 }));
    // Six entries, two for each staging folder: the file goes before the folder that holds it, and
    // the folders follow in the order of the table.
    EXPECT_THAT(std::vector<std::string>(journal.end() - 6, journal.end()),
                ElementsAre(std::string("delete file ") + kStagingFolders[0] + "\\staged.bin",
                            std::string("remove folder ") + kStagingFolders[0],
                            std::string("delete file ") + kStagingFolders[1] + "\\staged.bin",
                            std::string("remove folder ") + kStagingFolders[1],
                            std::string("delete file ") + kStagingFolders[2] + "\\staged.bin",
                            std::string("remove folder ") + kStagingFolders[2]));

    // the programs, between those changes and pauses
    ASSERT_EQ(machine.runs.size(), 3u);
    // The journal size kept with each run places the program among the changes. A size equal to
    // the stale list means that the bus driver tool started after the whole clean-up and before
    // the first setting.
    EXPECT_EQ(machine.runs[0].command_line, kBusToolCommand);
    EXPECT_EQ(machine.runs[0].journal_size, stale.size());
    EXPECT_EQ(machine.runs[0].ticks - since_, 0u);
    EXPECT_EQ(machine.runs[1].command_line, kInstallerCommand);
    EXPECT_EQ(machine.runs[1].journal_size, stale.size() + settings.size());
    // 3000 for the pause and one more tick of the simulated clock. The final program comes at
    // 4002, which is 3001 and then 1001 for the closing pause.
    EXPECT_EQ(machine.runs[1].ticks - since_, 3001u);
    EXPECT_EQ(machine.runs[2].command_line, kFinalCommand);
    // Equal to the whole journal: the final program starts after the last change, the removal of
    // the staging folders included.
    EXPECT_EQ(machine.runs[2].journal_size, journal.size());
    EXPECT_EQ(machine.runs[2].ticks - since_, 4002u);
    // The redirection is switched off for some file steps and must be on again before a program
    // starts; a switch left off would show here.
    for (const auto& run : machine.runs) EXPECT_TRUE(run.redirection_enabled) << run.command_line;
    ExpectRunToItsEnd(m, StartsOf(m, kBusDriverTool).at(0), kBusToolCommand, 0);
    // The installer tool is the one program of the three that is started without a window.
    ExpectRunToItsEnd(m, StartsOf(m, kInstallerTool).at(0), kInstallerCommand, CREATE_NO_WINDOW);
    ExpectRunToItsEnd(m, StartsOf(m, kFinalProgram).at(0), kFinalCommand, 0);
    // Nobody asks for the exit codes: the installer tool's outcome is read from the registry value
    // UpDrvErr.
    EXPECT_THAT(m.calls_of("GetExitCodeProcess"), IsEmpty());

    // what the journal does not show, in its place among the steps
    EXPECT_TRUE(
        InOrder(CallTrace(m, {"Wow64EnableWow64FsRedirection", "RegDeleteKeyA", "SHGetSpecialFolderPathA",
                              "DeleteFileA", "GetFileVersionInfoSizeA", "CreateProcessA", "RegSetValueExA",
                              "FindWindowA", "SendMessageA", "SetupDiGetClassDevsA", "RegCreateKeyExA",
                              "WaitForSingleObject", "CloseHandle", "RegEnumValueA", "RegDeleteValueA"}),
                {
                    "Wow64EnableWow64FsRedirection FALSE",
                    std::string("RegDeleteKeyA ") + names::kDriverCapsKey,
                    "SHGetSpecialFolderPathA 37 owner",
                    "DeleteFileA C:\\Windows\\system32\\Tessel64.dll",
                    "Wow64EnableWow64FsRedirection TRUE",
                    // the version is read in the 64-bit file system
                    "Wow64EnableWow64FsRedirection FALSE",
                    "GetFileVersionInfoSizeA C:\\Windows\\system32\\drivers\\hdaudbus.sys",
                    "Wow64EnableWow64FsRedirection TRUE",
                    std::string("CreateProcessA ") + kBusToolCommand,
                    "WaitForSingleObject 4294967295",
                    std::string("CloseHandle thread of ") + kBusDriverTool,
                    "RegSetValueExA Start",
                    "FindWindowA QEV HD Audio Tarn",
                    "SendMessageA 273",
                    "SetupDiGetClassDevsA",
                    std::string("RegCreateKeyExA ") + names::kDriverCapsKey,
                    std::string("RegCreateKeyExA ") + names::kInitVerbsKey,
                    std::string("CreateProcessA ") + kInstallerCommand,
                    "WaitForSingleObject 4294967295",
                    std::string("CloseHandle thread of ") + kInstallerTool,
                    "RegEnumValueA",
                    "RegDeleteValueA UpDrvErr",
                    std::string("CreateProcessA ") + kFinalCommand,
                }));
    // the pause lies between the request to close the application and the device check
    EXPECT_EQ(ClockReadsBetween(m, "SendMessageA", "SetupDiGetClassDevsA"), 3001u);
    // the owner window goes to every special-folder lookup of the install and the deployment
    EXPECT_THAT(Subjects(m, "SHGetSpecialFolderPathA"), Each(EndsWith(" owner")));

    // what stays
    for (int instance = 0; instance < kMediaInstances; ++instance) EXPECT_FALSE(SensPresent(m, instance)) << instance;
    // The copy in the 64-bit system folder is the stale one. The 32-bit copy must survive, which
    // fails if the redirection is still on while deleting.
    EXPECT_FALSE(m.exists(kStaleLibrary));
    EXPECT_TRUE(m.exists(kStaleLibrary32));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant"), 2u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Variant"), 2u);
    // The key exists again after the install, so a missing "Stale" value proves that it was
    // deleted and made anew, not just added to.
    EXPECT_FALSE(m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Stale"));
    EXPECT_FALSE(m.dword(HKEY_LOCAL_MACHINE, kServiceKey, "UpDrvErr"));
    EXPECT_EQ(device::SelectedCodec, 1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start"), 2u);
    ExpectApplicationEnded(m, machine);
    EXPECT_THAT(m.message_boxes(), IsEmpty());
    // The content of the test file names the package folder it came from, here the one of the
    // current generation.
    EXPECT_EQ(m.file(std::string(kAppFolder) + "\\HTarn.exe"), "\\Present HTarn.exe");
    for (const char* folder : kStagingFolders) EXPECT_FALSE(m.exists(folder)) << folder;
}

// An option that the install reads and the options table lacks would be left out of the check's
// preview and of the fuzzing: the install reads the table's options, in its order, and no other.
TEST_F(InstallTest, ReadsTheOptionsOfTheOptionsTableInItsOrder) {
    EXPECT_EQ(Install(), 0);
    const std::string options_file = std::string(kOptionsFile) + " [";
    // Collects each option at its first read. An option that is read again later would otherwise
    // appear twice and break the comparison with the table.
    std::vector<std::string> read;
    for (const auto& call : m.calls_of("GetPrivateProfileStringA")) {
        // Reads of other INI files go through the same function and are no setup options.
        if (!call.subject.starts_with(options_file)) continue;
        // A subject reads "file [section] option", so the option starts two characters after the
        // last "] ".
        const std::string option = call.subject.substr(call.subject.rfind("] ") + 2);
        if (std::find(read.begin(), read.end(), option) == read.end()) read.push_back(option);
    }
    EXPECT_THAT(read, ElementsAreArray(names::kSetupOptions));
}

// ---- The failure table of the driver stage ----

struct FailureRow {
    const char* label;
    // Changes the complete machine before the call, so that exactly one step of the driver stage
    // fails.
    std::function<void(winsim::Machine&, SequenceMachine&)> arrange;
    LONG result;
    bool message_box;
    bool installer_ran;
    // What device::SelectedCodec holds after the call; it is a global, so a row without a device
    // must find it at kNoCodec and not at a value from an earlier install.
    LONG selected_codec;
    bool settings_imported;  // the selected variant's codec settings are in the codec service key
    // Rolled back means that the setup log folder is emptied but for its log and the codec service
    // key is deleted.
    bool rolled_back;
};

TEST(InstallTableTest, EachFailureOfTheDriverStageLeavesWhatItsRowSays) {
    // Both failures of the installer tool return -1, but they leave different machines: when the
    // tool did not start there is nothing to roll back and the imported settings stay, while a
    // reported failure removes them again.
    const FailureRow rows[] = {
        {"no matching HD audio device", [](winsim::Machine& m, SequenceMachine&) { m.devices()[2].present = false; },
         -2, true, false, device::kNoCodec, false, false},
        {"the installer tool does not start", [](winsim::Machine& m, SequenceMachine&) { m.remove(kInstallerTool); },
         -1, false, false, 1, true, false},
        {"the installer tool reports failure", [](winsim::Machine&, SequenceMachine& s) { s.updater_result = 0; }, -1,
         false, true, 1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        auto& machine = complete.machine;
        // A file that just the rollback would delete, so its presence afterwards tells whether the
        // rollback ran.
        m.write_file(std::string(kSetupLogFolder) + "\\Earlier.tmp", "from an earlier run");
        row.arrange(m, machine);
        // Taken after the machine is arranged, so that the difference covers the install alone.
        const DWORD since = m.ticks();

        EXPECT_EQ(InstallAudio(kOwner, 0, 0), row.result);
        ExpectCleanReturn(m);
        EXPECT_EQ(m.ticks() - since, 3001u);  // the pause before the device check, nothing more

        // what every row leaves: the stale state cleared, the bus driver updated, the
        // audio service set, the application asked to close
        if (row.message_box) {
            ExpectNoDeviceBox(m);
        } else {
            // A failure without a box is told by the result alone; just the missing device speaks
            // to the user.
            EXPECT_THAT(m.message_boxes(), IsEmpty());
        }
        EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_FALSE(m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Stale"));
        EXPECT_FALSE(SensPresent(m, 0));
        EXPECT_FALSE(m.exists(kStaleLibrary));
        EXPECT_EQ(machine.runs_of(kBusDriverTool).size(), 1u);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start"), 2u);
        EXPECT_EQ(m.sent_messages().size(), 1u);

        EXPECT_EQ(machine.runs_of(kInstallerTool).size(), row.installer_ran ? 1u : 0u);
        EXPECT_THAT(machine.runs_of(kInstalledTool), IsEmpty());
        EXPECT_EQ(device::SelectedCodec, row.selected_codec);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant").has_value(), row.settings_imported);
        EXPECT_EQ(m.exists(std::string(kSetupLogFolder) + "\\Earlier.tmp"), !row.rolled_back);
        // The clean-up always deletes this key first, so it exists at the end only if settings
        // were imported after that and not rolled back. Of the three rows this holds for the tool
        // that did not start.
        EXPECT_EQ(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey), !row.rolled_back && row.settings_imported);
        // no completion stage
        EXPECT_THAT(machine.runs_of(kFinalProgram), IsEmpty());
        // Three marks that the completion stage was not reached: the staging folder is still
        // there, no new application file was added and the old one is unchanged.
        EXPECT_TRUE(m.exists(kStagingFolders[0]));
        EXPECT_FALSE(m.exists(std::string(kAppFolder) + "\\QEVJDS.exe"));
        EXPECT_EQ(m.file(std::string(kAppFolder) + "\\HTarn.exe"), "old application");
    }
}

// ---- The installer tool's result ----

struct ResultRow {
    const char* label;
    // What the installer tool writes to UpDrvErr; without a value it writes none.
    std::optional<DWORD> updater_result;
    // The tool deletes the whole codec service key, so that there is no place left to read a
    // result from.
    bool removes_key;
    LONG result;
    bool application_deployed;  // the deployment needs the codec service key for its applet step
};

TEST(InstallTableTest, TheToolsResultDecidesBetweenRollbackAndCompletion) {
    // Just the low byte decides: 256 is 0x100 with the low byte 0 and rolls back, 257 is 0x101
    // with the low byte 1 and goes on. A result that cannot be found is no failure, so a missing
    // value or key goes on too.
    const ResultRow rows[] = {
        {"UpDrvErr 1 goes on", 1, false, 0, true},
        {"UpDrvErr 0 rolls back", 0, false, -1, false},
        {"UpDrvErr 256 has the low byte 0 and rolls back", 256, false, -1, false},
        {"UpDrvErr 257 has the low byte 1 and goes on", 257, false, 0, true},
        {"no UpDrvErr value goes on", std::nullopt, false, 0, true},
        {"no codec service key goes on", 1, true, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        auto& machine = complete.machine;
        machine.updater_result = row.updater_result;
        machine.updater_removes_key = row.removes_key;

        EXPECT_EQ(InstallAudio(kOwner, 0, 0), row.result);
        ExpectCleanReturn(m);
        const bool completed = row.result == 0;
        EXPECT_EQ(machine.runs_of(kFinalProgram).size(), completed ? 1u : 0u);
        // QEVJDS.exe is not among the old application's files, so it shows that the deployment
        // ran.
        EXPECT_EQ(m.exists(std::string(kAppFolder) + "\\QEVJDS.exe"), row.application_deployed);
        if (completed) {
            // True both when the value was cleared and when the key is gone, which lets the row
            // without a key share the check.
            EXPECT_FALSE(m.dword(HKEY_LOCAL_MACHINE, kServiceKey, "UpDrvErr"));
            EXPECT_EQ(m.tree(kSetupLogFolder).size(), 5u);  // the tool's four files and its folder stay
        } else {
            // The rollback leaves the backup and the log, and takes the key with the settings
            // imported earlier in the same run.
            EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
            EXPECT_THAT(m.tree(kSetupLogFolder), ElementsAre(std::string(kSetupLogFolder) + "\\Backup",
                                                             std::string(kSetupLogFolder) + "\\Backup\\qevhduaa.sys",
                                                             std::string(kSetupLogFolder) + "\\QEVSETUP.LOG"));
        }
    }
}

struct UpdaterRow {
    const char* label;
    std::vector<std::pair<std::string, winsim::Value>> values;  // nothing at all: no key
    LONG result;
};

// Copies the four bytes as they lie in memory. On Windows the low byte comes first, so 256 is
// stored as 00 01 00 00 and a reader of the first byte gets 0.
winsim::Value Dword(DWORD data) { return {REG_DWORD, std::string(reinterpret_cast<const char*>(&data), 4)}; }

class UpdaterResultTest : public MachineTest {};

// Three kinds of answer must stay apart: 0 is the failure that leads to the rollback, -1 means
// that no result was read, and any other byte counts as success.
TEST_F(UpdaterResultTest, UpdaterSucceededReadsTheLastValueNamedLikeUpDrvErr) {
    // 308 characters with the wanted text at the front. Even so it must not match, which shows
    // that a name that does not fit is skipped and not compared in part.
    const std::string long_name = "UpDrvErr" + std::string(300, 'x');
    // The name has to contain "UpDrvErr" in this letter case, and the last match wins: 0 followed
    // by 7 gives 7. The last row has 251 and 8 characters, 259 together, the longest name shown to
    // fit.
    const UpdaterRow rows[] = {
        {"no codec service key", {}, -1},
        {"a key without values", {{"", {}}}, -1},
        {"1", {{"UpDrvErr", Dword(1)}}, 1},
        {"0 is the failure", {{"UpDrvErr", Dword(0)}}, 0},
        {"256 keeps its low byte, 0", {{"UpDrvErr", Dword(256)}}, 0},  // 5
        {"0x1FF keeps its low byte, 255", {{"UpDrvErr", Dword(0x1FF)}}, 255},
        {"a name that contains it counts", {{"LastUpDrvErrCode", Dword(0)}}, 0},
        {"the name is compared with its case", {{"updrverr", Dword(0)}}, -1},
        {"a later match replaces an earlier one",
         {{"UpDrvErr", Dword(0)}, {"Other", Dword(0)}, {"UpDrvErr2", Dword(7)}},
         7},
        {"an unreadable match gives -1", {{"UpDrvErr", {REG_SZ, std::string("failed") + '\0'}}}, -1},  // 10
        {"a name too long for the buffer names no value when cut", {{long_name, Dword(0)}}, -1},
        {"a short value is read as far as it goes", {{"UpDrvErr", {REG_BINARY, "\x02"}}}, 2},
        {"a name of 259 characters that ends in it fits the buffer", {{std::string(251, 'x') + "UpDrvErr", Dword(3)}}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // All rows share one machine, so values of the row before would otherwise count as
        // matches.
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kServiceKey);
        for (const auto& [name, value] : row.values) {
            // An empty name stands for a key without values. A row whose list is empty never gets
            // here and leaves the key missing.
            if (name.empty())
                m.create_key(HKEY_LOCAL_MACHINE, kServiceKey);
            else
                m.set_value(HKEY_LOCAL_MACHINE, kServiceKey, name, value.type, value.data);
        }
        EXPECT_EQ(entry::UpdaterSucceeded(), row.result);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

// Clearing is stricter than reading: the reader accepts any name that contains the text, while
// this deletes just the exact one and leaves "LastUpDrvErr" alone.
TEST_F(UpdaterResultTest, ClearUpdaterErrorDeletesOnlyTheValueNamedUpDrvErr) {
    EXPECT_EQ(entry::ClearUpdaterError(), -1);  // no codec service key
    m.set_dword(HKEY_LOCAL_MACHINE, kServiceKey, "UpDrvErr", 0);
    m.set_dword(HKEY_LOCAL_MACHINE, kServiceKey, "LastUpDrvErr", 0);
    EXPECT_EQ(entry::ClearUpdaterError(), 1);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kServiceKey), ElementsAre("LastUpDrvErr"));
    // Nothing to delete still counts as done. The -1 is for a key that cannot be opened for the
    // change, whether missing or read-only.
    EXPECT_EQ(entry::ClearUpdaterError(), 1);  // nothing left to delete
    m.set_key_access(HKEY_LOCAL_MACHINE, kServiceKey, winsim::Access::ReadOnly);
    EXPECT_EQ(entry::ClearUpdaterError(), -1);
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

// ---- The rollback ----

class RollbackTest : public MachineTest {
protected:
    // Gives the codec service key two subkeys and a value, so that the rollback has to remove a
    // tree and not just an empty key.
    void SetUp() override {
        MachineTest::SetUp();
        m.set_dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant", 2);
        m.set_dword(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Variant", 2);
        m.set_dword(HKEY_LOCAL_MACHINE, kServiceKey, "UpDrvErr", 0);
    }
    // Fills the folder with one entry for each case the rollback must tell apart: log names, a
    // name that differs from them in letter case, an ordinary file, a read-only file and a
    // subfolder.
    void LogFolder(const std::string& folder) {
        for (const char* name : {"QEVSETUP.LOG", "QEVSETUP.LOG.1", "Old_qevsetup.log", "Stage.tmp"})
            m.write_file(folder + "\\" + name, name);
        m.write_file(folder + "\\Driver.cat", "cat", FILE_ATTRIBUTE_READONLY);
        // Writing the file creates the subfolder as well, so the attribute can be set on it just
        // after this.
        m.write_file(folder + "\\Backup\\qevhduaa.sys", "old driver");
        m.set_attributes(folder + "\\Backup", FILE_ATTRIBUTE_READONLY);
    }
};

// A name is kept when it contains "QEVSETUP.LOG" in this letter case. So "QEVSETUP.LOG.1" stays
// and "Old_qevsetup.log" goes, and the subfolder stays with all it holds.
TEST_F(RollbackTest, EmptiesTheLogFolderButForTheLogAndDeletesTheCodecKey) {
    const std::string folder = kSetupLogFolder;
    LogFolder(folder);
    // A listing also returns "..", which names this parent folder. Attributes that differ from the
    // normal ones make a change through that entry visible.
    m.set_attributes("C:\\Program Files (x86)\\QEV", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // Drops the entries of the set-up, so that the order checked below is that of the rollback
    // alone.
    m.clear_journal();

    EXPECT_EQ(entry::RollbackDriverInstall(), 1);
    EXPECT_THAT(m.list(folder), UnorderedElementsAre("QEVSETUP.LOG", "QEVSETUP.LOG.1", "Backup"));
    EXPECT_TRUE(m.exists(folder + "\\Backup\\qevhduaa.sys"));
    // folders keep their attributes: the subfolder, and the parent that ".." names
    EXPECT_EQ(m.attributes(folder + "\\Backup"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(m.attributes("C:\\Program Files (x86)\\QEV"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
    // The read-only file needs its attributes reset before it can be deleted, and the subkey has
    // to go before its parent.
    EXPECT_TRUE(InOrder(m.journal_text(),
                        {"set attributes " + folder + "\\Driver.cat 0x80", "delete file " + folder + "\\Driver.cat",
                         std::string("delete key ") + kServiceKeySeen + "\\DriverCaps",
                         std::string("delete key ") + kServiceKeySeen}));
    // the Program Files folder is asked for without an owner window
    EXPECT_THAT(Subjects(m, "SHGetSpecialFolderPathA"), ElementsAre("38"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

// Describes one run of the rollback by itself, without the install sequence around it.
struct RollbackRow {
    const char* label;
    std::function<void(winsim::Machine&)> arrange;
    LONG result;
    std::string emptied;  // the folder emptied but for the log; empty: none
    bool key_deleted;
};

// The codec service key is deleted only after the folder has been listed to its end. If the folder
// is missing or the listing breaks off, the result is -1 and the key stays.
TEST(RollbackTableTest, WithoutAListingToTheEndNothingIsRolledBack) {
    const RollbackRow rows[] = {
        {"no setup log folder", [](winsim::Machine&) {}, -1, "", false},
        {"the listing fails before its end",
         [](winsim::Machine& m) {
             // The folder exists and its listing starts, so the failure is met in the middle and
             // not at the opening.
             m.make_folders(kSetupLogFolder);
             m.fail({"FindNextFileA", ERROR_ACCESS_DENIED, 1, ""});
         },
         -1, "", false},
        {"the shell gives no Program Files folder: it is built from the Windows folder",
         [](winsim::Machine& m) {
             // With no answer from the shell the folder is built as "C:\Program Files", without
             // "(x86)", so the files are placed there.
             m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
             m.write_file("C:\\Program Files\\QEV\\Setup\\QEVSETUP.LOG", "log");
             m.write_file("C:\\Program Files\\QEV\\Setup\\Stage.tmp", "stage");
         },
         1, "C:\\Program Files\\QEV\\Setup", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        // The key must exist in every row; otherwise its absence afterwards would not prove that
        // the rollback deleted it.
        m.set_dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant", 2);
        row.arrange(m);
        EXPECT_EQ(entry::RollbackDriverInstall(), row.result);
        if (!row.emptied.empty()) {
            EXPECT_THAT(m.list(row.emptied), ElementsAre("QEVSETUP.LOG"));
        }
        EXPECT_EQ(m.key_exists(HKEY_LOCAL_MACHINE, kServiceKey), !row.key_deleted);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

// ---- Media class sweep ----

struct SweepRow {
    const char* label;
    std::function<void(winsim::Machine&)> arrange;
    // Also the end of the loop that checks the instances, so a row that adds instances has to
    // raise it.
    int highest;         // the highest instance number on the machine
    std::set<int> kept;  // instances whose "SensPresent" stays
};

// The sweep counts up from 0000 and a missing instance key ends it, while trouble below an
// existing instance just passes that one over. With 0005 gone, 0000 to 0004 are cleaned and 0006
// to 0011 keep their value.
TEST(InstallTableTest, TheMediaClassSweepStopsAtTheFirstMissingInstance) {
    const SweepRow rows[] = {
        {"twelve instances, all visited", [](winsim::Machine&) {}, 11, {}},
        {"a missing 0005 ends the sweep though 0006 exists",
         [](winsim::Machine& m) { m.delete_key_tree(HKEY_LOCAL_MACHINE, std::string(kMediaClassKey) + "\\0005"); },
         11,
         {6, 7, 8, 9, 10, 11}},
        {"an instance without GlobalSettings is passed over",
         [](winsim::Machine& m) { m.delete_key_tree(HKEY_LOCAL_MACHINE, GlobalSettings(4)); },
         11,
         {}},
        {"GlobalSettings that refuse writes keep their value",
         [](winsim::Machine& m) { m.set_key_access(HKEY_LOCAL_MACHINE, GlobalSettings(3), winsim::Access::ReadOnly); },
         11,
         {3}},
        {"an instance key readable only still counts",
         [](winsim::Machine& m) {
             // The write is needed on GlobalSettings and not on the instance key above it, so this
             // instance is cleaned like the others.
             m.set_key_access(HKEY_LOCAL_MACHINE, std::string(kMediaClassKey) + "\\0002", winsim::Access::ReadOnly);
         },
         11,
         {}},  // 5
        {"no more than 597 instances, 0000 to 0596",
         [](winsim::Machine& m) {
             // Fills the gap up to 597 without a hole, 598 instances in all, so it is the limit
             // and not a missing key that spares the last one.
             for (int instance = kMediaInstances; instance <= 597; ++instance)
                 m.set_dword(HKEY_LOCAL_MACHINE, GlobalSettings(instance), "SensPresent", 1);
         },
         597,
         {597}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        row.arrange(m);
        EXPECT_EQ(InstallAudio(kOwner, 0, 0), 0);
        // Every instance is checked, not just the kept ones, so the table also proves that the
        // others were cleaned.
        for (int instance = 0; instance <= row.highest; ++instance) {
            EXPECT_EQ(SensPresent(m, instance), row.kept.count(instance) == 1) << instance;
        }
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

// ---- The stale library and the bus driver ----

TEST_F(InstallTest, WithoutAStaleLibraryNothingIsDeletedAndTheInstallGoesOn) {
    // Leaves the 32-bit copy as the only one, which must not be taken for the stale library.
    m.remove(kStaleLibrary);
    EXPECT_EQ(Install(), 0);
    // Other files may still be deleted during the install, so just the calls that name the library
    // are ruled out.
    for (const char* function : {"SetFileAttributesA", "DeleteFileA"})
        for (const auto& subject : Subjects(m, function)) EXPECT_THAT(subject, Not(EndsWith("Tessel64.dll")));
    EXPECT_TRUE(m.exists(kStaleLibrary32));
    EXPECT_EQ(machine.runs.size(), 3u);
    ExpectCleanReturn(m);
}

// Two steps depend on the system folder, the removal of the stale library and the version check of
// the bus driver. Both are passed over, and the installer tool runs all the same.
TEST_F(InstallTest, WithoutTheSystemFolderTheStaleLibraryStaysAndTheBusDriverIsNotChecked) {
    m.set_special_folder(CSIDL_SYSTEM, std::nullopt);
    EXPECT_EQ(Install(), 0);
    EXPECT_TRUE(m.exists(kStaleLibrary));
    EXPECT_THAT(m.calls_of("GetFileVersionInfoSizeA"), IsEmpty());
    EXPECT_THAT(machine.runs_of(kBusDriverTool), IsEmpty());
    EXPECT_EQ(machine.runs_of(kInstallerTool).size(), 1u);
    ExpectCleanReturn(m);
}

struct BusDriverRow {
    const char* label;
    std::optional<std::array<WORD, 4>> version;  // of the 64-bit bus driver; nullopt: no such file
    std::array<WORD, 4> version32;               // of the 32-bit one
    bool tool_in_package;
    bool tool_runs;
};

TEST(InstallTableTest, TheBusDriverToolRunsForTheKnownOldVersionOnly) {
    const std::array<WORD, 4> current = {6, 1, 7600, 16385};
    const std::array<WORD, 4> old = {5, 10, 1, 5012};
    const BusDriverRow rows[] = {
        {"5.10.1.5012", old, current, true, true},
        {"a fourth number that begins with 5012", std::array<WORD, 4>{5, 10, 1, 50123}, current, true, true},
        {"5.10.1.5011", std::array<WORD, 4>{5, 10, 1, 5011}, current, true, false},
        {"5.10.1.501", std::array<WORD, 4>{5, 10, 1, 501}, current, true, false},
        {"5.10.10.5012", std::array<WORD, 4>{5, 10, 10, 5012}, current, true, false},  // 5
        {"a current version", current, current, true, false},
        {"only the 32-bit copy is old: the 64-bit one counts", current, old, true, false},
        {"no bus driver file", std::nullopt, old, true, false},
        {"the tool is not in the package", old, current, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        if (row.version) {
            const auto& v = *row.version;
            m.set_file_version(kBusDriver, v[0], v[1], v[2], v[3]);
        } else {
            // A missing file has to be told apart from a file without a version, so the bus driver
            // itself is removed.
            m.remove(kBusDriver);
        }
        // The 32-bit copy always gets a version, in some rows the opposite one, so a read through
        // the redirection would give the wrong answer.
        m.set_file_version(kBusDriver32, row.version32[0], row.version32[1], row.version32[2], row.version32[3]);
        if (!row.tool_in_package) m.remove(kBusDriverTool);

        EXPECT_EQ(InstallAudio(kOwner, 0, 0), 0);
        const auto starts = StartsOf(m, kBusDriverTool);
        // An ASSERT, because the next line takes the first start by index.
        ASSERT_EQ(starts.size(), row.tool_runs ? 1u : 0u);
        if (row.tool_runs) ExpectRunToItsEnd(m, starts[0], kBusToolCommand, 0);
        ExpectCleanReturn(m);
    }
}

class VersionTextTest : public MachineTest {};

struct VersionRow {
    const char* label;
    const char* path;
    // Without a version the row keeps what the loop gives the file: 5.10.1.5012 for the 64-bit bus
    // driver and none for plain.sys.
    std::optional<std::array<WORD, 4>> version;  // nullopt: none written
    const char* fault;                           // a call that fails, or nullptr
    std::string text;
};

// The text ends in a newline, and every failure gives an empty text, whether the file, its version
// or a call is missing.
TEST_F(VersionTextTest, GetFileVersionTextWritesTheFourNumbersOfTheFixedVersion) {
    const VersionRow rows[] = {
        {"a version", kBusDriver, std::array<WORD, 4>{6, 1, 7600, 16385}, nullptr, "6.1.7600.16385\n"},
        {"zeros", kBusDriver, std::array<WORD, 4>{0, 0, 0, 0}, nullptr, "0.0.0.0\n"},
        {"the largest numbers", kBusDriver, std::array<WORD, 4>{65535, 65535, 65535, 65535}, nullptr,
         "65535.65535.65535.65535\n"},
        {"a system folder path names the 64-bit file", kBusDriver, std::nullopt, nullptr, "5.10.1.5012\n"},
        {"a file without a version", "C:\\Windows\\System32\\drivers\\plain.sys", std::nullopt, nullptr, ""},  // 5
        {"no such file", "C:\\Windows\\System32\\drivers\\missing.sys", std::nullopt, nullptr, ""},
        {"the version information does not read", kBusDriver, std::array<WORD, 4>{6, 1, 7600, 16385},
         "GetFileVersionInfoA", ""},
        {"the root block does not read", kBusDriver, std::array<WORD, 4>{6, 1, 7600, 16385}, "VerQueryValueA", ""},
        {"no block could be had", kBusDriver, std::array<WORD, 4>{6, 1, 7600, 16385}, "GlobalAlloc", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The fixture is shared by the rows, so the fault of one row would still be in force in
        // the next.
        m.clear_faults();
        m.write_file(kBusDriver, "64-bit");
        m.set_file_version(kBusDriver, 5, 10, 1, 5012);
        m.write_file(kBusDriver32, "32-bit");
        // The two copies differ in version, so the text shows which of them was read.
        m.set_file_version(kBusDriver32, 6, 0, 6000, 16386);
        m.write_file("C:\\Windows\\System32\\drivers\\plain.sys", "plain");
        if (row.version) {
            const auto& v = *row.version;
            m.set_file_version(row.path, v[0], v[1], v[2], v[3]);
        }
        if (row.fault) m.fail({row.fault, ERROR_ACCESS_DENIED, 0, ""});
        // Fills the buffer with a character that no version has, so leftovers from before the call
        // cannot pass for zeros written by it.
        std::memset(entry::VersionText, 'x', sizeof entry::VersionText);

        // The first character is returned as a quick answer to whether there is a text:
        // "6.1.7600.16385" gives '6' and a failure gives a zero character.
        const char first = entry::GetFileVersionText(row.path);
        EXPECT_EQ(std::string(entry::VersionText), row.text);
        EXPECT_EQ(first, row.text.empty() ? '\0' : row.text[0]);
        // the rest of the buffer is zero
        EXPECT_EQ(std::count(std::begin(entry::VersionText) + row.text.size(), std::end(entry::VersionText), '\0'),
                  static_cast<std::ptrdiff_t>(sizeof entry::VersionText - row.text.size()));
        ExpectCleanReturn(m);
    }
}

// ---- The device and the codec settings ----

struct DeviceRow {
    const char* label;
    const char* hardware_id;
    LONG selected_codec;
    // Read from both settings keys, so that a row would fail if just one of them were imported.
    std::optional<DWORD> variant;  // the codec settings imported; nullopt: none
    const char* application;       // the deployed application's HTarn.exe
};

// The device check and the codec table are separate: any model of the maker passes the check, but
// a model that the table lacks selects no codec. The install then returns 0 with no settings
// imported and no application deployed.
TEST(InstallTableTest, TheDeviceSelectsTheCodecSettingsVariant) {
    // Codec 0 is the one model here that takes variant 1 and the Legacy folder; the others with a
    // codec take variant 2 and Present. The lower-case row shows that the model is matched without
    // regard to case.
    const DeviceRow rows[] = {
        {"a current model", kHardwareId, 1, 2u, "\\Present HTarn.exe"},
        {"the legacy model", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0260&SUBSYS_1A2B3C4D&REV_1001", 0, 1u,
         "\\Legacy HTarn.exe"},
        {"a model in lower case", "hdaudio\\func_01&ven_7a3c&dev_0290&subsys_1a2b3c4d&rev_1001", 15, 2u,
         "\\Present HTarn.exe"},
        {"a model of the maker not in the table passes the check",
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0299&SUBSYS_1A2B3C4D&REV_1001", device::kNoCodec, std::nullopt, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        auto& machine = complete.machine;
        // Replaces the IDs of the codec device before the install looks at it; the other devices
        // stay as they are.
        m.devices()[2].hardware_ids = {row.hardware_id};

        EXPECT_EQ(InstallAudio(kOwner, 0, 0), 0);
        EXPECT_EQ(device::SelectedCodec, row.selected_codec);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDriverCapsKey, "Variant"), row.variant);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kInitVerbsKey, "Variant"), row.variant);
        // Empty when the file does not exist: the old application was removed and nothing was put
        // in its place.
        const auto application = m.file(std::string(kAppFolder) + "\\HTarn.exe");
        if (row.application)
            EXPECT_EQ(application, row.application);
        else
            EXPECT_FALSE(application.has_value());
        // the installer tool and, from the current generation's folder, the final program run all the same
        EXPECT_EQ(machine.runs_of(kInstallerTool).size(), 1u);
        EXPECT_EQ(machine.runs_of(kFinalProgram).size(), 1u);
        EXPECT_THAT(m.message_boxes(), IsEmpty());
        ExpectCleanReturn(m);
    }
}

// With no window to find, no close request is sent, and this is no reason for the install to fail.
TEST_F(InstallTest, WithoutARunningApplicationNothingIsAskedToClose) {
    m.remove_window(machine.app_window);
    EXPECT_EQ(Install(), 0);
    EXPECT_THAT(m.sent_messages(), IsEmpty());
    ExpectCleanReturn(m);
}

// Without the switch a 32-bit process cannot reach the real system folder. The library is then
// deleted from the 32-bit folder and the 64-bit one stays, and the bus driver's version is that of
// the 32-bit copy, which does not call for the tool.
TEST_F(InstallTest, WithoutTheRedirectionSwitchTheInstallRunsToItsEnd) {
    m.remove_redirection_switch();
    EXPECT_EQ(Install(), 0);
    EXPECT_THAT(m.calls_of("Wow64EnableWow64FsRedirection"), IsEmpty());
    // the 32-bit process's own system folder is then the one looked in, for the stale
    // library and for the bus driver's version
    EXPECT_FALSE(m.exists(kStaleLibrary32));
    EXPECT_TRUE(m.exists(kStaleLibrary));
    EXPECT_THAT(machine.runs_of(kBusDriverTool), IsEmpty());
    EXPECT_EQ(machine.runs_of(kInstallerTool).size(), 1u);
    EXPECT_EQ(machine.runs_of(kFinalProgram).size(), 1u);
    ExpectCleanReturn(m);
}

// ---- The completion stage ----

struct CompletionRow {
    const char* label;
    std::function<void(winsim::Machine&)> arrange;
    bool final_program_runs;
    bool deployed_to_its_end;  // the installer tool's copy is made at the deployment's end
};

// Once the driver is in place the result is 0 whatever happens next. The rows break the completion
// stage at different steps and check that the later ones still run.
TEST(InstallTableTest, NoStepOfTheCompletionStageChangesTheResult) {
    // The read-only Run key makes the deployment stop before its end, so its last copy is missing,
    // yet the settings, the staging folders and the final program are dealt with as usual.
    const CompletionRow rows[] = {
        {"everything there", [](winsim::Machine&) {}, true, true},
        {"no staging folders", [](winsim::Machine& m) { m.remove(kStagingRoot); }, true, true},
        {"no final program in the package", [](winsim::Machine& m) { m.remove(kFinalProgram); }, false, true},
        {"the deployment fails early",
         [](winsim::Machine& m) { m.set_key_access(HKEY_LOCAL_MACHINE, kRunKey, winsim::Access::ReadOnly); }, true,
         false},
        {"the final program does not start",
         [](winsim::Machine& m) {
             // Aimed at the final program alone. If the installer tool also failed to start, the
             // result would be -1 and this stage would not be reached.
             m.fail({"CreateProcessA", ERROR_ACCESS_DENIED, 0, "qevaudXP"});
         },
         false, true},  // 5
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        CompleteMachine complete;
        auto& m = complete.m;
        auto& machine = complete.machine;
        // Removed beforehand, so that finding it afterwards proves a copy made by this run.
        m.remove(kInstalledTool);
        row.arrange(m);

        EXPECT_EQ(InstallAudio(kOwner, 0, 0), 0);
        EXPECT_EQ(m.exists(kInstalledTool), row.deployed_to_its_end);
        // the steps after the deployment run whatever it did
        EXPECT_EQ(m.string(HKEY_CURRENT_USER, kAudioKey, "DefaultFormat"), "Studio CD");
        EXPECT_EQ(m.dword(HKEY_CURRENT_USER, kSysTrayKey, "Services"), 7u);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, std::string(kDirectSoundKey) + "\\Device Presence", "Emulated"), 1u);
        for (const char* folder : kStagingFolders) EXPECT_FALSE(m.exists(folder)) << folder;
        EXPECT_EQ(machine.runs_of(kFinalProgram).size(), row.final_program_runs ? 1u : 0u);
        ExpectCleanReturn(m);
    }
}

class StagingFoldersTest : public MachineTest {};

struct StagingRow {
    const char* label;
    // Indexes into kStagingFolders, from 0 to 2.
    std::vector<int> present;  // which of the three staging folders exist
    SetupStatus status;
};

// Each folder is tried whatever became of the one before, and the status of the last is returned.
// So a missing first folder still gives success, while a missing last one gives kTreeNoPath
// although the other two were deleted.
TEST_F(StagingFoldersTest, DeleteStagingFoldersGivesTheStatusOfTheLast) {
    const StagingRow rows[] = {
        {"all three", {0, 1, 2}, kSetupSuccess},
        {"the last one missing", {0, 1}, fileutil::kTreeNoPath},
        {"the first one missing", {1, 2}, kSetupSuccess},
        {"none", {}, fileutil::kTreeNoPath},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Clears what a failed row might have left, so that just the folders listed for this row
        // exist.
        m.remove(kStagingRoot);
        // The file lies one level down, so deleting the staging folder has to go through a
        // subfolder too.
        for (int folder : row.present) m.write_file(std::string(kStagingFolders[folder]) + "\\Sub\\staged.bin", "x");
        EXPECT_EQ(entry::DeleteStagingFolders(), row.status);
        for (const char* folder : kStagingFolders) EXPECT_FALSE(m.exists(folder)) << folder;
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
