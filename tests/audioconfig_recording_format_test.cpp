#include "fixture.h"

#include "audioconfig/recording_format.h"
#include "panelapp/setup_options.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Hkcu;
using testing_support::kAudioKey;
using testing_support::kWaveFormatsKey;
using testing_support::MachineTest;

namespace {

constexpr const char* kOptionsFile = "C:\\Package\\qevudio.ini";
constexpr const char* kBoard = "1A2B3C4D";

class RecordingFormatTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write_file(kOptionsFile, "[Install]\nRecordingQuality=1\n");
    }
    void AddFormats(const std::vector<std::string>& names) {
        m.create_key(HKEY_CURRENT_USER, kWaveFormatsKey);
        for (const auto& name : names) m.set_value(HKEY_CURRENT_USER, kWaveFormatsKey, name, REG_BINARY, "\x01\x02");
    }
    std::optional<std::string> DefaultFormat() const { return m.string(HKEY_CURRENT_USER, kAudioKey, "DefaultFormat"); }
};

TEST_F(RecordingFormatTest, TheFormatNamedCdBecomesTheDefault) {
    AddFormats({"Studio CD", "Radio", "Phone"});
    EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), 1);
    EXPECT_EQ(DefaultFormat(), "Studio CD");
    EXPECT_EQ(m.value(HKEY_CURRENT_USER, kAudioKey, "DefaultFormat")->data, std::string("Studio CD", 10));
    EXPECT_THAT(
        m.journal_text(),
        ElementsAre("set value " + Hkcu(kAudioKey) + " DefaultFormat = REG_SZ \"Studio CD\""));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct OptionCase {
    const char* label;
    std::optional<std::string> file;  // nullopt: no options file
};

TEST_F(RecordingFormatTest, OnlyTheOptionAtOneSwitchesItOn) {
    AddFormats({"Studio CD"});
    const OptionCase cases[] = {
        {"zero", "[Install]\nRecordingQuality=0\n"},
        {"two", "[Install]\nRecordingQuality=2\n"},
        {"minus one", "[Install]\nRecordingQuality=-1\n"},
        {"missing option", "[Install]\nOther=1\n"},
        {"no options file", std::nullopt},  // 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove(kOptionsFile);
        if (c.file) m.write_file(kOptionsFile, *c.file);
        const std::size_t opened = m.calls_of("RegOpenKeyExA").size();
        EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), 1);
        EXPECT_EQ(m.calls_of("RegOpenKeyExA").size(), opened);  // nothing read
        EXPECT_THAT(m.journal(), IsEmpty());
    }
}

TEST_F(RecordingFormatTest, TheOptionComesFromTheChosenSection) {
    AddFormats({"Studio CD"});
    m.write_file(kOptionsFile, "[Install]\nRecordingQuality=1\n[Install1A2B3C4D]\nRecordingQuality=0\n");
    ASSERT_EQ(panelapp::ChooseOptionsSection(kBoard), 2);
    EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), 1);
    EXPECT_EQ(DefaultFormat(), std::nullopt);
}

struct MatchCase {
    const char* label;
    std::vector<std::string> formats;
    std::optional<std::string> chosen;
    std::size_t writes;
};

TEST_F(RecordingFormatTest, NamesThatContainCdMatchCaseSensitively) {
    const MatchCase cases[] = {
        {"lower case does not match", {"studio cd"}, std::nullopt, 0},
        {"CD anywhere in the name", {"Radio", "HDCD Master"}, "HDCD Master", 1},
        {"the last match wins", {"Studio CD", "Radio", "CD Mono"}, "CD Mono", 2},
        {"no match", {"Radio", "Phone"}, std::nullopt, 0},
        {"empty key", {}, std::nullopt, 0},  // 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.delete_key_tree(HKEY_CURRENT_USER, kAudioKey);
        AddFormats(c.formats);
        m.clear_journal();
        EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), 1);
        EXPECT_EQ(DefaultFormat(), c.chosen);
        EXPECT_EQ(m.journal().size(), c.writes);
        for (const auto& change : m.journal()) EXPECT_EQ(change.path, Hkcu(kAudioKey));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(RecordingFormatTest, ANameTooLongForTheRoomIsTakenAsCut) {
    // 300 characters: the read reports ERROR_MORE_DATA with the first 259 of them
    const std::string matching = "CD" + std::string(298, 'x');
    const std::string late = std::string(260, 'y') + "CD";
    AddFormats({"Studio CD", matching, late});
    EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), 1);
    EXPECT_EQ(DefaultFormat(), matching.substr(0, 259));
    EXPECT_EQ(m.journal().size(), 2u);  // the name beyond the room is not mistaken for the one before
}

TEST_F(RecordingFormatTest, WithoutAWaveFormatsKeyNothingIsWritten) {
    EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), -1);
    AddFormats({"Studio CD"});
    m.set_key_access(HKEY_CURRENT_USER, kWaveFormatsKey, winsim::Access::ReadOnly);
    EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), -1);
    EXPECT_EQ(DefaultFormat(), std::nullopt);
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct FailureCase {
    const char* label;
    winsim::Fault fault;
    std::size_t enumerated;  // values whose names were read
    std::size_t writes;
};

TEST_F(RecordingFormatTest, AFailedRegistryStepGivesMinusOneAtOnce) {
    const FailureCase cases[] = {
        // the wave-formats key is the first open whose path holds "Audio", the parent key the later ones
        {"value count", {"RegQueryInfoKeyA", ERROR_ACCESS_DENIED, 0, ""}, 0, 0},
        {"parent key", {"RegOpenKeyExA", ERROR_ACCESS_DENIED, 2, "Audio"}, 1, 0},
        {"first write", {"RegSetValueExA", ERROR_ACCESS_DENIED, 0, ""}, 1, 0},
        {"second parent key", {"RegOpenKeyExA", ERROR_ACCESS_DENIED, 3, "Audio"}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.clear_faults();
        m.delete_key_tree(HKEY_CURRENT_USER, kAudioKey);
        AddFormats({"Studio CD", "CD Mono"});
        m.clear_journal();
        m.fail(c.fault);
        const std::size_t enumerated = m.calls_of("RegEnumValueA").size();
        EXPECT_EQ(audioconfig::SetRecordingDefault(kBoard), -1);
        EXPECT_EQ(m.calls_of("RegEnumValueA").size() - enumerated, c.enumerated);
        EXPECT_EQ(m.journal().size(), c.writes);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
