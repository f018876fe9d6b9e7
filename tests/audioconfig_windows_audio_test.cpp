#include "fixture.h"

#include "audioconfig/windows_audio.h"

#include <gmock/gmock.h>

#include <string>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::kAudioSrvKey;
using testing_support::kDirectSoundKey;
using testing_support::kDirectSoundKeySeen;
using testing_support::kSysTrayKey;
using testing_support::MachineTest;

namespace {

const std::string kMixerDefaults = std::string(kDirectSoundKey) + "\\Mixer Defaults";
const std::string kDevicePresence = std::string(kDirectSoundKey) + "\\Device Presence";
constexpr const char* kTrayCommand = "C:\\Windows\\system32\\systray.exe (show 1)";

winsim::Value Dword(DWORD data) { return {REG_DWORD, std::string(reinterpret_cast<const char*>(&data), 4)}; }

class WindowsAudioTest : public MachineTest {};

struct StartCase {
    const char* label;
    std::optional<winsim::Value> found;  // nullopt: no "Start" value
    LONG result;
    std::optional<winsim::Value> after;
    bool written;
};

TEST_F(WindowsAudioTest, TheAudioServiceIsSetToStartAutomatically) {
    const winsim::Value binary3{REG_BINARY, std::string("\x03\0\0\0", 4)};
    const winsim::Value qword3{11, std::string("\x03\0\0\0\0\0\0\0", 8)};
    const StartCase cases[] = {
        {"already automatic", Dword(2), 1, Dword(2), false},
        {"on demand", Dword(3), 1, Dword(2), true},
        {"disabled", Dword(4), 1, Dword(2), true},
        {"type not examined", binary3, 1, Dword(2), true},
        {"too large to read", qword3, -1, qword3, false},  // 5
        {"no Start value", std::nullopt, -1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kAudioSrvKey);
        m.create_key(HKEY_LOCAL_MACHINE, kAudioSrvKey);
        if (c.found) m.set_value(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start", c.found->type, c.found->data);
        m.clear_journal();

        EXPECT_EQ(audioconfig::SetAudioServiceAutoStart(), c.result);
        const auto after = m.value(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start");
        ASSERT_EQ(after.has_value(), c.after.has_value());
        if (after) {
            EXPECT_EQ(after->type, c.after->type);
            EXPECT_EQ(after->data, c.after->data);
        }
        EXPECT_EQ(m.journal().size(), c.written ? 1u : 0u);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(WindowsAudioTest, AnAudioServiceKeyThatDoesNotOpenGivesMinusOne) {
    EXPECT_EQ(audioconfig::SetAudioServiceAutoStart(), -1);  // no AudioSrv key
    m.set_dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start", 3);
    m.set_key_access(HKEY_LOCAL_MACHINE, kAudioSrvKey, winsim::Access::ReadOnly);
    EXPECT_EQ(audioconfig::SetAudioServiceAutoStart(), -1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kAudioSrvKey, "Start"), 3u);
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct ServicesCase {
    const char* label;
    std::optional<winsim::Value> found;
    winsim::Value after;
};

TEST_F(WindowsAudioTest, TheVolumeIconBitIsSetAndTheTrayProgramStarted) {
    const ServicesCase cases[] = {
        {"3 becomes 7", Dword(3), Dword(7)},
        {"4 stays 4", Dword(4), Dword(4)},
        {"0 becomes 4", Dword(0), Dword(4)},
        {"missing becomes a DWORD 4", std::nullopt, Dword(4)},
        {"type and size as found", winsim::Value{REG_BINARY, "\x01"}, winsim::Value{REG_BINARY, "\x05"}},  // 5
        // a value too large for the 4 bytes read is replaced, never written from beyond them
        {"too large to read", winsim::Value{REG_BINARY, "\x01\x02\x03\x04\x05\x06\x07\x08"}, Dword(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.delete_key_tree(HKEY_CURRENT_USER, kSysTrayKey);
        m.create_key(HKEY_CURRENT_USER, kSysTrayKey);
        if (c.found) m.set_value(HKEY_CURRENT_USER, kSysTrayKey, "Services", c.found->type, c.found->data);
        m.clear_journal();
        const std::size_t started = m.winexec_commands().size();

        audioconfig::EnableVolumeTrayIcon();
        const auto after = m.value(HKEY_CURRENT_USER, kSysTrayKey, "Services");
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->type, c.after.type);
        EXPECT_EQ(after->data, c.after.data);
        EXPECT_EQ(m.journal().size(), 1u);  // written back even when unchanged
        ASSERT_EQ(m.winexec_commands().size(), started + 1);
        EXPECT_EQ(m.winexec_commands().back(), kTrayCommand);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(WindowsAudioTest, WithoutTheSysTrayKeyNothingIsWrittenOrStarted) {
    audioconfig::EnableVolumeTrayIcon();
    EXPECT_FALSE(m.key_exists(HKEY_CURRENT_USER, kSysTrayKey));
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.winexec_commands(), IsEmpty());
}

TEST_F(WindowsAudioTest, ASysTrayKeyThatDoesNotOpenASecondTimeStopsBeforeTheWrite) {
    m.set_dword(HKEY_CURRENT_USER, kSysTrayKey, "Services", 3);
    m.fail({"RegOpenKeyExA", ERROR_ACCESS_DENIED, 2, "SysTray"});
    audioconfig::EnableVolumeTrayIcon();
    EXPECT_EQ(m.dword(HKEY_CURRENT_USER, kSysTrayKey, "Services"), 3u);
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.winexec_commands(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(WindowsAudioTest, WithoutTheSystemFolderTheTrayProgramIsNotStarted) {
    m.set_dword(HKEY_CURRENT_USER, kSysTrayKey, "Services", 3);
    m.fail({"GetSystemDirectoryA", ERROR_ACCESS_DENIED, 0, ""});
    audioconfig::EnableVolumeTrayIcon();
    EXPECT_EQ(m.dword(HKEY_CURRENT_USER, kSysTrayKey, "Services"), 7u);
    EXPECT_THAT(m.winexec_commands(), IsEmpty());
}

TEST_F(WindowsAudioTest, DirectSoundDefaultsCreateBothSubkeys) {
    m.create_key(HKEY_LOCAL_MACHINE, kDirectSoundKey);
    EXPECT_EQ(audioconfig::WriteDirectSoundDefaults(), 0);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kMixerDefaults, "Acceleration"), 0u);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kDevicePresence), ElementsAre("WDM", "Emulated", "VxD"));
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "WDM"), 1u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Emulated"), 0u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "VxD"), 0u);
    const std::string ds = kDirectSoundKeySeen;
    EXPECT_THAT(m.journal_text(), ElementsAre("create key " + ds + "\\Mixer Defaults",
                                              "set value " + ds + "\\Mixer Defaults Acceleration = REG_DWORD 0x0",
                                              "create key " + ds + "\\Device Presence",
                                              "set value " + ds + "\\Device Presence WDM = REG_DWORD 0x1",
                                              "set value " + ds + "\\Device Presence Emulated = REG_DWORD 0x0",
                                              "set value " + ds + "\\Device Presence VxD = REG_DWORD 0x0"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(WindowsAudioTest, DirectSoundDefaultsUseSubkeysThatExist) {
    m.set_dword(HKEY_LOCAL_MACHINE, kMixerDefaults, "Acceleration", 3);
    m.set_dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Emulated", 1);
    m.set_dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Other", 9);
    EXPECT_EQ(audioconfig::WriteDirectSoundDefaults(), 0);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kMixerDefaults, "Acceleration"), 0u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Emulated"), 0u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Other"), 9u);
    for (const auto& change : m.journal()) EXPECT_NE(change.kind, "create key");
}

TEST_F(WindowsAudioTest, WithoutDirectSoundNothingIsCreated) {
    EXPECT_EQ(audioconfig::WriteDirectSoundDefaults(), -1);
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kDirectSoundKey));
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(WindowsAudioTest, ASubkeyThatNeitherOpensNorIsCreatedGivesMinusOne) {
    // the mixer defaults first: nothing written
    m.create_key(HKEY_LOCAL_MACHINE, kDirectSoundKey);
    m.set_key_access(HKEY_LOCAL_MACHINE, kMixerDefaults, winsim::Access::None);
    m.clear_journal();
    EXPECT_EQ(audioconfig::WriteDirectSoundDefaults(), -1);
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());

    // then the device presence: the mixer defaults stay written
    m.set_key_access(HKEY_LOCAL_MACHINE, kMixerDefaults, winsim::Access::Full);
    m.set_key_access(HKEY_LOCAL_MACHINE, kDevicePresence, winsim::Access::None);
    EXPECT_EQ(audioconfig::WriteDirectSoundDefaults(), -1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kMixerDefaults, "Acceleration"), 0u);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kDevicePresence), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(WindowsAudioTest, DirectSoundIsMarkedEmulatedAfterItsDefaults) {
    m.create_key(HKEY_LOCAL_MACHINE, kDirectSoundKey);
    audioconfig::WriteDirectSoundDefaults();
    audioconfig::SetDirectSoundEmulated();
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDevicePresence, "Emulated"), 1u);
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(WindowsAudioTest, WithoutTheDevicePresenceKeyEmulatedIsNotWritten) {
    m.create_key(HKEY_LOCAL_MACHINE, kDirectSoundKey);
    audioconfig::SetDirectSoundEmulated();
    EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kDevicePresence));
    m.create_key(HKEY_LOCAL_MACHINE, kDevicePresence);
    m.set_key_access(HKEY_LOCAL_MACHINE, kDevicePresence, winsim::Access::ReadOnly);
    audioconfig::SetDirectSoundEmulated();
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

}  // namespace
