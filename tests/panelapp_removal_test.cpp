#include "fixture.h"

#include "panelapp/removal.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using testing_support::Hklm;
using testing_support::kAppRoot;
using testing_support::kDesktopShortcut;
using testing_support::kInstalledTool;
using testing_support::kPrecompiledInf;
using testing_support::kProgramsShortcut;
using testing_support::kRunKey;
using testing_support::kRunOnceKey;
using testing_support::MachineTest;
using testing_support::Subjects;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr const char* kCommand =
    "c:\\windows\\system32\\cmd.exe /c del \"C:\\Program Files (x86)\\QEV\\HDASetup\\PkgStage64.exe\"";

class RemoveControlPanelAppTest : public MachineTest {
protected:
    // What a full deployment leaves, with a start-up value of another program beside ours.
    void Deployed(DWORD shortcut_attributes = FILE_ATTRIBUTE_ARCHIVE) {
        m.write_file(kProgramsShortcut, "lnk", shortcut_attributes);
        m.write_file(kDesktopShortcut, "lnk", shortcut_attributes);
        m.write_file(kPrecompiledInf, "pnf");
        m.write_file(std::string(kAppRoot) + "\\HDATarn\\HTarn.exe", "MZ", FILE_ATTRIBUTE_READONLY);
        m.write_file(std::string(kAppRoot) + "\\HDATarn\\Skins\\a.bmp", "BM");
        m.write_file(std::string(kAppRoot) + "\\Old\\left.txt", "old");
        m.write_file(kInstalledTool, "MZ");
        m.set_string(HKEY_LOCAL_MACHINE, kRunKey, "QEVJDS", "\"x\"");
        m.set_string(HKEY_LOCAL_MACHINE, kRunKey, "HDAudTarn", "\"y\" 1");
        m.set_string(HKEY_LOCAL_MACHINE, kRunKey, "Other", "other.exe");
        m.clear_journal();
    }
};

TEST_F(RemoveControlPanelAppTest, RemovesWhatTheDeploymentLeftAndSchedulesTheToolsDeletion) {
    Deployed();
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);

    EXPECT_FALSE(m.exists(kProgramsShortcut));
    EXPECT_FALSE(m.exists(kDesktopShortcut));
    EXPECT_FALSE(m.exists(kPrecompiledInf));
    EXPECT_FALSE(m.exists(kAppRoot));
    EXPECT_TRUE(m.exists("C:\\Program Files (x86)\\QEV"));
    EXPECT_TRUE(m.exists(kInstalledTool));  // left for the run-once command
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), ElementsAre("Other"));

    const auto run_once = m.value(HKEY_LOCAL_MACHINE, kRunOnceKey, "DelPath");
    ASSERT_TRUE(run_once);
    EXPECT_EQ(run_once->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(run_once->data, std::string(kCommand) + '\0');  // the length with the terminating zero

    // the shortcuts, the INF and the folders in the order of the steps, then the registry
    const auto journal = m.journal_text();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), std::string("delete file ") + kProgramsShortcut);
    EXPECT_EQ(journal[1], std::string("delete file ") + kPrecompiledInf);
    const auto desktop = std::find(journal.begin(), journal.end(), std::string("delete file ") + kDesktopShortcut);
    ASSERT_NE(desktop, journal.end());
    EXPECT_EQ(*(desktop - 1), std::string("remove folder ") + kAppRoot);
    EXPECT_THAT(std::vector<std::string>(desktop + 1, journal.end()),
                ElementsAre("delete value " + Hklm(kRunKey) + " QEVJDS",
                            "delete value " + Hklm(kRunKey) + " HDAudTarn",
                            "set value " + Hklm(kRunOnceKey) + " DelPath = REG_SZ \"" + kCommand + "\""));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(RemoveControlPanelAppTest, OnAnEmptyMachineEveryDeletionIsTriedAndOnlyTheRunOnceValueIsWritten) {
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
    EXPECT_THAT(Subjects(m, "DeleteFileA"), ElementsAre(kProgramsShortcut, kDesktopShortcut));
    // the fixed path is opened to be checked before its deletion
    EXPECT_THAT(Subjects(m, "CreateFileA"), ElementsAre("C:\\WINDOWS\\INF\\wdmaudio.pnf"));
    EXPECT_THAT(Subjects(m, "RegDeleteValueA"), ElementsAre("QEVJDS", "HDAudTarn"));
    EXPECT_THAT(Subjects(m, "RemoveDirectoryA"), IsEmpty());
    EXPECT_THAT(Subjects(m, "SetFileInformationByHandle"), IsEmpty());
    EXPECT_THAT(m.journal_text(),
                ElementsAre("set value " + Hklm(kRunOnceKey) + " DelPath = REG_SZ \"" + kCommand + "\""));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(RemoveControlPanelAppTest, ReadOnlyShortcutsAreMadeNormalFirst) {
    Deployed(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
    const auto journal = m.journal_text();
    for (const char* shortcut : {kProgramsShortcut, kDesktopShortcut}) {
        SCOPED_TRACE(shortcut);
        const auto set = std::find(journal.begin(), journal.end(), std::string("set attributes ") + shortcut + " 0x80");
        ASSERT_NE(set, journal.end());
        ASSERT_NE(set + 1, journal.end());
        EXPECT_EQ(*(set + 1), std::string("delete file ") + shortcut);
    }
}

TEST_F(RemoveControlPanelAppTest, WithoutTheApplicationRootNoFolderIsDeleted) {
    m.write_file("C:\\Program Files (x86)\\QEV\\Other\\keep.txt", "keep");
    m.write_file("C:\\Program Files (x86)\\QEV\\HDATarn\\keep.txt", "keep");
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
    // one existence test of the root, and no deletion looks at a path below it
    std::vector<std::string> looked_at;
    for (const auto& subject : Subjects(m, "GetFileAttributesA"))
        if (subject.find("QEV") != std::string::npos) looked_at.push_back(subject);
    EXPECT_THAT(looked_at, ElementsAre(kAppRoot));
    EXPECT_THAT(Subjects(m, "FindFirstFileA"), IsEmpty());
    EXPECT_TRUE(m.exists("C:\\Program Files (x86)\\QEV\\Other\\keep.txt"));
    EXPECT_TRUE(m.exists("C:\\Program Files (x86)\\QEV\\HDATarn\\keep.txt"));
}

TEST_F(RemoveControlPanelAppTest, AFolderTheShellDoesNotGiveSkipsOnlyItsStep) {
    struct Row {
        const char* label;
        int csidl;
        const char* stays;
    };
    const Row rows[] = {
        {"no common Programs folder", CSIDL_COMMON_PROGRAMS, kProgramsShortcut},
        {"no common desktop folder", CSIDL_COMMON_DESKTOPDIRECTORY, kDesktopShortcut},
        // no fallback: the folder built from the Windows folder would be C:\Program Files
        {"no Program Files folder", CSIDL_PROGRAM_FILES, kAppRoot},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m.set_special_folder(CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
        m.set_special_folder(CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop");
        m.set_special_folder(CSIDL_PROGRAM_FILES, "C:\\Program Files (x86)");
        Deployed();
        m.write_file("C:\\Program Files\\QEV\\QEVudioi\\HDATarn\\HTarn.exe", "MZ");
        m.set_special_folder(row.csidl, std::nullopt);
        EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
        for (const char* path : {kProgramsShortcut, kDesktopShortcut, kAppRoot})
            EXPECT_EQ(m.exists(path), path == std::string(row.stays)) << path;
        EXPECT_TRUE(m.exists("C:\\Program Files\\QEV\\QEVudioi\\HDATarn\\HTarn.exe"));
        EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), ElementsAre("Other"));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(RemoveControlPanelAppTest, AStartUpKeyThatRefusesFullAccessEndsItWithTheValuesLeft) {
    for (auto access : {winsim::Access::ReadOnly, winsim::Access::None}) {
        SCOPED_TRACE(access == winsim::Access::ReadOnly ? "read only" : "no access");
        m.set_key_access(HKEY_LOCAL_MACHINE, kRunKey, winsim::Access::Full);
        Deployed();
        m.set_key_access(HKEY_LOCAL_MACHINE, kRunKey, access);
        EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), -1);
        EXPECT_FALSE(m.exists(kProgramsShortcut));
        EXPECT_FALSE(m.exists(kDesktopShortcut));
        EXPECT_FALSE(m.exists(kAppRoot));
        EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), ElementsAre("QEVJDS", "HDAudTarn", "Other"));
        EXPECT_FALSE(m.value(HKEY_LOCAL_MACHINE, kRunOnceKey, "DelPath"));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(RemoveControlPanelAppTest, ThePrecompiledInfIsNamedByItsFixedPath) {
    m.set_windows_folder("E:\\WINNT");
    m.write_file("E:\\WINNT\\INF\\wdmaudio.pnf", "pnf");
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
    EXPECT_TRUE(m.exists("E:\\WINNT\\INF\\wdmaudio.pnf"));
}

class ScheduleUpdaterDeleteTest : public MachineTest {};

TEST_F(ScheduleUpdaterDeleteTest, ARunOnceKeyThatDoesNotOpenWithFullAccessGetsNoValue) {
    struct Row {
        const char* label;
        std::optional<winsim::Access> access;  // nullopt: the key is missing
    };
    const Row rows[] = {
        {"read only", winsim::Access::ReadOnly},
        {"no access", winsim::Access::None},
        {"missing: opened, never created", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m.create_key(HKEY_LOCAL_MACHINE, kRunOnceKey);
        m.set_key_access(HKEY_LOCAL_MACHINE, kRunOnceKey, winsim::Access::Full);
        if (row.access)
            m.set_key_access(HKEY_LOCAL_MACHINE, kRunOnceKey, *row.access);
        else
            m.delete_key_tree(HKEY_LOCAL_MACHINE, kRunOnceKey);
        m.clear_journal();
        EXPECT_EQ(panelapp::ScheduleUpdaterDelete(), -1);
        EXPECT_THAT(m.journal_text(), IsEmpty());
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
