#include "fixture.h"

#include "device/codec_table.h"
#include "panelapp/deployment.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using testing_support::kApplet;
using testing_support::kApplet32;
using testing_support::kAppFolder;
using testing_support::kAppRoot;
using testing_support::kCategoryKey;
using testing_support::kDesktopShortcut;
using testing_support::kInstalledTool;
using testing_support::kProgramsShortcut;
using testing_support::kRunKey;
using testing_support::kServiceKey;
using testing_support::kServiceKeySeen;
using testing_support::ExpectCleanReturn;
using testing_support::MachineTest;
using testing_support::Subjects;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

namespace {

constexpr const char* kSubsys = "1A2B3C4D";
constexpr const char* kSettingsFile = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.ini";
constexpr const char* kAppletOptions[] = {"ShowIconInTheControlPanelOnNonVistaOS", "InstallAudioTarnOnNonVistaOS"};

using Options = std::map<std::string, std::string>;

// Every step of the deployment switched on, the start-up key check included.
Options AllSteps() {
    return {{"ShowIconInTheControlPanelOnNonVistaOS", "1"},
            {"InstallAudioTarnOnNonVistaOS", "1"},
            {"ChangeHTarnToHTarnIni", "1"},
            {"AudioTarnOnStartMenu", "1"},
            {"CPLOnDesktop", "1"},
            {"RunAudioTarn", "1"},
            {"ModifyStdMixerName", "1"},
            {"SetStdMixerByApp", "1"},
            {"SetSpeakerConfigByApp", "1"}};
}

// Just the application itself: no applet, overlays, shortcuts, start-up values or mixer names.
Options ApplicationOnly() { return {{"InstallAudioTarnOnNonVistaOS", "1"}}; }

// `options` is a copy, so the caller's set stays as it was. A name it already holds gets the new
// value, and other names are added.
Options WithOptions(Options options, const Options& changes) {
    for (const auto& [name, value] : changes) options[name] = value;
    return options;
}

class DeploymentTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        device::SelectedCodec = 1;  // a current model: the "\Present" variant
    }
    void TearDown() override { entry::ResetProcessState(); }

    // The package around the library's folder, as the driver setup ships it.
    void Package(const std::string& module_dir = testing_support::kModuleDir) {
        if (module_dir != testing_support::kModuleDir) LoadLibraryFrom(module_dir);
        const std::string app = module_dir + "\\Present\\HDATarn\\";
        for (const char* name :
             {"HTarn.exe", "HTarn.ico", "St.wav", "Back.bmp", "Keys.lib", "QEVJDS.exe", "readme.txt"})
            m.write_file(app + name, name);
        m.write_file(app + "HTarn.ini", "[Merged]\r\nFrom=package\r\n");
        m.write_file(app + "HTarnIni\\1A2B0000.ini", "[Merged]\r\nFrom=1A2B0000.ini\r\n");
        m.write_file(app + "HTarnIni\\1A2B3C4D.ini", "[Merged]\r\nFrom=1A2B3C4D.ini\r\n");
        m.write_file(module_dir + "\\Present\\IniFiles\\MixNamMd.ini", "[Names]\r\nAux Input-->Side Input\r\n");
        m.write_file(module_dir + "\\Legacy\\HDATarn\\HTarn.exe", "legacy");
        m.write_file(module_dir + "\\CPLFiles\\x64\\qevhdcpl.cpl", "applet");
        m.write_file(module_dir + "\\PkgStage64.exe", "tool");
        m.create_key(HKEY_LOCAL_MACHINE, kServiceKey);
        m.set_string(HKEY_LOCAL_MACHINE, kCategoryKey, "Name", "Aux Input");
    }
    void WriteOptions(const Options& options, const std::string& subsys = kSubsys) {
        std::string text = "[Install]\r\n[Install" + subsys + "]\r\n";
        for (const auto& [name, value] : options) text += name + "=" + value + "\r\n";
        m.write_file(std::string(entry::PackageRoot) + "\\qevudio.ini", text);
    }
    LONG Deploy(LPCSTR subfolder = "\\HDATarn", LPCSTR subsys = kSubsys) {
        m.clear_journal();
        ticks_before_ = m.ticks();
        return panelapp::DeployControlPanelApp(nullptr, subfolder, subsys);
    }
    DWORD Elapsed() const { return m.ticks() - ticks_before_; }
    // The overlay files merged into the settings file, in order.
    std::vector<std::string> Merged() const {
        std::vector<std::string> out;
        const std::string prefix = std::string(kSettingsFile) + " [Merged] From=";
        for (const auto& call : m.calls_of("WritePrivateProfileStringA"))
            if (call.subject.starts_with(prefix)) out.push_back(call.subject.substr(prefix.size()));
        return out;
    }

    DWORD ticks_before_ = 0;
};

// What the installer tool copy leaves in the journal, when nothing else happens.
std::vector<std::string> InstallerToolOnly() {
    return {"create folder C:\\Program Files (x86)\\QEV", "create folder C:\\Program Files (x86)\\QEV\\HDASetup",
            std::string("copy file ") + kInstalledTool + " from C:\\Package\\QEVHDAud\\PkgStage64.exe"};
}

TEST_F(DeploymentTest, WithoutAnOptionsFileOnlyTheInstallerToolIsCopiedThenItPauses) {
    Package();
    EXPECT_EQ(Deploy(), 0);
    EXPECT_THAT(m.journal_text(), ElementsAreArray(InstallerToolOnly()));
    EXPECT_GE(Elapsed(), 1000u);
    ExpectCleanReturn(m);
}

TEST_F(DeploymentTest, AFullRunMakesEveryEffectInStepOrder) {
    Package();
    WriteOptions(AllSteps());
    EXPECT_EQ(Deploy(), 0);
    EXPECT_GE(Elapsed(), 1000u);
    ExpectCleanReturn(m);

    const auto journal = m.journal_text();
    const std::string app(kAppFolder);
    const std::vector<std::string> landmarks = {
        std::string("copy file ") + kApplet + " from C:\\Package\\QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl",
        std::string("set value ") + kServiceKeySeen + " Sys32CPLFile = REG_SZ \"" + app + "\"",
        "copy file " + app + "\\HTarn.exe from C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarn.exe",
        "write file " + std::string(kSettingsFile),
        "write file " + std::string(kProgramsShortcut) + " shortcut to " + app + "\\HTarn.exe",
        "write file " + std::string(kDesktopShortcut) + " shortcut to " + app + "\\HTarn.exe",
        "set value HKLM\\" + std::string(kRunKey) + " QEVJDS = REG_SZ \"\"" + app + "\\QEVJDS.exe\"\"",
        "set value HKLM\\" + std::string(kRunKey) + " HDAudTarn = REG_SZ \"\"" + app + "\\HTarn.exe\" 1\"",
        "copy file " + app + "\\MixNamMd.ini from C:\\Package\\QEVHDAud\\Present\\IniFiles\\MixNamMd.ini",
        "set value HKLM\\" + std::string(kCategoryKey) + " Name = REG_SZ \"Side Input\"",
        std::string("copy file ") + kInstalledTool + " from C:\\Package\\QEVHDAud\\PkgStage64.exe",
    };
    std::vector<std::ptrdiff_t> positions;
    for (const auto& landmark : landmarks) {
        const auto it = std::find_if(journal.begin(), journal.end(),
                                     [&](const std::string& change) { return change.starts_with(landmark); });
        ASSERT_NE(it, journal.end()) << landmark;
        positions.push_back(it - journal.begin());
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // the start-up key check writes nothing: the installer tool copy follows the mixer step directly
    EXPECT_THAT(std::vector<std::string>(journal.begin() + positions[9] + 1, journal.end()),
                ElementsAre("create folder C:\\Program Files (x86)\\QEV\\HDASetup", landmarks.back()));

    // the start-up data hold the quoted (x86) paths, stored with their terminating zero
    const auto hdaudtarn = m.value(HKEY_LOCAL_MACHINE, kRunKey, "HDAudTarn");
    ASSERT_TRUE(hdaudtarn);
    EXPECT_EQ(hdaudtarn->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(hdaudtarn->data,
              std::string("\"C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.exe\" 1") + '\0');
    const auto qevjds = m.value(HKEY_LOCAL_MACHINE, kRunKey, "QEVJDS");
    ASSERT_TRUE(qevjds);
    EXPECT_EQ(qevjds->data, std::string("\"C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\QEVJDS.exe\"") + '\0');
    const auto applet_folder = m.value(HKEY_LOCAL_MACHINE, kServiceKey, "Sys32CPLFile");
    ASSERT_TRUE(applet_folder);
    EXPECT_EQ(applet_folder->data, app + '\0');

    EXPECT_EQ(m.file(kProgramsShortcut),
              "[winsim shell link]\nTarget=" + app + "\\HTarn.exe\nWorkingDirectory=" + app +
                  "\nDescription=HD ATarn\nArguments=\nIconLocation=\n");
    EXPECT_EQ(m.file(kDesktopShortcut), m.file(kProgramsShortcut));
    EXPECT_FALSE(m.exists(kApplet32));
    EXPECT_FALSE(m.exists(app + "\\readme.txt"));
    EXPECT_THAT(Merged(), ElementsAre("1A2B0000.ini", "1A2B3C4D.ini"));
    // the mixer names are applied from the package's folder, not from the copy
    const auto searches = Subjects(m, "FindFirstFileA");
    EXPECT_THAT(searches, Contains("C:\\Package\\QEVHDAud\\Present\\IniFiles\\MixNamMd.ini"));
    EXPECT_THAT(searches, Not(Contains(app + "\\MixNamMd.ini")));
}

struct GateRow {
    const char* name;
    // Kept as text, as in the options file. The step needs exactly 1: a "2" works like a "0".
    const char* show_icon;
    const char* install_app;
    bool applet;
    bool application;
    friend void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }
};

class AppletGateTest : public DeploymentTest, public ::testing::WithParamInterface<GateRow> {};

TEST_P(AppletGateTest, TheAppletNeedsBothOptionsTheApplicationTheSecond) {
    const auto& row = GetParam();
    Package();
    WriteOptions({{kAppletOptions[0], row.show_icon}, {kAppletOptions[1], row.install_app}});
    EXPECT_EQ(Deploy(), 0);
    EXPECT_EQ(m.exists(kApplet), row.applet);
    EXPECT_EQ(m.value(HKEY_LOCAL_MACHINE, kServiceKey, "Sys32CPLFile").has_value(), row.applet);
    EXPECT_EQ(m.exists(std::string(kAppFolder) + "\\HTarn.exe"), row.application);
    if (!row.applet && !row.application) {
        EXPECT_THAT(m.journal_text(), ElementsAreArray(InstallerToolOnly()));
    }
    EXPECT_TRUE(m.exists(kInstalledTool));
    EXPECT_GE(Elapsed(), 1000u);
    ExpectCleanReturn(m);
}

INSTANTIATE_TEST_SUITE_P(Rows, AppletGateTest,
                         ::testing::Values(GateRow{"Both", "1", "1", true, true},
                                           GateRow{"IconWithoutApplication", "1", "0", false, false},
                                           GateRow{"ApplicationWithoutIcon", "0", "1", false, true},
                                           GateRow{"IconTwoIsNotOne", "2", "1", false, true},
                                           GateRow{"ApplicationTwoIsNotOne", "1", "2", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeploymentTest, WithoutTheCodecServiceKeyOnlyTheAppletIsCopied) {
    Package();
    m.delete_key_tree(HKEY_LOCAL_MACHINE, kServiceKey);
    WriteOptions(AllSteps());
    EXPECT_EQ(Deploy(), -1);
    EXPECT_THAT(m.journal_text(), ElementsAre(std::string("copy file ") + kApplet +
                                              " from C:\\Package\\QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl"));
    EXPECT_LT(Elapsed(), 1000u);
    ExpectCleanReturn(m);
}

TEST_F(DeploymentTest, WithoutTheRedirectionSwitchTheAppletGoesWhereTheSystemPutsIt) {
    Package();
    m.remove_redirection_switch();
    WriteOptions({{kAppletOptions[0], "1"}, {kAppletOptions[1], "1"}});
    EXPECT_EQ(Deploy(), 0);
    EXPECT_TRUE(m.exists(kApplet32));
    EXPECT_FALSE(m.exists(kApplet));
    EXPECT_TRUE(m.value(HKEY_LOCAL_MACHINE, kServiceKey, "Sys32CPLFile"));
    ExpectCleanReturn(m);
}

struct StartupKeyRow {
    const char* name;
    Options options;
    bool mixer_done;  // the refusal came after the mixer step
    friend void PrintTo(const StartupKeyRow& row, std::ostream* os) { *os << row.name; }
};

class StartupKeyRefusedTest : public DeploymentTest, public ::testing::WithParamInterface<StartupKeyRow> {};

TEST_P(StartupKeyRefusedTest, EndsAtOnceWithWhatCameBeforeInPlace) {
    const auto& row = GetParam();
    Package();
    m.set_key_access(HKEY_LOCAL_MACHINE, kRunKey, winsim::Access::ReadOnly);
    WriteOptions(row.options);
    EXPECT_EQ(Deploy(), -1);
    EXPECT_TRUE(m.exists(std::string(kAppFolder) + "\\HTarn.exe"));
    EXPECT_TRUE(m.exists(kProgramsShortcut));
    EXPECT_EQ(m.exists(std::string(kAppFolder) + "\\MixNamMd.ini"), row.mixer_done);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), IsEmpty());
    EXPECT_FALSE(m.exists(kInstalledTool));
    EXPECT_LT(Elapsed(), 1000u);
    ExpectCleanReturn(m);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupKeyRefusedTest,
    ::testing::Values(StartupKeyRow{"AtTheStartUpValues", AllSteps(), false},
                      StartupKeyRow{"AtTheStartUpKeyCheck",
                                    WithOptions(AllSteps(), {{"RunAudioTarn", "0"},
                                                             {"SetStdMixerByApp", "0"},
                                                             {"SetSpeakerConfigByApp", "-1"}}),
                                    true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CheckRow {
    const char* name;
    // Asks for the check when positive: 1 and 2 open the key, 0 and -1 do not.
    const char* std_mixer;
    // Asks when it is not zero, so -1 counts here although it does not for the mixer option.
    const char* speaker_config;
    bool opens;
    friend void PrintTo(const CheckRow& row, std::ostream* os) { *os << row.name; }
};

class StartupKeyCheckTest : public DeploymentTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(StartupKeyCheckTest, OpensTheKeyWhenEitherOptionAsksAndWritesNothing) {
    const auto& row = GetParam();
    Package();
    WriteOptions(WithOptions(ApplicationOnly(),
                             {{"SetStdMixerByApp", row.std_mixer}, {"SetSpeakerConfigByApp", row.speaker_config}}));
    EXPECT_EQ(Deploy(), 0);
    const auto opens = Subjects(m, "RegOpenKeyExA");
    EXPECT_EQ(std::count(opens.begin(), opens.end(), std::string(kRunKey)), row.opens ? 1 : 0);
    for (const auto& change : m.journal_text()) EXPECT_THAT(change, Not(HasSubstr("CurrentVersion\\Run")));
    EXPECT_TRUE(m.exists(kInstalledTool));
    ExpectCleanReturn(m);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartupKeyCheckTest,
                         ::testing::Values(CheckRow{"NeitherAsks", "0", "0", false},
                                           CheckRow{"MixerMinusOneSpeakerZero", "-1", "0", false},
                                           CheckRow{"MixerOne", "1", "0", true},
                                           CheckRow{"MixerTwo", "2", "0", true},
                                           CheckRow{"SpeakerMinusOne", "0", "-1", true},
                                           CheckRow{"SpeakerTwo", "-1", "2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverlayRow {
    const char* name;
    std::string module_dir;
    const char* subsys;
    std::vector<std::string> overlays;  // file names in HTarnIni, in place of the package's own
    std::vector<std::string> merged;    // in the order merged
    const char* final_from;             // what the settings file says afterwards
    friend void PrintTo(const OverlayRow& row, std::ostream* os) { *os << row.name; }
};

class OverlayTest : public DeploymentTest, public ::testing::WithParamInterface<OverlayRow> {};

TEST_P(OverlayTest, VendorWideFirstThenExactFirstMatchOnly) {
    const auto& row = GetParam();
    Package(row.module_dir);
    const std::string overlays = row.module_dir + "\\Present\\HDATarn\\HTarnIni";
    m.remove(overlays);
    for (const auto& name : row.overlays) m.write_file(overlays + "\\" + name, "[Merged]\r\nFrom=" + name + "\r\n");
    WriteOptions(WithOptions(ApplicationOnly(), {{"ChangeHTarnToHTarnIni", "1"}}), row.subsys);
    EXPECT_EQ(Deploy("\\HDATarn", row.subsys), 0);
    EXPECT_THAT(Merged(), ElementsAreArray(row.merged));
    char from[MAX_PATH] = {};
    GetPrivateProfileStringA("Merged", "From", "", from, sizeof from, kSettingsFile);
    EXPECT_STREQ(from, row.final_from);
    ExpectCleanReturn(m);
}

const std::string kPackage = testing_support::kModuleDir;

INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayTest,
    ::testing::Values(
        OverlayRow{"VendorThenExact", kPackage, kSubsys, {"1A2B0000.ini", "1A2B3C4D.ini"},
                   {"1A2B0000.ini", "1A2B3C4D.ini"}, "1A2B3C4D.ini"},
        OverlayRow{"VendorFirstWhateverTheListing", kPackage, kSubsys, {"1A2B3C4D.ini", "Z1A2B0000.ini"},
                   {"Z1A2B0000.ini", "1A2B3C4D.ini"}, "1A2B3C4D.ini"},
        OverlayRow{"TwoExactMatchesFirstListedOnly", kPackage, kSubsys, {"Board1A2B3C4D.ini", "1A2B3C4D.ini"},
                   {"1A2B3C4D.ini"}, "1A2B3C4D.ini"},
        OverlayRow{"LowerCaseNameMatchesNeither", kPackage, kSubsys, {"1a2b3c4d.ini", "1a2b0000.ini"}, {}, "package"},
        OverlayRow{"PackagePathHoldsTheId", "C:\\Boards\\1A2B3C4D\\QEVHDAud", kSubsys, {"a.ini", "b.ini"},
                   {"a.ini"}, "a.ini"},
        OverlayRow{"VendorWideIdMergedTwice", kPackage, "1A2B0000", {"1A2B0000.ini", "1A2B3C4D.ini"},
                   {"1A2B0000.ini", "1A2B0000.ini"}, "1A2B0000.ini"},
        OverlayRow{"OnlyIniFilesListed", kPackage, kSubsys, {"1A2B3C4D.txt"}, {}, "package"},
        OverlayRow{"NoOverlayFolder", kPackage, kSubsys, {}, {}, "package"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeploymentTest, AReadOnlySettingsFileIsMadeNormalBeforeTheMerge) {
    Package();
    // CopyFileA carries attributes over, so the settings file arrives read-only and would refuse
    // the merge.
    m.set_attributes("C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarn.ini", FILE_ATTRIBUTE_READONLY);
    WriteOptions(WithOptions(ApplicationOnly(), {{"ChangeHTarnToHTarnIni", "1"}}));
    EXPECT_EQ(Deploy(), 0);
    const auto journal = m.journal_text();
    // 0x80 is FILE_ATTRIBUTE_NORMAL. The entry right behind this one has to be the write to the
    // same file, so no other change may come between.
    const auto normal =
        std::find(journal.begin(), journal.end(), std::string("set attributes ") + kSettingsFile + " 0x80");
    ASSERT_NE(normal, journal.end());
    // The attribute change could be the last entry, and then there would be nothing behind it to
    // read.
    ASSERT_NE(normal + 1, journal.end());
    EXPECT_THAT(*(normal + 1), HasSubstr(std::string("write file ") + kSettingsFile));
    EXPECT_THAT(Merged(), ElementsAre("1A2B0000.ini", "1A2B3C4D.ini"));
}

TEST_F(DeploymentTest, AnOldApplicationRootIsEmptiedBeforeTheCopy) {
    Package();
    m.write_file(std::string(kAppRoot) + "\\Old\\left.txt", "old");
    m.write_file(std::string(kAppFolder) + "\\stray.dll", "old", FILE_ATTRIBUTE_READONLY);
    m.write_file(std::string(kAppFolder) + "\\Sub\\deep.txt", "old");
    m.write_file(std::string(kAppFolder) + "\\HTarn.exe", "old", FILE_ATTRIBUTE_READONLY);
    WriteOptions(ApplicationOnly());
    EXPECT_EQ(Deploy(), 0);
    std::vector<std::string> expected = {kAppFolder};
    for (const char* name : {"HTarn.exe", "HTarn.ico", "St.wav", "Back.bmp", "HTarn.ini", "Keys.lib", "QEVJDS.exe"})
        expected.push_back(std::string(kAppFolder) + "\\" + name);
    EXPECT_THAT(m.tree(kAppRoot), UnorderedElementsAreArray(expected));
    EXPECT_EQ(m.file(std::string(kAppFolder) + "\\HTarn.exe"), "HTarn.exe");
    ExpectCleanReturn(m);
}

TEST_F(DeploymentTest, AnotherSubfolderChangesOnlyTheSource) {
    Package();
    // The new source folder holds this one file. The other names the copy looks for are missing
    // there, and the result is still 0. The target remains HDATarn.
    m.write_file("C:\\Package\\QEVHDAud\\Present\\OtherApp\\HTarn.exe", "other");
    WriteOptions(ApplicationOnly());
    EXPECT_EQ(Deploy("\\OtherApp"), 0);
    EXPECT_EQ(m.file(std::string(kAppFolder) + "\\HTarn.exe"), "other");
    EXPECT_FALSE(m.exists(std::string(kAppFolder) + "\\HTarn.ico"));
    EXPECT_FALSE(m.exists(std::string(kAppRoot) + "\\OtherApp"));
}

TEST_F(DeploymentTest, TheLegacyVariantIsTheSourceForRowZero) {
    Package();
    // Row 0 takes "\Legacy", which in this package holds nothing but HTarn.exe.
    device::SelectedCodec = 0;
    WriteOptions(ApplicationOnly());
    EXPECT_EQ(Deploy(), 0);
    EXPECT_EQ(m.file(std::string(kAppFolder) + "\\HTarn.exe"), "legacy");
}

TEST_F(DeploymentTest, WithoutASelectedCodecNothingComesFromAVariantFolder) {
    Package();
    device::SelectedCodec = -1;
    WriteOptions(AllSteps());
    EXPECT_EQ(Deploy(), 0);
    for (const auto& function : {"CopyFileA", "FindFirstFileA"})
        for (const auto& subject : Subjects(m, function)) {
            EXPECT_THAT(subject, Not(HasSubstr("\\Present"))) << function;
            EXPECT_THAT(subject, Not(HasSubstr("\\Legacy"))) << function;
        }
    EXPECT_FALSE(m.exists(kAppFolder));
    EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, kCategoryKey, "Name"), "Aux Input");
    // the other steps run
    EXPECT_TRUE(m.exists(kApplet));
    EXPECT_TRUE(m.exists(kProgramsShortcut));
    EXPECT_TRUE(m.exists(kDesktopShortcut));
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kRunKey), ElementsAre("QEVJDS", "HDAudTarn"));
    EXPECT_TRUE(m.exists(kInstalledTool));
    ExpectCleanReturn(m);
}

TEST_F(DeploymentTest, SpecialFoldersTheShellDoesNotGive) {
    Package();
    m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
    m.set_special_folder(CSIDL_SYSTEM, std::nullopt);
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, std::nullopt);
    WriteOptions(AllSteps());
    EXPECT_EQ(Deploy(), 0);
    // Program Files and the system folder are built from the Windows folder; the Start menu has no stand-in
    EXPECT_TRUE(m.exists("C:\\Program Files\\QEV\\QEVudioi\\HDATarn\\HTarn.exe"));
    EXPECT_TRUE(m.exists("C:\\Program Files\\QEV\\HDASetup\\PkgStage64.exe"));
    EXPECT_TRUE(m.exists("C:\\Windows\\System\\qevhdcpl.cpl"));
    EXPECT_FALSE(m.exists(kProgramsShortcut));
    EXPECT_TRUE(m.exists(kDesktopShortcut));
    EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, kRunKey, "HDAudTarn"),
              "\"C:\\Program Files\\QEV\\QEVudioi\\HDATarn\\HTarn.exe\" 1");
    ExpectCleanReturn(m);
}

}  // namespace
