// The command line of tessel64-check: its options, its exit codes, what it says for a package
// that is not one, and the JSON document for a build pipeline.
#include "command.h"
#include "finding.h"
#include "package_copy.h"
#include "platform/diagnostics.h"
#include "text.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using check_testing::PackageCopy;
using check_testing::ScratchFolder;
using check_testing::WriteHostFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct CommandRun {
    int exit_code;
    std::string out, err;
};

CommandRun Command(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int exit_code = check::RunCommand(args, out, err);
    return {exit_code, out.str(), err.str()};
}

const std::string kSample = check_testing::ExamplePackage().string();

TEST(Command, AWrongCommandLineIsExitCodeTwoWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "no package folder given"},
        {{kSample, kSample}, "one package folder at a time"},
        {{kSample, "--verbose"}, "unknown option --verbose"},
        {{kSample, "--hardware-id"}, "--hardware-id needs a value"},
        {{kSample, "--hardware-id", "HDAUDIO\\FUNC_01 &VEN"}, "printable ASCII without spaces"},
        // 5
        {{kSample, "--hardware-id=" + std::string(200, 'H')}, "1 to 199 characters"},
        {{kSample, "--ignore", "no-such-code"}, "no finding has this code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandRun run = Command(c.args);
        EXPECT_EQ(run.exit_code, check::kExitUnreadable);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_THAT(run.err, HasSubstr("Usage: tessel64-check PACKAGE_FOLDER"));
        EXPECT_THAT(run.out, IsEmpty());
    }
}

TEST(Command, HelpVersionAndTheListOfCodesAnswerAndEndWithZero) {
    const CommandRun help = Command({"--help"});
    EXPECT_EQ(help.exit_code, check::kExitClean);
    for (const char* text :
         {"--hardware-id ID", "--json", "--data-only", "--no-preview", "--ignore CODE", "Exit status: 0"})
        EXPECT_THAT(help.out, HasSubstr(text));
    EXPECT_THAT(Command({"--version"}).out, testing::StartsWith("tessel64-check "));
    const CommandRun list = Command({"--list-findings"});
    EXPECT_EQ(list.exit_code, check::kExitClean);
    for (const auto& kind : check::FindingKinds()) EXPECT_THAT(list.out, HasSubstr(std::string(kind.code) + "\t"));
}

TEST(Command, WhatIsNoPackageIsExitCodeTwoWithAClearMessage) {
    const ScratchFolder scratch;
    const auto empty = scratch.path() / "empty";
    std::filesystem::create_directories(empty);
    const auto file = scratch.path() / "qevudio.ini";
    WriteHostFile(file, "[Install]\r\n");
    const auto garbage = scratch.path() / "garbage";
    for (int i = 0; i < 40; ++i) {
        std::string bytes(997 * (i + 1), '\0');
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 2654435761u + i) >> 13);
        WriteHostFile(garbage / ("f" + std::to_string(i) + ".bin"), bytes);
    }
    struct Case {
        std::string folder;
        const char* message;
    };
    const Case cases[] = {
        {empty.string(), "is no driver package: it has no QEVHDAud folder"},
        {file.string(), "is not a folder"},
        {(scratch.path() / "none").string(), "no such folder"},
        {garbage.string(), "is no driver package: it has no QEVHDAud folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const CommandRun run = Command({c.folder});
        EXPECT_EQ(run.exit_code, check::kExitUnreadable);
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

TEST(Command, AFolderOfGarbageNamedLikeAPackageGetsItsFindings) {
    const ScratchFolder scratch;
    const auto root = scratch.path();
    for (const char* path :
         {"QEVHDAud/Present/IniFiles/DrvCaps.ini", "QEVHDAud/Present/IniFiles/IniVerbs.ini",
          "QEVHDAud/Present/IniFiles/MixNamMd.ini", "qevudio.ini", "QEVHDAud/Present/HDATarn/HTarnIni/x.ini"}) {
        std::string bytes(4096, '\0');
        for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 40503u) >> 5);
        WriteHostFile(root / path, bytes);
    }
    const CommandRun run = Command({root.string()});
    EXPECT_EQ(run.exit_code, check::kExitFindings);
    EXPECT_THAT(run.out, HasSubstr("no-installer-tool"));
    EXPECT_THAT(run.out, HasSubstr("==> Preview"));
}

TEST(Command, TooManyEntriesOrTooDeepAFolderIsNoPackage) {
    const ScratchFolder scratch;
    const auto many = scratch.path() / "many";
    std::filesystem::create_directories(many / "QEVHDAud");
    for (std::size_t i = 0; i <= check::kMaxEntries; ++i) WriteHostFile(many / "QEVHDAud" / std::to_string(i), "");
    EXPECT_THAT(Command({many.string()}).err, HasSubstr("files and folders: no driver package is that large"));
    auto deep = scratch.path() / "deep" / "QEVHDAud";
    for (int i = 0; i <= check::kMaxDepth; ++i) deep /= "d";
    std::filesystem::create_directories(deep);
    const CommandRun run = Command({(scratch.path() / "deep").string()});
    EXPECT_EQ(run.exit_code, check::kExitUnreadable);
    EXPECT_THAT(run.err, HasSubstr("folders deep"));
}

TEST(Command, APipeOrALinkInThePackageIsLeftOutWithAFinding) {
    const PackageCopy copy;
    const auto pipe = copy.Host("QEVHDAud\\Present\\IniFiles\\Pipe.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("/etc/hostname", copy.Host("QEVHDAud\\Present\\HDATarn\\Link.ini"));
    const CommandRun run = Command({copy.root().string(), "--data-only", "--no-preview"});
    EXPECT_EQ(run.exit_code, check::kExitFindings);
    EXPECT_THAT(run.out,
                HasSubstr("QEVHDAud/Present/IniFiles/Pipe.ini: error: unusable-entry: neither a file nor a folder"));
    EXPECT_THAT(run.out, HasSubstr("QEVHDAud/Present/HDATarn/Link.ini: error: unusable-entry: a link"));
}

// Names and text of a package reach the text report escaped: a line feed cannot forge a line that a
// CI problem matcher reads as a finding, and no control sequence reaches the terminal.
TEST(Command, TheTextReportEscapesControlCharactersAndBytesThatAreNotUtf8) {
    const PackageCopy copy;
    struct Case {
        const char* name;     // below QEVHDAud\Present\HDATarn
        const char* escaped;  // as the report shows it
    };
    const Case cases[] = {
        {"Bad\nqevudio.ini:1: no-library: forged.bmp", "Bad\\nqevudio.ini:1: no-library: forged.bmp"},
        {"\x1b]0;title\x07\x1b[31mRed.bmp", "\\x1b]0;title\\x07\\x1b[31mRed.bmp"},
        {"Caf\xe9.bmp", "Caf\\xe9.bmp"},
        {"Tab\there\r.bmp", "Tab\\there\\r.bmp"},
    };
    for (const auto& c : cases) copy.Write(std::string("QEVHDAud\\Present\\HDATarn\\") + c.name, "BM");
    copy.Replace("qevudio.ini", "RunAudioTarn=1", "RunAudioTarn=\x1b[2Jyes");
    const CommandRun run = Command({copy.root().string(), "--data-only", "--hardware-id",
                                    "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001"});
    EXPECT_EQ(run.exit_code, check::kExitFindings);
    for (const auto& c : cases) EXPECT_THAT(run.out, HasSubstr(c.escaped)) << c.escaped;
    EXPECT_THAT(run.out, HasSubstr("\\x1b[2Jyes"));
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(line.starts_with("qevudio.ini:1:"));
        EXPECT_EQ(line.find_first_of("\x1b\x07\r\t\xe9"), std::string::npos);
    }
    // what reaches the report otherwise (the folder as given): a C1 control, valid UTF-8 that a
    // terminal takes as ESC [, and a lone continuation byte
    EXPECT_EQ(check::Printable("pkg\xc2\x9b" "2J\x80\xc3\xa9"), "pkg\\u009b2J\\x80\xc3\xa9");
}

// An entry swapped between the listing of its folder and its read is read for what it is then:
// a link is not followed, a pipe is not waited on.
TEST(Command, AnEntrySwappedAfterTheListingIsNeitherFollowedNorWaitedOn) {
    const ScratchFolder outside;
    WriteHostFile(outside.path() / "secret.ini", "RegKey$Secret=4 5\r\n");
    WriteHostFile(outside.path() / "folder" / "secret.ini", "RegKey$Secret=4 5\r\n");
    struct Case {
        const char* label;
        const char* folder;  // the folder whose listing the swap follows
        const char* entry;
        std::function<void(const std::filesystem::path&)> swap;
        const char* reason;
    };
    const Case cases[] = {
        {"a file for a link", "QEVHDAud\\Present\\IniFiles", "QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini",
         [&](const auto& at) {
             std::filesystem::remove(at);
             std::filesystem::create_symlink(outside.path() / "secret.ini", at);
         },
         "a link"},
        {"a folder for a link", "QEVHDAud\\Present", "QEVHDAud\\Present\\IniFiles",
         [&](const auto& at) {
             std::filesystem::remove_all(at);
             std::filesystem::create_directory_symlink(outside.path() / "folder", at);
         },
         "a link"},
        {"a file for a pipe", "QEVHDAud\\Present\\IniFiles", "QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini",
         [](const auto& at) {
             std::filesystem::remove(at);
             ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
         },
         "neither a file nor a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PackageCopy copy;
        const auto read = check::ReadPackage(copy.root(), [&](const std::string& folder) {
            if (folder == c.folder) c.swap(copy.Host(c.entry));
        });
        const auto* package = std::get_if<check::Package>(&read);
        ASSERT_NE(package, nullptr) << std::get<check::Unreadable>(read).message;
        ASSERT_EQ(package->findings.size(), 1u);
        EXPECT_EQ(package->findings[0].file, c.entry);
        EXPECT_THAT(package->findings[0].reason, testing::StartsWith(c.reason));
        for (const auto& entry : package->entries) {
            EXPECT_THAT(entry.content, testing::Not(HasSubstr("Secret"))) << entry.path;
            EXPECT_NE(entry.path, c.entry);
        }
    }
}

TEST(Command, HugeFilesAreFindingsAndThePreviewLeavesThemOut) {
    const PackageCopy copy;
    // a value file of 100 MB, and an overlay of 30 MB, which a real install merges for many minutes
    {
        std::ofstream values(copy.Host("QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini"), std::ios::binary | std::ios::app);
        const std::string block(1 << 20, '#');
        for (int i = 0; i < 100; ++i) values << block;
        std::ofstream overlay(copy.Host("QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini"),
                              std::ios::binary | std::ios::app);
        std::string keys;
        for (int i = 0; i < 1 << 20; ++i) keys += "K" + std::to_string(i) + "=1\r\n";
        for (int i = 0; overlay.tellp() < (30 << 20) && i < 10; ++i) overlay << keys;
    }
    const CommandRun run = Command({copy.root().string(), "--data-only", "--hardware-id",
                                    "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001"});
    EXPECT_EQ(run.exit_code, check::kExitFindings);
    EXPECT_THAT(run.out, HasSubstr("QEVHDAud/Present/IniFiles/DrvCaps.ini:7: error: file-too-large"));
    EXPECT_THAT(run.out, HasSubstr("QEVHDAud/Present/HDATarn/HTarnIni/1A2B3C4D.ini: error: file-too-large"));
    // the application's settings file holds the vendor's overlay alone
    EXPECT_THAT(run.out, HasSubstr("Skin=Vendor1A2B"));
}

// An override accepts a finding visibly: reported apart with its reason, out of the exit code.
TEST(Command, AnOverrideAcceptsItsFindingAndAWrongOneIsExitCodeTwo) {
    const PackageCopy copy;
    copy.Append("QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini", "RegKey$Odd=7 1\r\n");
    const ScratchFolder scratch;
    struct Case {
        const char* overrides;
        int exit_code;
        const char* shown;  // on standard output, or on standard error for exit code 2
    };
    const Case cases[] = {
        {"# the driver ignores it\nvalue-type-unknown QEVHDAud/Present/IniFiles/Cap3C4D.ini:4: the driver ignores it\n", 0,
         "accepted (override at line 2): the driver ignores it"},
        {"value-type-unknown: any file\n", 0, "Overridden: 1"},
        {"value-type-unknown qevudio.ini: another file\n", 1, "matches no finding"},
        {"value-type-unknown QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini:5: another line\n", 1, "Findings: 1"},
        // 4
        {"value-type-unknown QEVHDAud/Present/IniFiles/Cap3C4D.ini:4\n", 2, "overrides:1: no reason"},
        {"no-such-code: why\n", 2, "no finding has the code no-such-code"},
        {"value-type-unknown Cap3C4D.ini:0: why\n", 2, "a line is a number from 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overrides);
        const auto file = scratch.path() / "overrides";
        WriteHostFile(file, c.overrides);
        const CommandRun run = Command({copy.root().string(), "--data-only", "--no-preview", "--overrides", file.string()});
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_THAT(c.exit_code == 2 ? run.err : run.out, HasSubstr(c.shown));
    }
}

// ---- The JSON document ----

// Whether `text` is one JSON value and nothing else (RFC 8259), strings of UTF-8 included.
class JsonCheck {
public:
    explicit JsonCheck(std::string_view text) : text_(text) {}
    bool Valid() {
        Blank();
        if (!Value()) return false;
        Blank();
        return at_ == text_.size();
    }

private:
    void Blank() {
        while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) ++at_;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool String() {
        if (!Take('"')) return false;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                if (at_ >= text_.size()) return false;
                if (text_[at_] == 'u') {
                    if (at_ + 4 >= text_.size()) return false;
                    for (int i = 1; i <= 4; ++i)
                        if (!std::isxdigit(static_cast<unsigned char>(text_[at_ + i]))) return false;
                    at_ += 4;
                } else if (std::string_view("\"\\/bfnrt").find(text_[at_]) == std::string_view::npos) {
                    return false;
                }
            }
            ++at_;
        }
        return Take('"');
    }
    bool Number() {
        const std::size_t start = at_;
        Take('-');
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        return at_ > start && std::isdigit(static_cast<unsigned char>(text_[at_ - 1]));
    }
    template <typename Item>
    bool List(char open, char close, Item item) {
        if (!Take(open)) return false;
        Blank();
        if (Take(close)) return true;
        do {
            Blank();
            if (!item()) return false;
            Blank();
        } while (Take(','));
        return Take(close);
    }
    bool Value() {
        if (at_ >= text_.size()) return false;
        switch (text_[at_]) {
            case '{':
                return List('{', '}', [this] {
                    if (!String()) return false;
                    Blank();
                    if (!Take(':')) return false;
                    Blank();
                    return Value();
                });
            case '[':
                return List('[', ']', [this] { return Value(); });
            case '"':
                return String();
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

TEST(Command, JsonIsOneDocumentOfTheFindingsAndThePreviews) {
    const PackageCopy copy;
    copy.Append("QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini", "RegKey$Odd=7 1\r\n");
    // a value whose text the reason quotes, with a control character, a quote and a backslash
    const auto options = copy.Read("qevudio.ini");
    copy.Write("qevudio.ini", options.substr(0, options.find("RunAudioTarn=1")) + "RunAudioTarn=y\x01\"es\\" +
                                  options.substr(options.find("RunAudioTarn=1") + 14));
    copy.Write("QEVHDAud\\Present\\HDATarn\\Caf\xc3\xa9.bmp", "BM");
    const CommandRun run = Command({copy.root().string(), "--data-only", "--json", "--hardware-id",
                                    "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001"});
    EXPECT_EQ(run.exit_code, check::kExitFindings);
    EXPECT_TRUE(JsonCheck(run.out).Valid()) << run.out.substr(0, 2000);
    for (const char* text :
         {"\"code\": \"value-type-unknown\"", "\"line\": 4", "\"hardware_id\": ", "y\\u0001\\\"es\\\\", "\"result\": 0",
          "\"diagnostics\": ", "\"name\": \"Caf\xc3\xa9.bmp\"",
          "\"group\": \"HKLM\\\\SYSTEM\\\\CurrentControlSet\\\\Services\\\\QEV HD Audio Codec Default\\\\DriverCaps\""})
        EXPECT_THAT(run.out, HasSubstr(text));
}

// ---- What changes between two versions of a package ----

TEST(Command, DiffShowsForEachDeviceWhatTheNewPackageDoesDifferently) {
    struct Case {
        const char* label;
        std::function<void(const PackageCopy&)> changes;
        int exit_code;
        const char* summary;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the same package", [](auto&) {}, check::kExitClean, "0 of 8 devices", {}},
        {"an option off for one board", [](auto& p) { p.Replace("qevudio.ini", "RunAudioTarn=1", "RunAudioTarn=0"); },
         check::kExitFindings, "2 of 8 devices",
         {"  option RunAudioTarn: 1 -> 0", "    registry HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
          "      was: + HDAudTarn = REG_SZ \"C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.exe\" 1",
          "      now: (not done)"}},
        {"a value more for one board and codec",
         [](auto& p) { p.Append("QEVHDAud\\Present\\IniFiles\\Cap3C4D.ini", "RegKey$Extra=4 5\r\n"); },
         check::kExitFindings, "1 of 8 devices",
         {"==> HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001: board 1A2B3C4D, codec 0262",
          "      was: (not done)", "      now: + Extra = REG_DWORD 0x00000005", "      now: - Extra = REG_DWORD 0x00000005"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PackageCopy changed;
        c.changes(changed);
        const CommandRun run = Command({"--diff", kSample, changed.root().string(), "--data-only"});
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.summary));
        std::vector<std::string> lines;
        std::istringstream text(run.out);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        for (const auto& line : c.shown) EXPECT_THAT(lines, testing::Contains(line));
        const CommandRun json = Command({"--diff", kSample, changed.root().string(), "--data-only", "--json"});
        EXPECT_EQ(json.exit_code, c.exit_code);
        EXPECT_TRUE(JsonCheck(json.out).Valid()) << json.out.substr(0, 2000);
        EXPECT_THAT(json.out, HasSubstr(c.exit_code == check::kExitClean ? "\"same\": true" : "\"same\": false"));
    }
    EXPECT_THAT(Command({"--diff", kSample}).err, HasSubstr("--diff takes two package folders"));
}

// ---- The documents ----

std::string Document(const char* name) {
    return check_testing::ReadHostFile(check_testing::ExamplePackage() / ".." / ".." / "docs" / name);
}

TEST(Documents, PackageCheckHasAParagraphOnEveryCodeAndOnNoOther) {
    std::istringstream lines(Document("package-check.md"));
    std::set<std::string> headings;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("### ")) headings.insert(line.substr(4));
    for (const auto& kind : check::FindingKinds()) EXPECT_TRUE(headings.count(std::string(kind.code))) << kind.code;
    for (const auto& heading : headings) EXPECT_TRUE(check::IsFindingCode(heading)) << heading;
}

TEST(Documents, TroubleshootingSaysWhatEveryLineOfTheChannelMeans) {
    const std::string troubleshooting = Document("troubleshooting.md");
    for (std::string_view code : platform::kDiagnosticCodes)
        EXPECT_THAT(troubleshooting, HasSubstr("| `" + std::string(code) + "`")) << code;
}

TEST(JsonCheckItself, TellsDocumentsFromWhatIsNone) {
    for (const char* good : {"{}", "[1, -2, \"a\\u00e9\\n\"]", "{\"a\": [true, false, null]}"})
        EXPECT_TRUE(JsonCheck(good).Valid()) << good;
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"tab\there\"", "[1] 2", "\"\\x\""})
        EXPECT_FALSE(JsonCheck(bad).Valid()) << bad;
}

}  // namespace
