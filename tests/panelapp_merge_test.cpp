#include "fixture.h"

#include "panelapp/settings_merge.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using testing_support::MachineTest;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

constexpr const char* kTarget = "C:\\App\\HTarn.ini";
constexpr const char* kSource = "C:\\Overlay\\1A2B3C4D.ini";
constexpr const char* kAbsent = "(absent)";

// A key as the profile reader gives it back afterwards; kAbsent: not there.
struct Readback {
    const char* section;
    const char* key;
    const char* value;
};

struct MergeCase {
    const char* label;
    std::string source;
    const char* target_before;  // nullptr: no target file
    LONG result;
    std::vector<std::string> writes;  // "[section] key=value" as handed to the profile writer
    std::vector<Readback> after;
};

class MergeIniFileTest : public MachineTest {
protected:
    // The profile writes since the trace held `from` of them.
    std::vector<std::string> WritesSince(std::size_t from) const {
        std::vector<std::string> out;
        const auto calls = m.calls_of("WritePrivateProfileStringA");
        for (std::size_t i = from; i < calls.size(); ++i) out.push_back(calls[i].subject);
        return out;
    }
    std::string Read(const char* section, const char* key) {
        char value[MAX_PATH];
        GetPrivateProfileStringA(section, key, kAbsent, value, sizeof value, kTarget);
        return value;
    }
};

TEST_F(MergeIniFileTest, SourceLinesAsTheParserSeesThem) {
    const std::string long_value(257, 'v');  // "K=" and these fill one piece of 259 characters
    const MergeCase cases[] = {
        {"keys replaced and added, the others kept",
         "[Display]\r\nMode = 2\r\nSize=10\r\n",
         "[Display]\r\nMode=1\r\nColor=3\r\n",
         1,
         {"[Display] Mode=2", "[Display] Size=10"},
         {{"Display", "Mode", "2"}, {"Display", "Size", "10"}, {"Display", "Color", "3"}}},
        {"lines before the first header ignored, key lines included",
         "Mode=2\n\n[Display]\nSize=10\n",
         "[Display]\r\nMode=1\r\n",
         1,
         {"[Display] Size=10"},
         {{"Display", "Mode", "1"}}},
        {"header name and key lose their spaces, text after the bracket ignored",
         "[ Display ] trailing\nMode = 2\n",
         nullptr,
         1,
         {"[Display] Mode=2"},
         {{"Display", "Mode", "2"}}},
        {"tabs around the equals sign stay",
         "[Display]\n Mode\t=\tfast \n",
         nullptr,
         1,
         {"[Display] Mode\t=\tfast"},
         {}},
        {"a semicolon line is a comment, inline text after a value is kept",
         "[Display]\n;Mode=5\nMode=5 ;old\n",
         nullptr,
         1,
         {"[Display] Mode=5 ;old"},
         {{"Display", "Mode", "5 ;old"}}},
        {"a hash line is a key", "[Display]\n#Mode=5\n", nullptr, 1, {"[Display] #Mode=5"}, {}},
        {"split at the first equals sign; an empty value is written",
         "[S]\nA=B=C\nE=   \n",
         "[S]\r\nE=old\r\n",
         1,
         {"[S] A=B=C", "[S] E="},
         {{"S", "A", "B=C"}, {"S", "E", ""}}},
        // a key that the target holds shows the split: "A=B" would name a key of its own
        {"split at the first equals sign, into a key the target holds",
         "[S]\nA=B=C\n",
         "[S]\r\nA=old\r\n",
         1,
         {"[S] A=B=C"},
         {{"S", "A", "B=C"}}},
        {"an empty key goes to the profile writer", "[S]\n=X\n", nullptr, 1, {"[S] =X"}, {}},
        {"a header without its bracket ends the section",
         "[S]\nA=1\n[Broken\nB=2\n[T]\nC=3\n",
         nullptr,
         1,
         {"[S] A=1", "[T] C=3"},
         {{"S", "B", kAbsent}, {"Broken", "B", kAbsent}}},
        {"lines without an equals sign passed over", "[S]\n\nplain text\nA=1\n", nullptr, 1, {"[S] A=1"}, {}},
        {"a last header without a line feed", "[S]\nA=1\n[T]", nullptr, 1, {"[S] A=1"}, {}},
        {"a last header with a line feed", "[S]\n", nullptr, 1, {}, {}},
        {"a last key line without a line feed", "[S]\nMode=2", nullptr, 1, {"[S] Mode=2"}, {{"S", "Mode", "2"}}},
        {"the same key twice: the later value stays",
         "[S]\nA=1\nA=2\n",
         nullptr,
         1,
         {"[S] A=1", "[S] A=2"},
         {{"S", "A", "2"}}},
        {"only comments", "; one\n; two\n", nullptr, 1, {}, {}},
        {"only lines before the first header", "A=1\nB=2\n", "[S]\r\nA=0\r\n", 1, {}, {{"S", "A", "0"}}},
        {"an empty source", "", "[S]\r\nA=0\r\n", 0, {}, {{"S", "A", "0"}}},
        {"a line longer than a piece is read as two lines",
         "[S]\nK=" + long_value + "X=1\n",
         nullptr,
         1,
         {"[S] K=" + long_value, "[S] X=1"},
         {}},
        {"a zero byte ends the line", std::string("[S]\nA\0=1\nB=2\0C=3\n", 18), nullptr, 1, {"[S] B=2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove(kTarget);
        m.make_folders("C:\\App");
        m.write_file(kSource, c.source);
        if (c.target_before) m.write_file(kTarget, c.target_before);
        const std::size_t writes_before = m.calls_of("WritePrivateProfileStringA").size();
        EXPECT_EQ(panelapp::MergeIniFile(kTarget, kSource), c.result);
        std::vector<std::string> expected;
        for (const auto& write : c.writes) expected.push_back(std::string(kTarget) + " " + write);
        EXPECT_THAT(WritesSince(writes_before), ElementsAreArray(expected));
        for (const auto& read : c.after) EXPECT_EQ(Read(read.section, read.key), read.value) << read.key;
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(MergeIniFileTest, NothingIsReadOrWrittenWithoutASource) {
    m.write_file(kTarget, "[S]\r\nA=0\r\n");
    m.write_file(kSource, "[S]\nA=1\n");
    m.clear_journal();
    struct Row {
        const char* label;
        LPCSTR target;
        LPCSTR source;
    };
    const Row rows[] = {
        {"null target", nullptr, kSource},
        {"null source", kTarget, nullptr},
        {"missing source", kTarget, "C:\\Overlay\\missing.ini"},
        {"a folder as source", kTarget, "C:\\Overlay"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(panelapp::MergeIniFile(row.target, row.source), 0);
    }
    EXPECT_THAT(m.calls_of("WritePrivateProfileStringA"), IsEmpty());
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(MergeIniFileTest, AnUnreadableSourceCountsAsMissing) {
    m.write_file(kSource, "[S]\nA=1\n");
    m.set_file_access(kSource, winsim::Access::None);
    EXPECT_EQ(panelapp::MergeIniFile(kTarget, kSource), 0);
    EXPECT_FALSE(m.exists(kTarget));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(MergeIniFileTest, AReadOnlyTargetStaysAndEveryKeyIsStillTried) {
    m.write_file(kTarget, "[S]\r\nA=0\r\n", FILE_ATTRIBUTE_READONLY);
    m.write_file(kSource, "[S]\nA=1\nB=2\n");
    m.clear_journal();
    EXPECT_EQ(panelapp::MergeIniFile(kTarget, kSource), 1);
    EXPECT_EQ(m.calls_of("WritePrivateProfileStringA").size(), 2u);
    EXPECT_EQ(m.file(kTarget), "[S]\r\nA=0\r\n");
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(MergeIniFileTest, AMissingTargetIsCreatedByTheFirstWrite) {
    m.make_folders("C:\\App");
    m.write_file(kSource, "[Display]\nMode=2\n");
    m.clear_journal();
    EXPECT_EQ(panelapp::MergeIniFile(kTarget, kSource), 1);
    EXPECT_THAT(m.journal_text(), ElementsAreArray({std::string("write file ") + kTarget + " 19 bytes"}));
    EXPECT_EQ(m.file(kTarget), "[Display]\r\nMode=2\r\n");
}

}  // namespace
