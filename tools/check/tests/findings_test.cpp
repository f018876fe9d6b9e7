// The findings of the check: the sample package has none; a table of copies of it, each broken
// in one place, one for each kind of finding, gives that finding (with what follows from it) and
// the exit code 1.
#include "command.h"
#include "finding.h"
#include "package_copy.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using check_testing::PackageCopy;
using Programs = PackageCopy::Programs;

// "code file:line" of each finding.
std::vector<std::string> Places(const check::CheckResult& result) {
    std::vector<std::string> places;
    for (const auto& finding : result.findings)
        places.push_back(finding.code + " " + finding.file + ":" + std::to_string(finding.line) +
                         (finding.column ? ":" + std::to_string(finding.column) : ""));
    return places;
}

int ExitCode(const PackageCopy& copy, bool data_only, const char* fail_on = "note") {
    std::ostringstream out, err;
    std::vector<std::string> args = {copy.root().string(), "--no-preview", "--fail-on", fail_on};
    if (data_only) args.push_back("--data-only");
    return check::RunCommand(args, out, err);
}

std::string Utf16(std::string_view ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

std::string ValueLines(int count) {
    std::string lines = "# many values\r\n";
    for (int i = 0; i < count; ++i) lines += "RegKey$V" + std::to_string(i) + "=4 1\r\n";
    return lines;
}

constexpr const char* kOptions = "qevudio.ini";
constexpr const char* kCaps = "QEVHDAud\\Present\\IniFiles\\DrvCaps.ini";
constexpr const char* kBoardCaps = "QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini";
constexpr const char* kMixer = "QEVHDAud\\Present\\IniFiles\\MixNamMd.ini";
constexpr const char* kOverlay = "QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini";

TEST(Findings, TheSamplePackageHasNoneAsItsDataAndNoneWithItsPrograms) {
    EXPECT_THAT(Places(check_testing::Check(check_testing::ExamplePackage(), true)), testing::IsEmpty());
    const PackageCopy placed(Programs::Placed);
    EXPECT_THAT(Places(check_testing::Check(placed.root(), false)), testing::IsEmpty());
    EXPECT_EQ(ExitCode(placed, false), check::kExitClean);
}

TEST(Findings, WithoutItsProgramsTheSamplePackageLacksEachOfThem) {
    const PackageCopy data(Programs::DataOnly);
    const auto places = Places(check_testing::Check(data.root(), false));
    for (const char* code : {"no-library", "no-installer-tool", "no-bus-driver-tool", "no-applet", "no-application-program"})
        EXPECT_THAT(places, testing::Contains(testing::StartsWith(std::string(code) + " "))) << code;
    EXPECT_EQ(ExitCode(data, false), check::kExitFindings);
}

// The finding says what the library's own line says, and the preview holds that line.
TEST(Findings, AMissingAppletIsTheLibrarysStepFailedLineToo) {
    const PackageCopy copy(Programs::Placed);
    copy.Remove("QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl");
    const auto result = check_testing::Check(copy.root(), false, true);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_THAT(result.findings[0].reason, testing::HasSubstr("step-failed CopyTree"));
    bool line = false;
    for (const auto& preview : result.previews)
        for (const auto& event : preview.install.events)
            line = line || (event.code == "step-failed" && event.step == "CopyTree" &&
                             event.subject.ends_with("\\qevhdcpl.cpl"));
    EXPECT_TRUE(line);
}

struct Row {
    const char* label;
    Programs programs;
    std::function<void(const PackageCopy&)> breaks;
    std::vector<std::string> findings;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // ---- what the layout needs and lacks (0)
        {"no-library", Programs::Placed, [](auto& p) { p.Remove("QEVHDAud\\Tessel64.dll"); },
         {"no-library QEVHDAud\\Tessel64.dll:0"}},
        {"no-installer-tool", Programs::Placed, [](auto& p) { p.Remove("QEVHDAud\\PkgStage64.exe"); },
         {"no-installer-tool QEVHDAud\\PkgStage64.exe:0"}},
        {"no-bus-driver-tool", Programs::Placed, [](auto& p) { p.Remove("QEVHDAud\\HDBusDrv\\Pelmet64.exe"); },
         {"no-bus-driver-tool QEVHDAud\\HDBusDrv\\Pelmet64.exe:0"}},
        {"no-applet", Programs::Placed, [](auto& p) { p.Remove("QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl"); },
         {"no-applet QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl:0"}},
        // no options: no board deploys the application, so no overlay is merged
        {"no-options-file", Programs::DataOnly, [](auto& p) { p.Remove(kOptions); },
         {"overlay-never-merged QEVHDAud\\Legacy\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini:0", "no-options-file qevudio.ini:0"}},
        // 5
        {"no-variant-folder", Programs::DataOnly, [](auto& p) { p.Remove("QEVHDAud\\Legacy"); },
         {"no-variant-folder QEVHDAud\\Legacy:0"}},
        {"no-codec-settings", Programs::DataOnly, [](auto& p) { p.Remove("QEVHDAud\\Present\\IniFiles\\IniVerbs.ini"); },
         {"no-codec-settings QEVHDAud\\Present\\IniFiles\\IniVerbs.ini:0"}},
        {"no-application", Programs::DataOnly, [](auto& p) { p.Remove("QEVHDAud\\Legacy\\HDATarn"); },
         {"no-application QEVHDAud\\Legacy\\HDATarn:0"}},
        {"no-application-program", Programs::Placed, [](auto& p) { p.Remove("QEVHDAud\\Present\\HDATarn\\QEVJDS.exe"); },
         {"no-application-program QEVHDAud\\Present\\HDATarn\\QEVJDS.exe:0"}},
        {"no-mixer-names", Programs::DataOnly, [](auto& p) { p.Remove(kMixer); },
         {"no-mixer-names " + std::string(kMixer) + ":0"}},
        // ---- what cannot be read or used as it stands (10)
        {"unusable-entry: a name Windows refuses", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\HDATarn\\Back:up.bmp", "BM"); },
         {"unusable-entry QEVHDAud\\Present\\HDATarn\\Back:up.bmp:0"}},
        {"unusable-entry: a name that differs in letter case alone", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\HDATarn\\back.bmp", "BM"); },
         {"unusable-entry QEVHDAud\\Present\\HDATarn\\back.bmp:0"}},
        {"name-not-ansi", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\HDATarn\\Skins\\\xe5\x90\x8d.bmp", "BM"); },
         {"name-not-ansi QEVHDAud\\Present\\HDATarn\\Skins\\\xe5\x90\x8d.bmp:0"}},
        {"file-too-large: an overlay", Programs::DataOnly,
         [](auto& p) { p.Append(kOverlay, "[Big]\r\n" + std::string(70 * 1024, 'x') + "=1\r\n"); },
         {"file-too-large " + std::string(kOverlay) + ":0"}},
        {"file-too-large: a value file", Programs::DataOnly,
         [](auto& p) { p.Append(kBoardCaps, std::string(2 << 20, '#')); }, {"file-too-large " + std::string(kCaps) + ":7"}},
        // ---- what can never be reached (14)
        {"section-never-read", Programs::DataOnly, [](auto& p) { p.Append(kOptions, "[Options]\r\nDebug=1\r\n"); },
         {"section-never-read qevudio.ini:41:1"}},
        // 15
        {"section-never-read: an ID in small letters", Programs::DataOnly,
         [](auto& p) { p.Append(kOptions, "[Install17aa2233]\r\nRunAudioTarn=0\r\n"); },
         {"section-never-read qevudio.ini:41:1"}},
        {"overlay-never-merged: no ID in its name", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\HDATarn\\HTarnIni\\Default.ini", "[General]\r\nSkin=X\r\n"); },
         {"overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\Default.ini:0"}},
        {"overlay-never-merged: a board whose section merges none", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\HDATarn\\HTarnIni\\17AA2233.ini", "[General]\r\nSkin=X\r\n"); },
         {"overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\17AA2233.ini:0"}},
        {"unknown-board", Programs::DataOnly, [](auto& p) { p.Append(kOptions, "[Install1A2B3C4E]\r\nRunAudioTarn=0\r\n"); },
         {"unknown-board qevudio.ini:41:1"}},
        // ---- what the library passes over in the package's text (19)
        {"utf16-text", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\IniFiles\\Verb3C4D.ini", Utf16("RegKey$Pin1B=4 0221401F\r\n")); },
         {"utf16-text QEVHDAud\\Present\\IniFiles\\Verb3C4D.ini:0"}},
        // 20
        {"cr-line-ends", Programs::DataOnly,
         [](auto& p) { p.Write(kBoardCaps, "# Board 1A2B3C4D\rRegKey$JackMask=3 00FF0F00\r"); },
         {"cr-line-ends " + std::string(kBoardCaps) + ":1"}},
        {"line-too-long", Programs::DataOnly,
         [](auto& p) { p.Append(kCaps, std::string(117, ' ') + "SID=17AA DEV=2233 FILE=Cap2233.ini\r\n"); },
         {"line-too-long " + std::string(kCaps) + ":9"}},
        {"sid-line-short", Programs::DataOnly, [](auto& p) { p.Append(kCaps, "SID=1A2B DEV\r\n"); },
         {"sid-line-short " + std::string(kCaps) + ":9"}},
        {"sid-line-no-file", Programs::DataOnly, [](auto& p) { p.Append(kCaps, "SID=1A2B DEV=3C4D\r\n"); },
         {"sid-line-no-file " + std::string(kCaps) + ":9"}},
        {"value-file-missing", Programs::DataOnly, [](auto& p) { p.Append(kCaps, "SID=1A2B DEV=3C4D FILE=Gone.ini\r\n"); },
         {"value-file-missing " + std::string(kCaps) + ":9"}},
        // 25
        {"value-file-too-long", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Present\\IniFiles\\Cap2233.ini", ValueLines(256)); },
         {"value-file-too-long QEVHDAud\\Present\\IniFiles\\Cap2233.ini:257"}},
        {"value-line-short", Programs::DataOnly, [](auto& p) { p.Append(kBoardCaps, "RegKey$Short=4\r\n"); },
         {"value-line-short " + std::string(kBoardCaps) + ":4"}},
        {"value-name-too-long", Programs::DataOnly,
         [](auto& p) { p.Append(kBoardCaps, "RegKey$" + std::string(64, 'N') + "=4 1\r\n"); },
         {"value-name-too-long " + std::string(kBoardCaps) + ":4"}},
        {"value-type-unknown", Programs::DataOnly, [](auto& p) { p.Append(kBoardCaps, "RegKey$Odd=7 1\r\n"); },
         {"value-type-unknown " + std::string(kBoardCaps) + ":4"}},
        // the board's section renamed to a comment: its options read 0, so its overlay is not merged
        {"options-section-missing", Programs::DataOnly,
         [](auto& p) { p.Replace(kOptions, "[Install1A2B3C4D]", "; for 1A2B3C4D"); },
         {"overlay-never-merged " + std::string(kOverlay) + ":0", "options-section-missing qevudio.ini:6"}},
        // 30
        {"option-not-a-number", Programs::DataOnly, [](auto& p) { p.Replace(kOptions, "RunAudioTarn=1", "RunAudioTarn=yes"); },
         {"option-not-a-number qevudio.ini:12:14"}},
        {"mixer-line-comment", Programs::DataOnly, [](auto& p) { p.Append(kMixer, "Microphone-->Mic ;front\r\n"); },
         {"mixer-line-comment " + std::string(kMixer) + ":5"}},
        {"mixer-line-one-name", Programs::DataOnly, [](auto& p) { p.Append(kMixer, "-->Microphone\r\n"); },
         {"mixer-line-one-name " + std::string(kMixer) + ":5"}},
        {"overlay-empty", Programs::DataOnly, [](auto& p) { p.Write(kOverlay, ""); },
         {"overlay-empty " + std::string(kOverlay) + ":0"}},
        {"overlay-line-outside", Programs::DataOnly, [](auto& p) { p.Prepend(kOverlay, "Skin=Early\r\n"); },
         {"overlay-line-outside " + std::string(kOverlay) + ":1"}},
        // 35
        {"overlay-header-open", Programs::DataOnly, [](auto& p) { p.Replace(kOverlay, "[Speaker]", "[Speaker"); },
         {"overlay-header-open " + std::string(kOverlay) + ":5"}},
        // ---- what builders most often get wrong, though the library reads it as it stands (36)
        {"option-unknown", Programs::DataOnly, [](auto& p) { p.Replace(kOptions, "RunAudioTarn=1", "RunAudioTran=1"); },
         {"option-unknown qevudio.ini:12:1"}},
        {"option-not-zero-or-one: 2", Programs::DataOnly,
         [](auto& p) { p.Replace(kOptions, "RecordingQuality=1", "RecordingQuality=2"); },
         {"option-not-zero-or-one qevudio.ini:16:18"}},
        {"option-not-zero-or-one: empty", Programs::DataOnly,
         [](auto& p) { p.Replace(kOptions, "CPLOnDesktop=1", "CPLOnDesktop= "); },
         {"option-not-zero-or-one qevudio.ini:11:14"}},
        {"no-default-section", Programs::DataOnly,
         [](auto& p) { p.Write(kOptions, p.Read(kOptions).substr(0, p.Read(kOptions).find("[Install]\r\n"))); },
         {"no-default-section qevudio.ini:0"}},
        // 40
        {"no-default-section: an empty file", Programs::DataOnly, [](auto& p) { p.Write(kOptions, "\r\n"); },
         {"overlay-never-merged QEVHDAud\\Legacy\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini:0", "no-default-section qevudio.ini:0"}},
        {"duplicate-section", Programs::DataOnly,
         [](auto& p) { p.Append(kOptions, "[Install1A2B3C4D]\r\nRunAudioTarn=0\r\n"); },
         {"duplicate-section qevudio.ini:41:1"}},
        {"duplicate-key", Programs::DataOnly,
         [](auto& p) { p.Replace(kOptions, "RunAudioTarn=1\r\n", "RunAudioTarn=1\r\n  RunAudioTarn = 0\r\n"); },
         {"duplicate-key qevudio.ini:13:3"}},
        {"empty-file: an index file", Programs::DataOnly, [](auto& p) { p.Write(kCaps, ""); },
         {"empty-file " + std::string(kCaps) + ":0"}},
        {"empty-file: a value file", Programs::DataOnly, [](auto& p) { p.Write(kBoardCaps, ""); },
         {"empty-file " + std::string(kBoardCaps) + ":0"}},
        // 45
        {"empty-file: the mixer names", Programs::DataOnly, [](auto& p) { p.Write(kMixer, ""); },
         {"empty-file " + std::string(kMixer) + ":0"}},
        {"empty-file: the application's settings file", Programs::DataOnly,
         [](auto& p) { p.Write("QEVHDAud\\Legacy\\HDATarn\\HTarn.ini", ""); },
         {"empty-file QEVHDAud\\Legacy\\HDATarn\\HTarn.ini:0"}},
        {"comment-is-live: an SID line after a semicolon", Programs::DataOnly,
         [](auto& p) { p.Append(kCaps, "  ; SID=1A2B DEV=3C4D FILE=CapsDef.ini\r\n"); },
         {"comment-is-live " + std::string(kCaps) + ":9:3"}},
        {"comment-is-live: an indented #RegKey$", Programs::DataOnly,
         [](auto& p) { p.Append(kBoardCaps, "\t#RegKey$Old=4 1\r\n"); },
         {"comment-is-live " + std::string(kBoardCaps) + ":4:2"}},
        {"comment-is-live: #RegKey$ after a byte-order mark", Programs::DataOnly,
         [](auto& p) { p.Prepend(kBoardCaps, "\xEF\xBB\xBF#RegKey$Old=4 1\r\n"); },
         {"comment-is-live " + std::string(kBoardCaps) + ":1:4"}},
        {"value-data-too-long", Programs::DataOnly,
         [](auto& p) { p.Append(kBoardCaps, "RegKey$Mask=3 00FF0F001234\r\n"); },
         {"value-data-too-long " + std::string(kBoardCaps) + ":4:15"}},
        // 50
        {"mixer-name-spaces", Programs::DataOnly, [](auto& p) { p.Append(kMixer, "Microphone --> Mic\r\n"); },
         {"mixer-name-spaces " + std::string(kMixer) + ":5:12"}},
        {"mixer-name-empty", Programs::DataOnly, [](auto& p) { p.Append(kMixer, "Microphone-->\r\n"); },
         {"mixer-name-empty " + std::string(kMixer) + ":5:11"}},
        {"mixer-name-unknown", Programs::DataOnly, [](auto& p) { p.Append(kMixer, "Line Out-->Out\r\n"); },
         {"mixer-name-unknown " + std::string(kMixer) + ":5:9"}},
        {"section-id-length", Programs::DataOnly,
         [](auto& p) { p.Append(kOptions, "[Install1A2B3C4]\r\nRunAudioTarn=1\r\n"); },
         {"section-id-length qevudio.ini:41:1"}},
    };
    return rows;
}

class BrokenCopy : public testing::TestWithParam<std::size_t> {};

TEST_P(BrokenCopy, GivesItsFindingAndTheExitCodeForFindings) {
    const Row& row = Rows()[GetParam()];
    const PackageCopy copy(row.programs);
    row.breaks(copy);
    const bool data_only = row.programs == Programs::DataOnly;
    auto expected = row.findings;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        // as the check sorts them: by file, then line, then code
        const auto key = [](const std::string& place) {
            const auto space = place.find(' ');
            std::string file = place.substr(space + 1);
            std::vector<int> numbers;  // line, then column
            for (int i = 0; i < 2 && file.rfind(':') != std::string::npos &&
                            std::isdigit(static_cast<unsigned char>(file[file.rfind(':') + 1]));
                 ++i) {
                numbers.insert(numbers.begin(), std::stoi(file.substr(file.rfind(':') + 1)));
                file.resize(file.rfind(':'));
            }
            numbers.resize(2);
            return std::make_tuple(file, numbers[0], numbers[1], place.substr(0, space));
        };
        return key(a) < key(b);
    });
    EXPECT_EQ(Places(check_testing::Check(copy.root(), data_only)), expected);
    EXPECT_EQ(ExitCode(copy, data_only), check::kExitFindings);
}

INSTANTIATE_TEST_SUITE_P(Rows, BrokenCopy, testing::Range(std::size_t{0}, Rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             std::string name = std::to_string(info.param) + "_";
                             for (char c : std::string(Rows()[info.param].label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(Findings, EveryCodeHasARowOfItsOwn) {
    std::set<std::string> shown;
    for (const auto& row : Rows())
        for (const auto& finding : row.findings) shown.insert(finding.substr(0, finding.find(' ')));
    for (const auto& kind : check::FindingKinds()) EXPECT_TRUE(shown.count(std::string(kind.code))) << kind.code;
}

// Where the library reports the same place as one of the check's own findings, its consequence
// stays, as a note of that finding.
TEST(Findings, TheLibrarysLineAtTheSamePlaceIsANoteOfTheFinding) {
    const PackageCopy copy;
    // nine digits: the line names 17AA2233, so that board reads [Install17AA2233], which is missing
    copy.Append(kOptions, "[Install17AA22333]\r\nRunAudioTarn=1\r\n");
    const auto result = check_testing::Check(copy.root(), true);
    ASSERT_THAT(Places(result), testing::ElementsAre("section-id-length qevudio.ini:41:1"));
    EXPECT_THAT(result.findings[0].reason, testing::HasSubstr("probably board 17AA2233"));
    EXPECT_THAT(result.findings[0].notes,
                testing::ElementsAre(testing::HasSubstr("[Install17AA2233], which the file does not have: every option reads 0")));
}

// A severity for each finding: what reads as was meant is a note.
TEST(Findings, AnOptionThatReadsAsWrittenIsANoteAndOneThatDoesNotAnError) {
    struct Case {
        const char* value;
        check::Severity severity;
    };
    const Case cases[] = {{"1 ;on", check::Severity::Note}, {"yes", check::Severity::Error}, {"0x1", check::Severity::Error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const PackageCopy copy;
        copy.Replace(kOptions, "RunAudioTarn=1", std::string("RunAudioTarn=") + c.value);
        const auto result = check_testing::Check(copy.root(), true);
        ASSERT_EQ(result.findings.size(), 1u);
        EXPECT_EQ(check::SeverityOf(result.findings[0]), c.severity);
    }
}

// Whether an option's text is a number is the options reader's rule, blanks such as a vertical tab
// included, on the text that the profile reader gives it (one pair of enclosing quotes dropped):
// the check judges the number that the library reads, and leaves to the library's own line only
// the texts that it reports.
TEST(Findings, AnOptionIsANumberByTheOptionsReadersRule) {
    for (const char* value : {"5\v", "\f5", "\"5\"", "'5'"}) {
        SCOPED_TRACE(testing::PrintToString(value));
        const PackageCopy copy;
        copy.Replace(kOptions, "RunAudioTarn=1", std::string("RunAudioTarn=") + value);
        EXPECT_THAT(Places(check_testing::Check(copy.root(), true)),
                    testing::ElementsAre("option-not-zero-or-one qevudio.ini:12:14"));
    }
}

// The exit code is 1 for a finding at the --fail-on level or above: by default, for a warning.
TEST(Findings, TheExitCodeFollowsTheSeverityAndTheFailOnLevel) {
    struct Case {
        const char* label;
        std::function<void(const PackageCopy&)> breaks;
        int by_default, on_error, on_note;
    };
    const Case cases[] = {
        {"a note", [](auto& p) { p.Replace(kOptions, "RunAudioTarn=1", "RunAudioTarn=1 ;on"); }, 0, 0, 1},
        {"a warning", [](auto& p) { p.Replace(kOptions, "RunAudioTarn=1", "RunAudioTran=1"); }, 1, 0, 1},
        {"an error", [](auto& p) { p.Append(kBoardCaps, "RegKey$Odd=7 1\r\n"); }, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PackageCopy copy;
        c.breaks(copy);
        std::ostringstream out, err;
        EXPECT_EQ(check::RunCommand({copy.root().string(), "--data-only", "--no-preview"}, out, err), c.by_default);
        EXPECT_EQ(ExitCode(copy, true, "error"), c.on_error);
        EXPECT_EQ(ExitCode(copy, true, "note"), c.on_note);
    }
}

TEST(Findings, IgnoredCodesAreNotReportedAndLeaveTheExitCodeToTheRest) {
    const PackageCopy copy;
    copy.Remove(kMixer);
    std::ostringstream out, err;
    const std::string root = copy.root().string();
    EXPECT_EQ(check::RunCommand({root, "--data-only", "--no-preview", "--ignore", "no-mixer-names"}, out, err),
              check::kExitClean);
    EXPECT_THAT(out.str(), testing::HasSubstr("Findings: none"));
    copy.Append(kBoardCaps, "RegKey$Odd=7 1\r\n");
    EXPECT_EQ(check::RunCommand({root, "--data-only", "--no-preview", "--ignore=no-mixer-names"}, out, err),
              check::kExitFindings);
}

}  // namespace
