#include "fixture.h"

#include "entry/module_context.h"
#include "panelapp/setup_options.h"

#include <gmock/gmock.h>

#include <limits>
#include <optional>
#include <string>

using ::testing::IsEmpty;
using testing_support::MachineTest;

namespace {

// Has to lie directly in testing_support::kPackageRoot, since the library looks for the file right
// below PackageRoot.
constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";
constexpr const char* kBoard = "1A2B3C4D";

class SetupOptionsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
    }
    // Every call leaves PackageRoot as the package root.
    void TearDown() override { EXPECT_STREQ(entry::PackageRoot, testing_support::kPackageRoot); }
};

// Each section holds Opt with its own value, so the value read tells the section.
constexpr const char* kInstall = "[Install]\nOpt=10\nOnlyInInstall=1\n";
// The vendor-wide name keeps the first four digits of the board's ID and ends in 0000: 1A2B3C4D
// gives 1A2B0000.
constexpr const char* kVendor = "[Install1A2B0000]\nOpt=11\n";
constexpr const char* kOwn = "[Install1A2B3C4D]\nOpt=12\n";

// The choice is a sum: 1 when the vendor-wide ID occurs in the file, 2 when the full ID does, 0
// for neither, and -1 when there is no file.
struct SectionCase {
    const char* label;
    std::optional<std::string> file;  // nullopt: no options file
    const char* subsys_id;
    LONG choice;
    LONG opt;           // Opt as read afterwards
    LONG only_install;  // OnlyInInstall as read afterwards
};

TEST_F(SetupOptionsTest, TheSectionFollowsWhatTheFileMentions) {
    // The search looks at text, not at section headers, so an ID inside a comment yields 2
    // although its section is absent, and options then read 0. It works on pieces of limited
    // length: 71 + 8 = 79 characters still show the ID whole, while 75 + 8 = 83 cut it in two and
    // it goes unseen. An ID behind a zero byte is missed as well.
    const SectionCase cases[] = {
        {"neither", std::string(kInstall) + "[Install99990000]\nOpt=13\n", kBoard, 0, 10, 1},
        {"vendor-wide only", std::string(kVendor) + kInstall, kBoard, 1, 11, 0},
        {"the board only", std::string(kInstall) + kOwn, kBoard, 2, 12, 0},
        {"both", std::string(kVendor) + kOwn + kInstall, kBoard, 3, 12, 0},
        {"vendor-wide text equal to the ID", std::string(kVendor) + kInstall, "1A2B0000", 3, 11, 0},  // 5
        {"a comment that mentions the ID", std::string("; boards like 1A2B3C4D\n") + kInstall, kBoard, 2, 0, 0},
        {"the search is case-sensitive", std::string(kInstall) + "[Install1a2b3c4d]\nOpt=12\n", kBoard, 0, 10, 1},
        {"an ID split between two pieces", std::string(75, ';') + "1A2B3C4D\n" + kInstall, kBoard, 0, 10, 1},
        {"an ID that fits the first piece", std::string(71, ';') + "1A2B3C4D\n" + kInstall, kBoard, 2, 0, 0},
        {"binary bytes, a zero byte and no final line feed",
         std::string(kInstall) + "\xFF\x01\n" +
             std::string("\0"
                         "1A2B3C4D",
                         9),
         kBoard, 0, 10, 1},  // 10
        {"no options file", std::nullopt, kBoard, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one machine, so the case without a file would otherwise find the file of
        // the case before it.
        m.remove(kOptionsFile);
        if (c.file) m.write_file(kOptionsFile, *c.file);
        // Limits the journal check below to the calls under test.
        m.clear_journal();

        EXPECT_EQ(panelapp::ChooseOptionsSection(c.subsys_id), c.choice);
        EXPECT_EQ(panelapp::OptionsSection, c.choice);
        EXPECT_STREQ(entry::PackageRoot, testing_support::kPackageRoot);
        EXPECT_EQ(panelapp::ReadSetupOption("Opt", c.subsys_id), c.opt);
        // A value of 0 here shows that a chosen vendor or board section does not fall back to
        // [Install].
        EXPECT_EQ(panelapp::ReadSetupOption("OnlyInInstall", c.subsys_id), c.only_install);
        EXPECT_STREQ(entry::PackageRoot, testing_support::kPackageRoot);
        EXPECT_THAT(m.journal(), IsEmpty());
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(SetupOptionsTest, EachStoredChoiceReadsItsSection) {
    m.write_file(kOptionsFile, std::string(kInstall) + kVendor + kOwn);
    // Stored values outside 1 to 3 read [Install], and 3 prefers the board's own section to the
    // vendor-wide one.
    const std::pair<LONG, LONG> cases[] = {{-1, 10}, {0, 10}, {1, 11}, {2, 12}, {3, 12}, {4, 10}};
    for (const auto& [section, opt] : cases) {
        SCOPED_TRACE(section);
        panelapp::OptionsSection = section;
        EXPECT_EQ(panelapp::ReadSetupOption("Opt", kBoard), opt);
    }
}

struct ValueCase {
    const char* label;
    const char* line;
    LONG value;
};

TEST_F(SetupOptionsTest, OptionValuesAreReadAsDecimalNumbers) {
    // 4294967297 is 2^32 + 1, which would turn into 1 if it wrapped at 32 bits; the result stays
    // at the largest LONG instead.
    const ValueCase cases[] = {
        {"one", "Opt=1", 1},
        {"leading zero", "Opt=01", 1},
        {"plus sign", "Opt=+1", 1},
        {"a word", "Opt=yes", 0},
        {"two", "Opt=2", 2},  // 5
        {"minus one written", "Opt=-1", -1},
        {"leading digits", "Opt=12abc", 12},
        {"blanks", "Opt =   7", 7},
        {"empty", "Opt=", 0},
        {"no such option", "Other=1", 0},  // 10
        {"a number of many digits does not wrap", "Opt=4294967297", std::numeric_limits<LONG>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.write_file(kOptionsFile, std::string("[Install]\n") + c.line + "\n");
        EXPECT_EQ(panelapp::ReadSetupOption("Opt", kBoard), c.value);
    }
}

TEST_F(SetupOptionsTest, WithoutAFileEveryOptionReadsMinusOne) {
    EXPECT_EQ(panelapp::ChooseOptionsSection(kBoard), -1);
    EXPECT_EQ(panelapp::ReadSetupOption("RunAudioTarn", kBoard), -1);
    EXPECT_EQ(panelapp::ReadSetupOption("RecordingQuality", kBoard), -1);
    // The missing file is noticed before any profile call, which keeps -1 distinct from the 0 of
    // an absent option.
    EXPECT_THAT(m.calls_of("GetPrivateProfileStringA"), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(SetupOptionsTest, AFileThatDoesNotReadGivesNoSectionAndOptionsOfZero) {
    m.write_file(kOptionsFile, std::string(kOwn));
    m.set_file_access(kOptionsFile, winsim::Access::None);
    EXPECT_EQ(panelapp::ChooseOptionsSection(kBoard), -1);
    // An existing file that cannot be opened gives 0, not the -1 of a missing one.
    EXPECT_EQ(panelapp::ReadSetupOption("Opt", kBoard), 0);
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(SetupOptionsTest, FailedCallsLeaveThePackageRootAsItWas) {
    m.write_file(kOptionsFile, std::string(kOwn));
    for (const char* function : {"FindFirstFileA", "CreateFileA", "ReadFile"}) {
        SCOPED_TRACE(function);
        // Leaves just one failing function per pass.
        m.clear_faults();
        m.fail({function, ERROR_ACCESS_DENIED, 0, ""});
        const LONG choice = panelapp::ChooseOptionsSection(kBoard);
        EXPECT_EQ(choice, std::string(function) == "ReadFile" ? 0 : -1);  // a failed read ends the file
        EXPECT_STREQ(entry::PackageRoot, testing_support::kPackageRoot);
        // A failed search looks like a missing file, hence -1; the other two failures come after
        // the file was found, so the option reads 0.
        EXPECT_EQ(panelapp::ReadSetupOption("Opt", kBoard), std::string(function) == "FindFirstFileA" ? -1 : 0);
        EXPECT_STREQ(entry::PackageRoot, testing_support::kPackageRoot);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(SetupOptionsTest, ARootTooLongForTheFilePathCountsAsNoFile) {
    for (std::size_t length : {247u, 248u}) {  // with "\qevudio.ini", 259 and 260 characters
        SCOPED_TRACE(length);
        const std::string root = "C:\\" + std::string(length - 3, 'r');
        LoadLibraryFrom(root + "\\QEVHDAud");
        ASSERT_EQ(std::string(entry::PackageRoot), root);
        m.write_file(root + "\\qevudio.ini", std::string(kOwn));
        const bool fits = length == 247;
        // Calls add up over both passes, so only the difference belongs to this one.
        const std::size_t searches = m.calls_of("FindFirstFileA").size();
        EXPECT_EQ(panelapp::ChooseOptionsSection(kBoard), fits ? 2 : -1);
        EXPECT_EQ(m.calls_of("FindFirstFileA").size() - searches, fits ? 1u : 0u);  // no path is formed
        EXPECT_EQ(panelapp::ReadSetupOption("Opt", kBoard), fits ? 12 : -1);
        EXPECT_EQ(std::string(entry::PackageRoot), root);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
    // TearDown compares PackageRoot with the usual root, so the long one must not remain.
    LoadLibraryFrom(testing_support::kModuleDir);
}

struct DecimalCase {
    const char* label;
    std::string_view text;
    LONG value;
};

TEST(ReadDecimal, SignedThirtyTwoBitNumbers) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    // Just one sign is accepted, and digits must follow it directly. Results stop at the LONG
    // limits in both directions, judged by value and not by digit count: 31 digits that are mostly
    // leading zeros still give 1.
    const DecimalCase cases[] = {
        {"digits", "42", 42},
        {"blanks first", " \t\r\n\v\f42", 42},
        {"plus", "+42", 42},
        {"minus", "-42", -42},
        {"no digits", "yes", 0},  // 5
        {"empty", "", 0},
        {"sign alone", "-", 0},
        {"two signs", "+-1", 0},
        {"blank after the sign", "- 1", 0},
        {"digits then other", "12abc", 12},  // 10
        {"largest", "2147483647", kMax},
        {"one beyond the largest", "2147483648", kMax},
        {"smallest", "-2147483648", kMin},
        {"one beneath the smallest", "-2147483649", kMin},
        {"many digits", "99999999999999999999999999999999", kMax},  // 15
        {"many leading zeros", "0000000000000000000000000000001", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(panelapp::ReadDecimal(c.text), c.value);
    }
}

// The rule that the options reader finds headers by, and the package check with it.
TEST(SectionHeaderName, ABracketFirstAndTheNameUpToTheFirstClosingOne) {
    struct Case {
        std::string_view line;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"[Install]", "Install"},
        {" \t[ Install1A2B3C4D\t ] and more", "Install1A2B3C4D"},
        {"[In stall]", "In stall"},
        {"[a]b]", "a"},
        {"[]", ""},  // 5
        {"[ \t]", ""},
        {"[Install", std::nullopt},
        {"x[Install]", std::nullopt},
        {"; [Install]", std::nullopt},
        {"", std::nullopt},  // 10
        {"Install]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(panelapp::SectionHeaderName(c.line), c.name);
    }
}

}  // namespace
