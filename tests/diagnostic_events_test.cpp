// The diagnostic channel's events: what each reader of the package's text reports of what it
// passes over, with the file and line, and what the sequences report of the steps that fail.
#include "fixture.h"
#include "sequence_fixture.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/mixer_names.h"
#include "fileutil/tree_copy.h"
#include "names.h"
#include "panelapp/settings_merge.h"
#include "panelapp/setup_options.h"
#include "platform/diagnostics.h"
#include "platform/text_pieces.h"
#include "tessel64.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::MachineTest;

namespace {

// What the events of one test said: "code file:line" for package text, "code step subject" for steps.
class EventsTest : public MachineTest {
protected:
    // Static, because the sink takes a plain function and a context pointer; the context is the
    // fixture itself, handed over where the sink is made. Each event adds one entry to both
    // vectors, so an index means the same event in each.
    static void Collect(const platform::Diagnostic& event, void* context) {
        auto& self = *static_cast<EventsTest*>(context);
        std::string where = event.file.empty() ? std::string(event.step) + " " + std::string(event.subject)
                                               : std::string(event.file) + ":" + std::to_string(event.line);
        self.events.push_back(std::string(event.code) + " " + where);
        self.errors.push_back(event.error);
    }

    std::vector<std::string> events;
    std::vector<DWORD> errors;
    // Declared last on purpose: members are built in order and destroyed in reverse, so both
    // vectors exist before the sink gets the pointer and outlive it.
    platform::ScopedDiagnosticSink sink{Collect, this};
};

constexpr const char* kFolder = "C:\\Package\\QEVHDAud\\Present\\IniFiles";
constexpr const char* kIndex = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\DrvCaps.ini";
// The file that most index lines name with FILE=; a rename here must be made in those lines too.
constexpr const char* kValues = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\Caps.ini";
constexpr const char* kKey = names::kDriverCapsKey;
// SUBSYS_1A2B3C4D is what the index lines match against: "SID=1A2B DEV=3C4D" applies to this
// board, and so does "SID=0000 DEV=0000", while "SID=1A2B DEV=9999" does not.
constexpr const char* kBoard = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1000";

// Puts the byte order mark FF FE in front and a zero byte after each character, so "S" becomes 53
// 00. That is right for ASCII input only.
std::string Utf16(std::string_view ascii) {
    std::string out = "\xff\xfe";
    // The braces make a string of the two characters; with parentheses the same arguments would
    // mean a count and a fill character.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// Gives every line its own value name: a count of 2 yields "RegKey$V0=4 1" and "RegKey$V1=4 1",
// each ended by a newline. A count of 0 yields an empty string.
std::string ValueLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "RegKey$V" + std::to_string(i) + "=4 1\n";
    return lines;
}

// The whole event list is compared for each row, so an empty list demands silence and an extra
// event fails as surely as a missing one.
TEST_F(EventsTest, TheCodecSettingsImportTellsEachLineItPassesOver) {
    struct Case {
        const char* label;
        std::string index, values;
        std::vector<std::string> events;
    };
    // Both prefixes end in the colon, so a row appends just the line number: index + "2" is the
    // second line of DrvCaps.ini.
    const std::string index = std::string(kIndex) + ":", values = std::string(kValues) + ":";
    const Case cases[] = {
        {"clean", "SID=1A2B DEV=3C4D FILE=Caps.ini\n", "# a comment\nRegKey$A=4 1\n", {}},
        {"an SID line of three words", "[Caps]\nSID=1A2B\nSID=1A2B DEV=3C4D FILE=Caps.ini\n", "RegKey$A=4 1\n",
         {"sid-line-short " + index + "2"}},
        {"an applying line without its file", "SID=1A2B DEV=3C4D\nSID=1A2B DEV=9999\n", "",
         {"sid-line-no-file " + index + "1"}},
        {"a value file that is not there", "SID=0000 DEV=0000 FILE=Gone.ini\n", "", {"value-file-missing " + index + "1"}},
        // 5
        {"SID= cut by the 119-character piece", std::string(117, ';') + "SID=1A2B DEV=3C4D FILE=Caps.ini\n",
         "RegKey$A=4 1\n", {"line-too-long " + index + "1"}},
        {"a value line of three words", "SID=1A2B DEV=3C4D FILE=Caps.ini\n", "RegKey$A=4 1\nRegKey$B=4\n",
         {"value-line-short " + values + "2"}},
        {"a name of 64 characters", "SID=1A2B DEV=3C4D FILE=Caps.ini\n",
         "RegKey$" + std::string(64, 'N') + "=4 1\nRegKey$" + std::string(63, 'N') + "=4 1\n",
         {"value-name-too-long " + values + "1"}},
        {"a type that writes nothing", "SID=1A2B DEV=3C4D FILE=Caps.ini\n", "RegKey$A=7 1\nRegKey$B=04 1\n",
         {"value-type-unknown " + values + "1"}},
        {"255 value lines are all written", "SID=1A2B DEV=3C4D FILE=Caps.ini\n", ValueLines(255), {}},
        // 10
        {"the 256th value line", "SID=1A2B DEV=3C4D FILE=Caps.ini\n", "# values\n" + ValueLines(256),
         {"value-file-too-long " + values + "257"}},
        {"an index file of UTF-16 text", Utf16("SID=1A2B DEV=3C4D FILE=Caps.ini\r\n"), "", {"utf16-text " + index + "0"}},
        // one line: its last word, the file name, ends in a carriage return
        {"carriage returns alone", "[Caps]\rSID=1A2B DEV=3C4D FILE=Caps.ini\r", "RegKey$A=4 1\n",
         {"cr-line-ends " + index + "1", "value-file-missing " + index + "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture lives through all rows, so the events of the row before would otherwise be
        // counted again.
        events.clear();
        // Both files are written in every row, even when a row leaves the value file empty, so
        // that no row reads the text of the one before.
        m.write_file(kIndex, c.index);
        m.write_file(kValues, c.values);
        audioconfig::ImportCodecIni(kBoard, kFolder, "DrvCaps.ini", kKey);
        EXPECT_EQ(events, c.events);
    }
}

// A file that is there but refuses to open gets the same event code as one that is missing. The
// error passed along is what tells the two apart.
TEST_F(EventsTest, AValueFileThatDoesNotOpenCarriesTheWindowsError) {
    m.write_file(kIndex, "SID=0000 DEV=0000 FILE=Held.ini\n");
    m.write_file(std::string(kFolder) + "\\Held.ini", "RegKey$A=4 1\n");
    // The file must exist before its access is taken away, or the test would repeat the row of the
    // missing file.
    m.set_file_access(std::string(kFolder) + "\\Held.ini", winsim::Access::None);
    audioconfig::ImportCodecIni(kBoard, kFolder, "DrvCaps.ini", kKey);
    EXPECT_THAT(events, ElementsAre("value-file-missing " + std::string(kIndex) + ":1"));
    EXPECT_THAT(errors, ElementsAre(static_cast<DWORD>(ERROR_ACCESS_DENIED)));
}

// Runs the choice of the section first and then one read of an option, since each of the two has
// events of its own: the choice tells of the file, the section and long lines, the read tells of
// the value.
TEST_F(EventsTest, TheOptionsTellAMissingFileASectionNamedAndMissingAndAWordForANumber) {
    constexpr const char* kOptions = "C:\\Package\\qevudio.ini";
    const std::string file = std::string(kOptions) + ":";
    struct Case {
        const char* label;
        // Without a value the options file does not exist at all, which is a different case from
        // an empty file.
        std::optional<std::string> content;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no options file", std::nullopt, {"options-file-missing " + file + "0"}},
        {"the board's section", "[Install1A2B3C4D]\nRunAudioTarn=1\n", {}},
        {"the board named in a comment only", "[Install]\n; for 1A2B3C4D too\nRunAudioTarn=1\n",
         {"options-section-missing " + file + "2"}},
        {"the vendor named, and no section of it", "[Install]\n; 1A2B0000\nRunAudioTarn=1\n",
         {"options-section-missing " + file + "2"}},
        {"yes for 1", "[Install1A2B3C4D]\nRunAudioTarn=yes\n",
         {"option-not-a-number " + file + "0"}},
        // 5
        {"digits and a word", "[Install1A2B3C4D]\nRunAudioTarn=1 on\n", {"option-not-a-number " + file + "0"}},
        {"numbers as the reader takes them", "[Install1A2B3C4D]\nRunAudioTarn= +01 \n", {}},
        {"the board's ID cut by the 79-character piece", std::string(74, ';') + "1A2B3C4D\n[Install]\n",
         {"line-too-long " + file + "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        events.clear();
        // Removed before each row, so that the row without content really finds no file.
        m.remove(kOptions);
        if (c.content) m.write_file(kOptions, *c.content);
        panelapp::ChooseOptionsSection("1A2B3C4D");
        // Skipped without a file, because that row is about the event of the section choice alone.
        if (c.content) panelapp::ReadSetupOption("RunAudioTarn", "1A2B3C4D");
        EXPECT_EQ(events, c.events);
    }
}

// One list gathers the events of two calls, the first without a file and the second with one, so
// the expected order is that of the calls and then of the lines in the file.
TEST_F(EventsTest, TheMixerNamesTellACommentedMappingAndOneOfOneName) {
    const std::string path = std::string(kFolder) + "\\MixNamMd.ini";
    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), -1);
    m.write_file(path, "[Names]\nAux-->Side\nAux-->Side ;old\n-->Only\n;Aux-->Side\nOld-->\n");
    // Gives the mapping of "Aux" a category to apply to, so that the second call has a name to
    // change and the bad lines are seen not to stop it.
    m.set_string(HKEY_LOCAL_MACHINE, std::string(testing_support::kCategoriesKey) + "\\{A}", "Name", "Aux");
    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), 1);
    EXPECT_THAT(events, ElementsAre("mixer-names-missing " + path + ":0", "mixer-line-comment " + path + ":3",
                                    "mixer-line-one-name " + path + ":4", "mixer-line-comment " + path + ":5"));
}

TEST_F(EventsTest, TheMergeTellsAnEmptyOverlayAKeyBeforeTheFirstHeaderAndAnOpenHeader) {
    const std::string target = "C:\\App\\HTarn.ini", source = "C:\\Package\\O.ini";
    m.make_folders("C:\\App");
    m.write_file(source, "");
    EXPECT_EQ(panelapp::MergeIniFile(target.c_str(), source.c_str()), 0);
    m.write_file(source, "Early=1\n; note\n[Display\nLost=1\n[General]\nKept=1\n");
    EXPECT_EQ(panelapp::MergeIniFile(target.c_str(), source.c_str()), 1);
    EXPECT_THAT(events, ElementsAre("overlay-empty " + source + ":0", "overlay-line-outside " + source + ":1",
                                    "overlay-header-open " + source + ":3"));
}

// A name that is harmless in Unicode can become a path when it is turned into ANSI text: the
// fullwidth backslash turns into a plain one, and the listed name reads "..\x.ini", which would
// lead out of the folder.
TEST_F(EventsTest, AListedNameThatIsNoPlainComponentIsTold) {
    m.write_file("C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarn.exe", "MZ");
    // The escape \xbc ends before the "x" of the file name, since x is no hexadecimal digit. A
    // name that began with a digit or a letter from a to f would be drawn into the escape.
    m.write_file("C:\\Package\\QEVHDAud\\Present\\HDATarn\\..\xef\xbc\xbcx.ini", "planted");  // fullwidth backslash
    // The null pointer ends the list. The pattern takes in the planted name and leaves HTarn.exe
    // out.
    const char* const list[] = {"*.ini", nullptr};
    fileutil::CopyTree(0, "C:\\App", "C:\\Package\\QEVHDAud\\Present\\HDATarn", list, fileutil::kCopyPatterns);
    // The event names no file, so it appears in the form "code step subject", with "listing" as
    // the step.
    EXPECT_THAT(events, ElementsAre("name-not-plain listing ..\\x.ini"));
}

TEST(TextPiecesLines, EachPieceKnowsTheLineItBeginsOnAndWhetherItGoesOnWithOne) {
    winsim::Machine m;
    m.write_file("C:\\T.txt", "one\r\n" + std::string(12, 'a') + "\n\nlast");
    platform::TextPieces pieces("C:\\T.txt", 6);  // pieces of at most 5 characters
    std::vector<std::string> seen;
    // The line number and the continuation flag describe the piece that was just returned, so they
    // are read after the call to next.
    while (const auto piece = pieces.next())
        seen.push_back(std::to_string(pieces.line()) + (pieces.continues_line() ? "+" : " ") + std::string(*piece));
    EXPECT_THAT(seen, ElementsAre("1 one\n", "2 aaaaa", "2+aaaaa", "2+aa\n", "3 \n", "4 last"));
}

// ---- The sequences' steps ----

constexpr const char* kLibrary = "C:\\Package\\QEVHDAud\\Tessel64.dll";

// The lines of one call between its first and last, which must be the call's own.
std::vector<std::string> WithinTheCall(const std::vector<std::string>& lines, const char* name) {
    // The space after the name keeps a longer export name with the same beginning from matching.
    const std::string start = std::string("Tessel64: call-start ") + name + " ";
    const std::string end = std::string("Tessel64: call-end ") + name + " ";
    // The size is tested first, since front and back of an empty vector are undefined and one line
    // cannot be both the start and the end.
    if (lines.size() < 2 || !lines.front().starts_with(start) || !lines.back().starts_with(end)) {
        // ADD_FAILURE records the failure and goes on. All lines are returned then, so the
        // caller's own comparison shows them too.
        ADD_FAILURE() << "not the lines of one call of " << name << ": " << ::testing::PrintToString(lines);
        return lines;
    }
    // With exactly two lines the range is empty, which is how a call without events looks.
    return {lines.begin() + 1, lines.end() - 1};
}

// Start and end lines are expected for failed calls as well as for done ones, with the result as a
// number and in words. A library without a known path still writes both, with a phrase in place of
// the path.
TEST(SequenceEvents, EachCallBeginsAndEndsWithALineOfItsExportVersionPathAndResult) {
    struct Case {
        const char* label;
        std::function<void(winsim::Machine&)> prepare;
        bool install;
        std::string first, last;
    };
    const std::string library = kLibrary;
    const Case cases[] = {
        {"an install that is done", [](winsim::Machine&) {}, true,
         "Tessel64: call-start InstallAudio " + library + ": version 1.0.0\n",
         "Tessel64: call-end InstallAudio " + library + ": version 1.0.0, result 0 (done)\n"},
        {"an uninstall that is done", [](winsim::Machine&) {}, false,
         "Tessel64: call-start UnInstallAudio " + library + ": version 1.0.0\n",
         "Tessel64: call-end UnInstallAudio " + library + ": version 1.0.0, result 0 (done)\n"},
        {"no device", [](winsim::Machine& m) { m.devices().clear(); }, false,
         "Tessel64: call-start UnInstallAudio " + library + ": version 1.0.0\n",
         "Tessel64: call-end UnInstallAudio " + library +
             ": version 1.0.0, result -2 (no HD audio device of the codec maker)\n"},
        {"a library that does not know its own path",
         [](winsim::Machine& m) { testing_support::LoadLibraryWithoutItsPath(m); },
         true, "Tessel64: call-start InstallAudio (its own path is not known): version 1.0.0\n",
         "Tessel64: call-end InstallAudio (its own path is not known): version 1.0.0, result -1 (a step that the "
         "sequence depends on failed)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh machine for each row, since the calls change its state and its debug output
        // keeps growing.
        sequence_testing::CompleteMachine fresh;
        c.prepare(fresh.m);
        // The returned value is dropped because the end line states the result, and that line is
        // compared in full.
        c.install ? InstallAudio(nullptr, 0, 0) : UnInstallAudio(nullptr, 0, 0);
        const auto& lines = fresh.m.debug_output();
        // Must be an ASSERT: front and back need lines to look at, and two are required so that
        // one line does not serve as both. When it fails the whole test ends, later rows included.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), c.last);
    }
}

// The lines of debug output after the first `from`.
std::vector<std::string> LinesSince(const winsim::Machine& m, std::size_t from) {
    // Works on a copy, so the result stays valid when more output is written. A count beyond the
    // end is cut to the size and gives an empty list.
    const auto lines = m.debug_output();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

// The uninstall's one kind of line on a complete machine: each OEM INF file removed through SetupAPI.
TEST(SequenceEvents, TheCompleteMachineInstallsAndUninstallsWithoutALineButTheInfsRemovedThroughTheStore) {
    sequence_testing::CompleteMachine complete;
    EXPECT_EQ(InstallAudio(nullptr, 0, 0), 0);
    // Output of both calls gathers in one list; this count marks where the uninstall's lines
    // begin.
    const std::size_t installed = complete.m.debug_output().size();
    EXPECT_THAT(WithinTheCall(LinesSince(complete.m, 0), "InstallAudio"), IsEmpty());
    EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);
    const char* through_store = ": removed through SetupAPI, with its .pnf and its package in the driver store\n";
    // The order counts, and so does the spelling: the first two paths are in lower case and the
    // third in upper case.
    EXPECT_THAT(WithinTheCall(LinesSince(complete.m, installed), "UnInstallAudio"),
                ElementsAre(std::string("Tessel64: inf-removed-through-store SetupUninstallOEMInfA C:\\Windows\\inf\\oem3.inf") +
                                through_store,
                            std::string("Tessel64: inf-removed-through-store SetupUninstallOEMInfA C:\\Windows\\inf\\oem5.inf") +
                                through_store,
                            std::string("Tessel64: inf-removed-through-store SetupUninstallOEMInfA C:\\Windows\\INF\\OEM7.INF") +
                                through_store));
}

// Each row breaks one thing on a complete machine and names the result with every line expected
// between call-start and call-end. Result 0 beside a line shows a failure that the sequence tells
// and passes over; -1 and -2 are those that end it.
TEST(SequenceEvents, EachStepThatFailsIsOneLineWithItsError) {
    struct Case {
        const char* label;
        // Gets the simulated machine and the object that plays the package's programs; the rows
        // that need just the first leave the second unnamed.
        std::function<void(winsim::Machine&, sequence_testing::SequenceMachine&)> prepare;
        LONG result;
        std::vector<std::string> lines;
    };
    const std::string tool = std::string(sequence_testing::kInstallerTool);
    // Ends in the colon, after which the expected text goes on with either a line number or, for
    // events without one, a space.
    const std::string options = std::string(sequence_testing::kOptionsFile) + ":";
    const Case cases[] = {
        {"no device",
         [](winsim::Machine& m, auto&) { m.devices().clear(); },
         -2,
         {"Tessel64: no-device FindCodecDevice HDAUDIO\\FUNC_01&VEN_7A3C: no present device whose first hardware ID "
          "begins with it (status 0xE202F004); 0 devices listed, none on the HD audio bus: the message box follows\n"}},
        {"another maker's codec on the bus, and a device elsewhere",
         [](winsim::Machine& m, auto&) {
             m.devices().clear();
             m.add_device({{"PCI\\VEN_8086&DEV_A170"}, {}});
             // Carries the wanted ID in second place to show that just the first hardware ID
             // counts. The PCI device above adds to the 3 listed devices but not to the 2 on the
             // HD audio bus.
             m.add_device({{"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233", "HDAUDIO\\FUNC_01&VEN_7A3C"}, {}});
             m.add_device({{"HDAUDIO\\FUNC_02&VEN_8086&DEV_2809"}, {}});
         },
         -2,
         {"Tessel64: no-device FindCodecDevice HDAUDIO\\FUNC_01&VEN_7A3C: no present device whose first hardware ID "
          "begins with it (status 0xE202F004); 3 devices listed, 2 on the HD audio bus: "
          "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0269&SUBSYS_17AA2233, HDAUDIO\\FUNC_02&VEN_8086&DEV_2809: the message box "
          "follows\n"}},
        {"no installer tool",
         [&](winsim::Machine& m, auto&) { m.remove(tool); },
         -1,
         {"Tessel64: step-failed RunProgram \"" + tool + "\" 1: the program did not start (error 2)\n"}},
        {"the installer tool reports failure",
         [](winsim::Machine&, sequence_testing::SequenceMachine& machine) { machine.updater_result = 0; },
         -1,
         {"Tessel64: installer-tool-failed UpdaterSucceeded UpDrvErr: the installer tool reported failure (it wrote "
          "0, 0x00000000, whose low byte is 0): rolled back, -1\n"}},
        // 5
        {"the installer tool writes 256",
         [](winsim::Machine&, sequence_testing::SequenceMachine& machine) { machine.updater_result = 256; },
         -1,
         {"Tessel64: installer-tool-failed UpdaterSucceeded UpDrvErr: the installer tool reported failure (it wrote "
          "256, 0x00000100, whose low byte is 0): rolled back, -1\n"}},
        {"no system folder from the shell",
         [](winsim::Machine& m, auto&) { m.set_special_folder(CSIDL_SYSTEM, std::nullopt); },
         0,
         {"Tessel64: step-failed SHGetSpecialFolderPathA 0x25: the shell gives no such folder: what the step would do "
          "there is passed over\n"}},
        {"a link on the staging folders' path",
         [](winsim::Machine& m, auto&) {
             // The real folder is removed and a junction put in its place. The link lies above all
             // three staging folders, so each of them is told, although just Present exists behind
             // it.
             m.remove("C:\\Windows\\Temp\\HD Audio");
             m.make_folders("C:\\Elsewhere\\QEVHDAud\\Present");
             m.make_junction("C:\\Windows\\Temp\\HD Audio", "C:\\Elsewhere");
         },
         0,
         [] {
             // The three lines differ in the folder name alone, so a lambda called on the spot
             // builds them in the order in which the folders are visited.
             std::vector<std::string> lines;
             for (const char* folder : {"HDBusDrv", "Legacy", "Present"})
                 lines.push_back(std::string("Tessel64: step-failed DeleteTree C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\") +
                                 folder +
                                 ": a link on the folder's path, which others may have placed: the folder is left "
                                 "alone\n");
             return lines;
         }()},
        {"a staging subfolder swapped for a link during the walk",
         [](winsim::Machine& m, auto&) {
             constexpr const char* kSub = "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Present\\sub";
             m.write_file(std::string(kSub) + "\\a.txt", "a");
             m.write_file(std::string(kSub) + "\\b.txt", "b");
             m.write_file("C:\\keep\\victim\\b.txt", "victim");
             m.make_junction("C:\\Users\\Public\\swap", "C:\\keep\\victim");
             // The swap takes place just before the walk touches b.txt, when the folder has
             // already been entered. The folder behind the link has a b.txt as well, so the path
             // still names a file after the swap, but not the one that was listed.
             m.before_call_below(std::string(kSub) + "\\b.txt",
                                 [=](winsim::Machine& machine) { machine.exchange(kSub, "C:\\Users\\Public\\swap"); });
         },
         0,
         {"Tessel64: step-failed DeleteTree C:\\WINDOWS\\Temp\\HD Audio\\QEVHDAud\\Present\\sub\\b.txt: not the entry "
          "that its path named: a link, or a folder swapped for one, on the way; it stays\n"}},
        {"the audio service's key refuses every access",
         [](winsim::Machine& m, auto&) {
             m.set_key_access(HKEY_LOCAL_MACHINE, sequence_testing::kAudioSrvKey, winsim::Access::None);
         },
         0,
         // the event's text in full, the key as the library names it
         {"Tessel64: step-failed SetAudioServiceAutoStart System\\CurrentControlSet\\Services\\AudioSrv: the audio "
          "service's key did not open: its start type stays (error 5)\n"}},
        {"the board's section in lower case, and no [Install]",
         [](winsim::Machine& m, auto&) {
             m.write_file(sequence_testing::kOptionsFile, "; options\n[Install1a2b3c4d]\nRunAudioTarn=1\n");
         },
         0,
         {"Tessel64: options-section-case " + options +
              "2: the header is [Install1A2B3C4D] in another letter case, which the search for the ID "
              "(case-sensitive) does not find: the board reads [Install] instead\n",
          "Tessel64: options-install-missing " + options +
              " names neither the board nor its vendor, so the board reads [Install], which the file does not have: "
              "every option reads 0, and nothing of the application is deployed\n"}},
        // 10
        {"the vendor's section in lower case",
         [](winsim::Machine& m, auto&) {
             m.write_file(sequence_testing::kOptionsFile, "[Install]\nRunAudioTarn=0\n[INSTALL1a2b0000]\n");
         },
         0,
         {"Tessel64: options-section-case " + options +
          "3: the header is [Install1A2B0000] in another letter case, which the search for the ID (case-sensitive) "
          "does not find: the board reads [Install] instead\n"}},
        {"an option read twice that is no number",
         [](winsim::Machine& m, auto&) {
             // The value is read twice in one run, yet a single line is expected: an event does
             // not repeat within a call.
             m.write_file(sequence_testing::kOptionsFile, "[Install1A2B3C4D]\nShowIconInTheControlPanelOnNonVistaOS=1\nInstallAudioTarnOnNonVistaOS=yes\n");
         },
         0,
         {"Tessel64: option-not-a-number " + options +
          " [Install1A2B3C4D] InstallAudioTarnOnNonVistaOS=yes is not a decimal number: it reads 0\n"}},
        {"an installed application file in use",
         [](winsim::Machine& m, auto&) {
             // The same file fails twice in different steps, first when the old application is
             // deleted and then when the new one is copied. These are two events, so both lines
             // are expected.
             m.set_file_access(std::string(sequence_testing::kAppFolder) + "\\HTarn.exe", winsim::Access::ReadOnly);
         },
         0,
         {"Tessel64: step-failed DeleteTree " + std::string(sequence_testing::kAppFolder) +
              "\\HTarn.exe: not deleted: it stays (error 32)\n",
          "Tessel64: step-failed CopyTree C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarn.exe -> " +
              std::string(sequence_testing::kAppFolder) +
              "\\HTarn.exe: not copied: a file already at the target stays as it was (error 32)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sequence_testing::CompleteMachine fresh;
        c.prepare(fresh.m, fresh.machine);
        EXPECT_EQ(InstallAudio(nullptr, 0, 0), c.result);
        EXPECT_EQ(WithinTheCall(fresh.m.debug_output(), "InstallAudio"), c.lines);
    }
}

// Covers both sides of the rule about repeats: within a call the event appears once, and what was
// already told is forgotten when the next call begins.
TEST(SequenceEvents, AnEventIsReportedOncePerCallAndAgainInTheNext) {
    sequence_testing::CompleteMachine complete;
    // The file stays held through both calls, so each fails to delete it with error 32, the
    // sharing violation.
    complete.m.hold_file(std::string(sequence_testing::kAppFolder) + "\\HTarn.exe", GENERIC_READ, 0);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const std::size_t before = complete.m.debug_output().size();
        EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);
        // the first call also removes the OEM INF files through the store, each with its own line
        auto lines = WithinTheCall(LinesSince(complete.m, before), "UnInstallAudio");
        // Taken out because these lines belong to the first call alone; with them the two calls
        // could not share one expected list.
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Tessel64: inf-removed-through-store "); });
        EXPECT_EQ(lines, std::vector<std::string>{"Tessel64: step-failed DeleteTree " +
                                                  std::string(sequence_testing::kAppFolder) +
                                                  "\\HTarn.exe: not deleted: it stays (error 32)\n"});
    }
}

// The library learns its folder as ANSI text, which can spell a path that does not exist. The test
// wants this told before any other event, as it explains the missing files that follow.
TEST(SequenceEvents, APackagePathThatTheAnsiCodePageChangesIsToldFirst) {
    struct Case {
        const char* label;
        const char* package;  // UTF-8, as the folder's name is stored
        const char* module_dir;  // as the ANSI code page spells it
        DWORD error;
    };
    // The "?" may not stand in a file name, so Windows answers 123 for an invalid name. The
    // replaced letter gives a valid name that no folder has, hence 3 for a path not found.
    const Case cases[] = {
        {"a character that the code page lacks: \"?\"", "C:\\Setup \xe4\xb8\x80", "C:\\Setup ?\\QEVHDAud", 123},
        {"a near letter", "C:\\Setup \xc4\xb0", "C:\\Setup I\\QEVHDAud", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sequence_testing::CompleteMachine fresh;
        fresh.m.make_folders(std::string(c.package) + "\\QEVHDAud");
        fresh.m.set_library_path(std::string(c.package) + "\\QEVHDAud\\Tessel64.dll");
        // The path has to be set before the attach call, so that the library starts with this
        // folder and not with the fixture's own.
        DllMain(fresh.m.library_module(), DLL_PROCESS_ATTACH, nullptr);
        EXPECT_EQ(InstallAudio(nullptr, 0, 0), -1);
        const auto& lines = fresh.m.debug_output();
        ASSERT_GE(lines.size(), 3u);
        // Index 1 is the line right after call-start, which is what "first" means in the test's
        // name; the three lines required above are the start, this event and the end.
        EXPECT_EQ(lines[1], std::string("Tessel64: package-path-not-ansi InstallAudio ") + c.module_dir +
                                ": the library's folder, as the ANSI code page spells its path, is not there: a "
                                "folder name of the package's path has characters outside the ANSI code page (\"?\" "
                                "or near letters here), so the package's files are not found (errors 2, 3, 123); a "
                                "path of ANSI characters mends it (error " +
                                std::to_string(c.error) + ")\n");
    }
}

}  // namespace
