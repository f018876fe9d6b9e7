#include "fixture.h"

#include "audioconfig/mixer_names.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::MachineTest;

namespace {

constexpr const char* kFolder = "C:\\Package\\QEVHDAud\\Present\\IniFiles";
constexpr const char* kFile = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\MixNamMd.ini";
constexpr const char* kCategories1 = testing_support::kCategoriesKey;
constexpr const char* kCategories2 = "SYSTEM\\ControlSet002\\Control\\MediaCategories";

struct ParseCase {
    const char* label;
    std::string_view line;
    bool mapping;
    std::string_view old_name;
    std::optional<std::string_view> new_name;
};

TEST(ParseMixerLine, SplitsAtDashesAndArrows) {
    const ParseCase cases[] = {
        {"plain", "Aux Input-->Side Input\n", true, "Aux Input", "Side Input"},
        {"spaces stay", "Aux Input --> Side Input\n", true, "Aux Input ", " Side Input"},
        {"comment first", ";Aux Input-->Side Input\n", false, "", std::nullopt},
        {"comment after", "Aux Input-->Side Input ;old\n", false, "", std::nullopt},
        {"dash inside a name", "Line-In-->Input\n", true, "Line", "In"},  // 5
        {"empty new name", "Old-->\n", true, "Old", ""},
        {"no final line feed", "Aux Input-->Side Input", true, "Aux Input", "Side Input"},
        {"one name, at the end of the file", "Old-->", true, "Old", std::nullopt},
        {"arrow first", "-->Old\n", true, "Old\n", std::nullopt},
        {"arrows alone", "-->", true, "", std::nullopt},  // 10
        {"a run of arrows", "Old--->>New\n", true, "Old", "New"},
        {"a single dash is no arrow", "Old->New\n", false, "", std::nullopt},
        {"section header", "[Names]\n", false, "", std::nullopt},
        {"empty line", "\n", false, "", std::nullopt},
        {"lone carriage return stays", "Old\r-->New\r\n", true, "Old\r", "New\r"},  // 15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto mapping = audioconfig::ParseMixerLine(c.line);
        ASSERT_EQ(mapping.has_value(), c.mapping);
        if (!mapping) continue;
        EXPECT_EQ(mapping->old_name, c.old_name);
        EXPECT_EQ(mapping->new_name, c.new_name);
    }
}

class MixerNamesTest : public MachineTest {
protected:
    // The categories of ControlSet001, named in order, replacing any there were.
    void SetCategories(const std::vector<std::string>& names) {
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kCategories1);
        m.create_key(HKEY_LOCAL_MACHINE, kCategories1);
        for (std::size_t i = 0; i < names.size(); ++i)
            m.set_string(HKEY_LOCAL_MACHINE, Category(kCategories1, i), "Name", names[i]);
    }
    static std::string Category(const char* categories, std::size_t i) {
        return std::string(categories) + "\\{0000000" + std::to_string(i) + "-0000-0000-0000-000000000000}";
    }
    std::vector<std::string> Names(const char* categories = kCategories1) const {
        std::vector<std::string> names;
        for (const auto& key : m.subkey_names(HKEY_LOCAL_MACHINE, categories))
            names.push_back(m.string(HKEY_LOCAL_MACHINE, std::string(categories) + "\\" + key, "Name").value_or("?"));
        return names;
    }
    std::size_t NameWrites() const {
        std::size_t writes = 0;
        for (const auto& change : m.journal()) writes += change.kind == "set value";
        return writes;
    }
};

TEST_F(MixerNamesTest, EveryCategoryOfThatNameIsRenamedInEveryControlSet) {
    SetCategories({"Aux Input", "aux input", "Line"});
    m.set_string(HKEY_LOCAL_MACHINE, Category(kCategories2, 0), "Name", "Aux Input");
    m.write_file(kFile, "[Names]\nAux Input-->Side Input\n");

    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), 1);
    EXPECT_THAT(Names(), ElementsAre("Side Input", "aux input", "Line"));
    EXPECT_THAT(Names(kCategories2), ElementsAre("Side Input"));
    // CurrentControlSet leads to ControlSet001 again, where the new name is found
    EXPECT_EQ(NameWrites(), 2u);
    EXPECT_EQ(m.value(HKEY_LOCAL_MACHINE, Category(kCategories1, 0), "Name")->data, std::string("Side Input", 11));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct LineCase {
    const char* label;
    std::string content;
    std::vector<std::string> after;  // the names of "Aux Input", "Aux Input ", "Line", "Old", "B"
};

TEST_F(MixerNamesTest, MappingLinesRenameWhatTheyName) {
    const std::vector<std::string> before = {"Aux Input", "Aux Input ", "Line", "Old", "B"};
    const std::string n73(73, 'N');
    const LineCase cases[] = {
        {"plain", "Aux Input-->Side Input\n", {"Side Input", "Aux Input ", "Line", "Old", "B"}},
        {"spaces around the arrow", "Aux Input --> Side Input\n", {"Aux Input", " Side Input", "Line", "Old", "B"}},
        {"comment first", ";Aux Input-->Side Input\n", before},
        {"comment after", "Aux Input-->Side Input ;old\n", before},
        {"dash inside a name", "Line-In-->Input\n", {"Aux Input", "Aux Input ", "In", "Old", "B"}},  // 5
        {"empty new name", "Old-->\n", {"Aux Input", "Aux Input ", "Line", "", "B"}},
        {"no final line feed", "Aux Input-->Side Input", {"Side Input", "Aux Input ", "Line", "Old", "B"}},
        {"carriage return and line feed", "Old-->New\r\n", {"Aux Input", "Aux Input ", "Line", "New", "B"}},
        {"one name at the end", "Old-->", before},
        {"arrow first", "-->Old\n", before},  // 10
        {"a chain", "Old-->B\nB-->C\n", {"Aux Input", "Aux Input ", "Line", "C", "C"}},
        {"79 characters: one piece", "Old-->" + n73 + "\n", {"Aux Input", "Aux Input ", "Line", n73, "B"}},
        {"the second piece of a long line",
         std::string(79, 'x') + "Old-->New\n",
         {"Aux Input", "Aux Input ", "Line", "New", "B"}},
        {"a long name cut into the next piece", "Old-->" + n73 + "Z\n", {"Aux Input", "Aux Input ", "Line", n73, "B"}},
        {"a zero byte ends the line",
         std::string("Old-->New\0-->x\n", 15),
         {"Aux Input", "Aux Input ", "Line", "New", "B"}},  // 15
        {"binary bytes are part of a name", "Old\x01-->New\n\xFF\xFE\n", before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetCategories(before);
        m.write_file(kFile, c.content);
        EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), 1);
        EXPECT_THAT(Names(), ElementsAreArray(c.after));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(MixerNamesTest, ALineWithOneNameStillWalksTheCategories) {
    SetCategories({"Old"});
    m.set_key_access(HKEY_LOCAL_MACHINE, Category(kCategories1, 0), winsim::Access::None);
    m.write_file(kFile, "Old-->");
    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), -1);  // the same failures as any mapping line
}

TEST_F(MixerNamesTest, WithoutMappingLinesTheRegistryIsNotTouched) {
    SetCategories({"Old"});
    const std::pair<const char*, std::string_view> cases[] = {
        {"empty file", ""},
        {"headers, blank lines and comments", "[Names]\n\n;Old-->New\n"},
        {"binary and zero bytes", "\x01\xFF\0-->\n"sv},
    };
    for (const auto& [label, content] : cases) {
        SCOPED_TRACE(label);
        m.write_file(kFile, content);
        const std::size_t before = m.calls().size();
        EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), 1);
        for (std::size_t i = before; i < m.calls().size(); ++i) EXPECT_NE(m.calls()[i].function.rfind("Reg", 0), 0u);
    }
    EXPECT_THAT(m.journal(), IsEmpty());
}

TEST_F(MixerNamesTest, AMissingOrUnreadableFileGivesMinusOne) {
    SetCategories({"Old"});
    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), -1);
    m.write_file(kFile, "Old-->New\n");
    m.set_file_access(kFile, winsim::Access::None);
    EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), -1);
    EXPECT_THAT(Names(), ElementsAre("Old"));
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct FailureCase {
    const char* label;
    std::function<void()> arrange;
    LONG result;
    std::vector<std::string> after;
};

TEST_F(MixerNamesTest, AKeyOrNameThatDoesNotReadStopsTheWork) {
    const std::string second = Category(kCategories1, 1);
    const std::string k79(79, 'K'), k80(80, 'K');
    const FailureCase cases[] = {
        {"nothing fails", [] {}, 1, {"New", "Kept", "New"}},
        {"SYSTEM does not open",
         [&] { m.set_key_access(HKEY_LOCAL_MACHINE, "SYSTEM", winsim::Access::ReadOnly); },
         -1,
         {"Old", "Keep", "Old"}},
        {"a control set without categories",
         [&] { m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002"); },
         -1,
         {"New", "Keep", "New"}},
        {"a categories key that does not open",
         [&] { m.set_key_access(HKEY_LOCAL_MACHINE, kCategories1, winsim::Access::ReadOnly); },
         -1,
         {"Old", "Keep", "Old"}},
        {"a category that does not open",
         [&] { m.set_key_access(HKEY_LOCAL_MACHINE, second, winsim::Access::ReadOnly); },
         -1,
         {"New", "Keep", "Old"}},  // 5
        {"a category without a name",
         [&] {
             m.delete_key_tree(HKEY_LOCAL_MACHINE, second);
             m.create_key(HKEY_LOCAL_MACHINE, second);
         },
         -1,
         {"New", "?", "Old"}},
        {"a name of 80 characters",
         [&] { m.set_string(HKEY_LOCAL_MACHINE, second, "Name", k80); },
         -1,
         {"New", k80, "Old"}},
        {"a name of 79 characters",
         [&] { m.set_string(HKEY_LOCAL_MACHINE, second, "Name", k79); },
         1,
         {"New", k79, "New"}},
        {"80 bytes without a terminating zero",
         [&] { m.set_value(HKEY_LOCAL_MACHINE, second, "Name", REG_SZ, k80); },
         1,
         {"New", k80, "New"}},
        // the name is the text before the data's first zero, not all the bytes that the read gave
        {"a zero inside the data ends the name",
         [&] { m.set_value(HKEY_LOCAL_MACHINE, second, "Name", REG_SZ, std::string("Keep\0old\0", 9)); },
         1,
         {"New", "Kept", "New"}},
        {"failed writes go unnoticed",
         [&] {
             m.fail({"RegSetValueExA", ERROR_ACCESS_DENIED, 0, ""});
         },
         1,
         {"Old", "Keep", "Old"}},  // 10
        // CurrentControlSet leads to the same categories a second time
        {"one failed write, made good by the second visit",
         [&] {
             m.fail({"RegSetValueExA", ERROR_ACCESS_DENIED, 1, ""});
         },
         1,
         {"New", "Kept", "New"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.clear_faults();
        m.set_key_access(HKEY_LOCAL_MACHINE, "SYSTEM", winsim::Access::Full);
        m.delete_key_tree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002");
        SetCategories({"Old", "Keep", "Old"});
        m.write_file(kFile, "Old-->New\nKeep-->Kept\n");
        c.arrange();
        EXPECT_EQ(audioconfig::ApplyMixerNames(kFolder), c.result);
        EXPECT_THAT(Names(), ElementsAreArray(c.after));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
