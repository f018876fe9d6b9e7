// The install runs as administrator over folders that others can write. Nothing that others
// placed on the machine (names that the ANSI listing changes, links, hard links, files held
// open, a library whose own path cannot be had, registry text that fills its buffer) makes the
// library delete, reset, overwrite or start anything outside the folders and programs that
// each operation names.
#include "entry/install.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "fileutil/tree_copy.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/removal.h"
#include "platform/paths.h"
#include "sequence_fixture.h"
#include "tessel64.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using sequence_testing::CompleteMachine;
using sequence_testing::SequenceTest;
using testing_support::MachineTest;
using ::testing::IsEmpty;

namespace {

constexpr const char* kStaging = "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\HDBusDrv";

// What lies outside every folder the library works in, and must be there afterwards as it was.
constexpr const char* kVictimFile = "C:\\keep\\victim.txt";
constexpr const char* kVictimFolderFile = "C:\\keep\\victimdir\\precious.txt";

void PlantVictims(winsim::Machine& m) {
    m.write_file(kVictimFile, "victim");
    m.write_file(kVictimFolderFile, "precious", FILE_ATTRIBUTE_READONLY);
}

void ExpectVictimsIntact(const winsim::Machine& m) {
    EXPECT_EQ(m.file(kVictimFile), "victim");
    EXPECT_EQ(m.file(kVictimFolderFile), "precious");
    EXPECT_EQ(m.attributes(kVictimFolderFile), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Every change the journal records lies below one of `folders`.
::testing::AssertionResult ChangesOnlyBelow(const winsim::Machine& m, std::initializer_list<std::string_view> folders) {
    for (const auto& change : m.journal()) {
        bool inside = false;
        for (std::string_view folder : folders)
            inside = inside || (sequence_testing::EqualNoCase(change.path.substr(0, folder.size()), folder) &&
                                (change.path.size() == folder.size() || change.path[folder.size()] == '\\'));
        if (!inside) return ::testing::AssertionFailure() << "changed outside: " << change.text();
    }
    return ::testing::AssertionSuccess();
}

// ---- Names that the ANSI listing changes ----

struct NameCase {
    const char* label;
    const char* stored;  // the name on disk, in UTF-8
    bool folder;
};

// From the staging folder, five ".." reach the root of the drive.
const NameCase kHostileNames[] = {
    {"fullwidth backslashes up to a folder elsewhere", "..＼..＼..＼..＼..＼keep＼victimdir", true},
    {"fullwidth backslashes up to a file elsewhere", "..＼..＼..＼..＼..＼keep＼victim.txt", false},
    {"division slashes", "..∕..∕..∕..∕..∕keep∕victimdir", true},
    {"a fullwidth colon: another drive's path", "C：＼keep＼victimdir", true},
    {"fullwidth full stops: the parent", "．．", true},
    // row 5
    {"a trailing space, which Windows drops: the parent", ".. ", true},
    {"a trailing dot", "victim.", false},
    {"a character without an ANSI form: a wildcard", "v一ctim", false},
};

TEST(ListedNames, APlainNameStandsForItself) {
    for (const char* name : {"oem3.inf", "HTarn.ini", "Back up", "caf\xE9", ".hidden", "a..b", "~1"})
        EXPECT_TRUE(platform::IsPlainName(name)) << name;
    for (const char* name : {"", ".", "..", "...", ".. ", "a.", "a ", "a\\b", "a/b", "C:x", "a?b", "a*b", "a<b", "a>b",
                             "a\"b", "a|b", "a\tb"})
        EXPECT_FALSE(platform::IsPlainName(name)) << '"' << name << '"';
}

TEST(HostileNames, TheTreeDeletionPassesOverNamesThatDoNotNameTheirEntry) {
    for (std::size_t i = 0; i < std::size(kHostileNames); ++i) {
        const NameCase& row = kHostileNames[i];
        SCOPED_TRACE(::testing::Message() << "row " << i << ": " << row.label);
        winsim::Machine machine;
        PlantVictims(machine);
        const std::string entry = std::string(kStaging) + "\\" + row.stored;
        if (row.folder)
            machine.write_file(entry + "\\inside.bin", "x");
        else
            machine.write_file(entry, "x");
        machine.write_file(std::string(kStaging) + "\\ordinary.bin", "x");
        machine.clear_journal();

        EXPECT_EQ(fileutil::DeleteTree(kStaging), kSetupSuccess);

        ExpectVictimsIntact(machine);
        EXPECT_TRUE(ChangesOnlyBelow(machine, {kStaging}));
        // the entry stays where it is, and so does its folder; the rest of the tree goes
        EXPECT_TRUE(machine.exists(entry));
        EXPECT_FALSE(machine.exists(std::string(kStaging) + "\\ordinary.bin"));
        EXPECT_THAT(machine.open_resources(), IsEmpty());
    }
}

class HostileNamesTest : public MachineTest {};

TEST_F(HostileNamesTest, TheTreeCopyPassesOverThem) {
    m.write_file("C:\\Package\\App\\ordinary.ini", "x");
    m.write_file("C:\\Package\\App\\..＼..＼outside.ini", "x");
    m.write_file("C:\\Package\\outside.ini", "package");
    const char* const patterns[] = {"*.ini", nullptr};
    m.clear_journal();

    fileutil::CopyTree(0, "C:\\Target\\App", "C:\\Package\\App", patterns, fileutil::kCopyPatterns);
    fileutil::CopyTree(0, "C:\\Target\\All", "C:\\Package\\App", nullptr, fileutil::kCopyAllFiles);

    EXPECT_TRUE(ChangesOnlyBelow(m, {"C:\\Target"}));
    EXPECT_EQ(m.file("C:\\Target\\App\\ordinary.ini"), "x");
    EXPECT_EQ(m.file("C:\\Target\\All\\ordinary.ini"), "x");
}

TEST_F(HostileNamesTest, TheInfScanPassesOverThem) {
    const std::string id = sequence_testing::kStem;
    m.write_file("C:\\Windows\\INF\\oem＼..＼..＼..＼keep＼victim.inf", sequence_testing::InfNaming(id));
    m.write_file("C:\\keep\\victim.inf", sequence_testing::InfNaming(id));
    m.write_file("C:\\Windows\\INF\\oem3.inf", sequence_testing::InfNaming(id));
    m.clear_journal();

    EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", id.c_str()), 0);

    EXPECT_TRUE(m.exists("C:\\keep\\victim.inf"));
    EXPECT_FALSE(m.exists("C:\\Windows\\INF\\oem3.inf"));
    EXPECT_TRUE(ChangesOnlyBelow(m, {"C:\\Windows\\INF"}));
}

TEST_F(HostileNamesTest, TheRollbackPassesOverThem) {
    const std::string setup_log = sequence_testing::kSetupLogFolder;
    m.write_file(setup_log + "\\QEVSETUP.LOG", "log");
    m.write_file(setup_log + "\\Stage.tmp", "stage");
    m.write_file(setup_log + "\\..＼HDASetup＼PkgStage64.exe", "x");
    m.write_file(sequence_testing::kInstalledTool, "tool", FILE_ATTRIBUTE_READONLY);
    m.clear_journal();

    EXPECT_EQ(entry::RollbackDriverInstall(), 1);

    EXPECT_EQ(m.file(sequence_testing::kInstalledTool), "tool");
    EXPECT_EQ(m.attributes(sequence_testing::kInstalledTool), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(m.exists(setup_log + "\\Stage.tmp"));
    EXPECT_TRUE(ChangesOnlyBelow(m, {setup_log}));
}

// ---- Hard links ----

class HardLinksTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write_file("C:\\keep\\victim.sys", "system file", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                              FILE_ATTRIBUTE_SYSTEM);
        m.make_hard_link(std::string(kStaging) + "\\linked.sys", "C:\\keep\\victim.sys");
        m.write_file(std::string(kStaging) + "\\own.ro", "own", FILE_ATTRIBUTE_READONLY);
        m.clear_journal();
    }
    void ExpectVictimUnchanged() {
        EXPECT_EQ(m.file("C:\\keep\\victim.sys"), "system file");
        EXPECT_EQ(m.attributes("C:\\keep\\victim.sys"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }
};

TEST_F(HardLinksTest, TheTreeDeletionLeavesTheAttributesOfAFileWithAnotherName) {
    EXPECT_EQ(fileutil::DeleteTree(kStaging), kSetupSuccess);
    ExpectVictimUnchanged();
    // the name stays (it is read-only, and left so), and with it its folder; a file of one name goes
    EXPECT_TRUE(m.exists(std::string(kStaging) + "\\linked.sys"));
    EXPECT_FALSE(m.exists(std::string(kStaging) + "\\own.ro"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(HardLinksTest, NeitherDoTheForcedAndNormalDeletions) {
    const std::string link = std::string(kStaging) + "\\linked.sys";
    EXPECT_EQ(fileutil::DeleteFileForced(link.c_str()), WithError(fileutil::kDeleteFailed, ERROR_ACCESS_DENIED));
    fileutil::DeleteAfterMakingNormal(link.c_str());
    fileutil::MakeNormalIfReadOnly(link.c_str());
    ExpectVictimUnchanged();
    EXPECT_TRUE(m.exists(link));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(HardLinksTest, AReadOnlyFileOfOneNameIsStillMadeWritable) {
    const std::string own = std::string(kStaging) + "\\own.ro";
    EXPECT_EQ(fileutil::DeleteFileForced(own.c_str()), kSetupSuccess);
    EXPECT_FALSE(m.exists(own));
}

// ---- Links ----

class LinksTest : public MachineTest {};

TEST_F(LinksTest, AReadOnlyLinkInATreeIsRemovedAsALink) {
    m.write_file("C:\\keep\\target\\precious.txt", "precious");
    m.make_junction(std::string(kStaging) + "\\link", "C:\\keep\\target");
    m.set_attributes(std::string(kStaging) + "\\link", FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(fileutil::DeleteTree(kStaging), kSetupSuccess);

    EXPECT_FALSE(m.exists(kStaging));
    EXPECT_EQ(m.file("C:\\keep\\target\\precious.txt"), "precious");
}

TEST_F(LinksTest, ATreeReachedThroughALinkIsLeftAlone) {
    // anyone may create "HD Audio" in the Windows temporary folder, and make it lead anywhere
    m.write_file("C:\\keep\\QEVHDAud\\HDBusDrv\\precious.txt", "precious");
    m.make_junction("C:\\Windows\\Temp\\HD Audio", "C:\\keep");
    m.clear_journal();

    EXPECT_EQ(entry::DeleteStagingFolders(), fileutil::kTreeNoPath);

    EXPECT_EQ(m.file("C:\\keep\\QEVHDAud\\HDBusDrv\\precious.txt"), "precious");
    EXPECT_THAT(m.journal_text(), IsEmpty());
}

TEST_F(LinksTest, PassesThroughLinkLooksAtEveryFolderBelowTheTrustedOne) {
    m.make_folders("C:\\Trusted\\a\\b");
    m.make_junction("C:\\Trusted\\link", "C:\\elsewhere");
    m.make_folders("C:\\elsewhere\\c");
    struct Case {
        const char* path;
        bool through_link;
    };
    for (const Case& row : {Case{"C:\\Trusted\\a\\b", false}, Case{"C:\\Trusted\\a\\b\\missing\\deeper", false},
                            Case{"C:\\Trusted\\link", true}, Case{"C:\\Trusted\\link\\c", true},
                            Case{"C:\\Trusted", false}, Case{"C:\\Other\\a", true}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(fileutil::PassesThroughLink("C:\\Trusted", row.path), row.through_link);
    }
}

// A link where the application folder goes that its removal could not take (as Wine cannot
// remove a folder symlink), leading to a folder of someone else's.
class LinkedApplicationTest : public SequenceTest {
protected:
    void SetUp() override {
        m.remove(sequence_testing::kAppRoot);
        m.write_file("C:\\keep\\app\\HDATarn\\HTarn.exe", "theirs");
        m.make_junction(sequence_testing::kAppRoot, "C:\\keep\\app");
        m.fail({"SetFileInformationByHandle", ERROR_DIR_NOT_EMPTY, 0, "QEVudioi"});
        m.clear_journal();
    }
};

TEST_F(LinkedApplicationTest, TheInstallCopiesNothingThroughItAndMakesNothingStartFromIt) {
    EXPECT_EQ(InstallAudio(nullptr, 0, 0), 0);

    EXPECT_EQ(m.file("C:\\keep\\app\\HDATarn\\HTarn.exe"), "theirs");
    EXPECT_THAT(m.list("C:\\keep\\app\\HDATarn"), ::testing::ElementsAre("HTarn.exe"));
    // the earlier install's shortcuts and start-up values are left as they were, not made anew
    EXPECT_EQ(m.file(sequence_testing::kProgramsShortcut), "lnk");
    EXPECT_EQ(m.file(sequence_testing::kDesktopShortcut), "lnk");
    EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, sequence_testing::kRunKey, "HDAudTarn"), "\"old\" 1");
    EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, sequence_testing::kRunKey, "QEVJDS"), "\"old\"");
    // what does not go through the link is done as always
    EXPECT_EQ(m.file(sequence_testing::kInstalledTool), m.file(sequence_testing::kInstallerTool));
    EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, sequence_testing::kCategoryKey, "Name"), "Side Input");
    sequence_testing::ExpectCleanReturn(m);
}

TEST(LinksInProgramFiles, TheRollbackTheRemovalAndTheUninstallWorkThroughNone) {
    sequence_testing::CompleteMachine complete;
    winsim::Machine& machine = complete.m;
    machine.remove("C:\\Program Files (x86)\\QEV");
    machine.write_file("C:\\keep\\qev\\QEVudioi\\HDATarn\\HTarn.exe", "theirs");
    machine.write_file("C:\\keep\\qev\\Setup\\theirs.txt", "theirs");
    machine.write_file("C:\\keep\\qev\\HDASetup\\PkgStage64.exe", "theirs");
    machine.make_junction("C:\\Program Files (x86)\\QEV", "C:\\keep\\qev");
    machine.clear_journal();

    EXPECT_EQ(entry::RollbackDriverInstall(), -1);
    EXPECT_TRUE(machine.key_exists(HKEY_LOCAL_MACHINE, sequence_testing::kServiceKey));
    EXPECT_EQ(panelapp::RemoveControlPanelApp(nullptr), 0);
    // without the package's copy of the installer tool, the installed one would be next
    machine.remove(sequence_testing::kInstallerTool);
    EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), -1);
    EXPECT_THAT(machine.processes(), IsEmpty());

    EXPECT_EQ(machine.file("C:\\keep\\qev\\QEVudioi\\HDATarn\\HTarn.exe"), "theirs");
    EXPECT_EQ(machine.file("C:\\keep\\qev\\Setup\\theirs.txt"), "theirs");
    EXPECT_EQ(machine.file("C:\\keep\\qev\\HDASetup\\PkgStage64.exe"), "theirs");
}

TEST_F(LinksTest, FixedPathsOnTheSystemDriveAreTrustedNoMoreThanTheDrive) {
    // with Windows elsewhere, anyone may create C:\WINDOWS and make it lead anywhere
    m.set_windows_folder("D:\\Windows");
    m.write_file("C:\\keep\\INF\\wdmaudio.pnf", "pnf");
    m.write_file("C:\\keep\\Temp\\HD Audio\\QEVHDAud\\Present\\precious.txt", "precious");
    m.make_junction("C:\\WINDOWS", "C:\\keep");
    m.clear_journal();

    panelapp::RemoveControlPanelApp(nullptr);
    entry::DeleteStagingFolders();

    EXPECT_TRUE(m.exists("C:\\keep\\INF\\wdmaudio.pnf"));
    EXPECT_TRUE(m.exists("C:\\keep\\Temp\\HD Audio\\QEVHDAud\\Present\\precious.txt"));
}

// ---- Files that another program holds open ----

// What an install changes on the complete machine, with the given package files held open by an
// editor that shares reading only.
std::vector<std::string> InstallWithHeld(const std::vector<std::string>& held) {
    CompleteMachine complete;
    for (const auto& file : held) complete.m.hold_file(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    EXPECT_EQ(InstallAudio(nullptr, 0, 0), 0);
    EXPECT_EQ(complete.m.dword(HKEY_LOCAL_MACHINE, sequence_testing::kDriverCapsKey, "Variant"), 2u);
    EXPECT_EQ(complete.m.string(HKEY_LOCAL_MACHINE, sequence_testing::kCategoryKey, "Name"), "Side Input");
    return complete.m.journal_text();
}

TEST(HeldFiles, AnInstallReadsThePackageFilesThatAnotherProgramHoldsOpen) {
    const std::string module = testing_support::kModuleDir;
    const std::string settings = module + "\\Present\\IniFiles\\";
    const std::vector<std::string> package_text = {
        sequence_testing::kOptionsFile, settings + "DrvCaps.ini", settings + "Caps.ini",
        settings + "IniVerbs.ini",      settings + "Verbs.ini",   settings + "MixNamMd.ini",
        module + "\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini"};
    EXPECT_EQ(InstallWithHeld(package_text), InstallWithHeld({}));
}

// ---- A library that does not know its own folder ----

class NoModuleFolderTest : public SequenceTest {
protected:
    void SetUp() override {
        // programs and settings that anyone could have placed in the root of the current drive
        m.register_program("C:\\QEVHDAud\\PkgStage64.exe", machine.InstallerTool());
        m.register_program("C:\\HDBusDrv\\Pelmet64.exe");
        m.register_program("C:\\Present\\HDATarn\\qevaudXP.exe");
        m.write_file("C:\\Present\\IniFiles\\DrvCaps.ini", "SID=0000 DEV=0000 FILE=Evil.ini\n");
        m.write_file("C:\\Present\\IniFiles\\Evil.ini", "RegKey$Evil=4 1\n");
        testing_support::LoadLibraryWithoutItsPath(m);
    }
};

TEST_F(NoModuleFolderTest, TheInstallStartsAndReadsNothingOfThePackage) {
    ASSERT_FALSE(entry::PackageKnown());
    EXPECT_EQ(InstallAudio(nullptr, 0, 0), -1);
    EXPECT_THAT(m.processes(), IsEmpty());
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, sequence_testing::kDriverCapsKey, "Evil"), std::nullopt);
    sequence_testing::ExpectCleanReturn(m);
}

TEST_F(NoModuleFolderTest, TheUninstallStartsNeitherCopyOfTheInstallerTool) {
    EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), -1);
    EXPECT_THAT(m.processes(), IsEmpty());
    EXPECT_EQ(m.reenumerations(), 0);
    sequence_testing::ExpectCleanReturn(m);
}

// ---- Both exports on a machine with all of it at once ----

TEST(HostileMachine, NeitherExportChangesAnythingOutsideItsFolders) {
    CompleteMachine complete;
    winsim::Machine& m = complete.m;
    PlantVictims(m);
    for (const char* staging : sequence_testing::kStagingFolders)
        m.write_file(std::string(staging) + "\\..＼..＼..＼..＼..＼keep＼victimdir\\x", "x");
    m.make_hard_link(std::string(sequence_testing::kStagingFolders[1]) + "\\victim.lnk", kVictimFolderFile);
    m.write_file(std::string(sequence_testing::kSetupLogFolder) + "\\..＼..＼..＼..＼keep＼victim.txt", "x");
    m.hold_file(sequence_testing::kOptionsFile, GENERIC_WRITE, FILE_SHARE_READ);
    m.clear_journal();

    EXPECT_EQ(InstallAudio(nullptr, 0, 0), 0);
    EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);

    ExpectVictimsIntact(m);
    for (const auto& change : m.journal())
        EXPECT_FALSE(sequence_testing::EqualNoCase(change.path.substr(0, 8), "C:\\keep\\")) << change.text();
    // the options file was read all the same: the board's section deployed the application
    EXPECT_TRUE(m.exists(sequence_testing::kInstalledTool));
    EXPECT_FALSE(m.exists(sequence_testing::kAppFolder));
}

}  // namespace
