#include "fixture.h"

#include "audioconfig/codec_settings.h"
#include "names.h"

#include <gmock/gmock.h>

#include <string>
#include <string_view>

using namespace std::string_view_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::MachineTest;

namespace {

constexpr const char* kFolder = "C:\\Package\\QEVHDAud\\Present\\IniFiles";
constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_12345678&REV_1000";
constexpr const char* kKey = names::kDriverCapsKey;

std::string Binary(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

class CodecSettingsTest : public MachineTest {
protected:
    void WriteIni(std::string_view name, std::string_view content) {
        m.write_file(std::string(kFolder) + "\\" + std::string(name), content);
    }
    LONG Import(LPCSTR index = "DrvCaps.ini", LPCSTR key = kKey, LPCSTR hardware_id = kHardwareId) {
        return audioconfig::ImportCodecIni(hardware_id, kFolder, index, key);
    }
    std::size_t ValueWrites() const {
        std::size_t writes = 0;
        for (const auto& change : m.journal()) writes += change.kind == "set value";
        return writes;
    }
};

TEST_F(CodecSettingsTest, CommonThenVendorValuesLeaveTheVendorsWritten) {
    WriteIni("DrvCaps.ini",
             "[Boards]\n"
             "SID=0000 DEV=0000 FILE=Common.ini\n"
             "SID=1234 DEV=0000 FILE=Vendor.ini\n"
             "SID=1234 DEV=9999 FILE=Other.ini\n");
    WriteIni("Common.ini", "#defaults\nRegKey$Mode=4 1\nRegKey$Mask=3 0000FF00\n");
    WriteIni("Vendor.ini", "RegKey$Mode=4 2\nGain=4 5\n");
    WriteIni("Other.ini", "RegKey$Other=4 9\n");

    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Mode"), 2u);
    EXPECT_EQ(m.value(HKEY_LOCAL_MACHINE, kKey, "Mask")->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(m.value(HKEY_LOCAL_MACHINE, kKey, "Mask")->data, Binary({0x00, 0xFF, 0x00, 0x00}));
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kKey), ElementsAre("Mode", "Mask"));
    const std::string key = std::string(testing_support::kServiceKeySeen) + "\\DriverCaps";
    EXPECT_THAT(
        m.journal_text(),
        ElementsAre(std::string("create key ") + testing_support::kServiceKeySeen, "create key " + key,
                    "set value " + key + " Mode = REG_DWORD 0x1",
                    "set value " + key + " Mask = type 3, 00 FF 00 00", "set value " + key + " Mode = REG_DWORD 0x2"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct SidCase {
    const char* label;
    const char* hardware_id;
    std::string_view line;
    LONG result;
    bool applies;
};

TEST_F(CodecSettingsTest, AnSidLineAppliesWhenVendorAndDeviceMatchOrAreZero) {
    WriteIni("V.ini", "RegKey$Hit=4 1\n");
    const char* const ours = kHardwareId;
    const SidCase cases[] = {
        {"every board", ours, "SID=0000 DEV=0000 FILE=V.ini", 1, true},
        {"every board of the vendor", ours, "SID=1234 DEV=0000 FILE=V.ini", 1, true},
        {"the device of any vendor", ours, "SID=0000 DEV=5678 FILE=V.ini", 1, true},
        {"the board itself", ours, "SID=1234 DEV=5678 FILE=V.ini", 1, true},
        {"another vendor", ours, "SID=4321 DEV=0000 FILE=V.ini", 1, false},  // 5
        {"another device", ours, "SID=1234 DEV=9999 FILE=V.ini", 1, false},
        {"vendor compared in its low 16 bits", ours, "SID=11234 DEV=0000 FILE=V.ini", 1, true},
        {"device compared in its low 16 bits", ours, "SID=1234 DEV=ABCD5678 FILE=V.ini", 1, true},
        {"prefixes and lower case", ours, "SID=0x1234 dev=0X5678 file=v.INI", 1, true},
        {"a semicolon hides nothing", ours, ";SID=1234 DEV=5678 FILE=V.ini", 1, true},  // 10
        {"a hash hides nothing", ours, "#SID=0000 DEV=0000 FILE=V.ini", 1, true},
        {"the keyword is case-sensitive", ours, "sid=0000 DEV=0000 FILE=V.ini", 1, false},
        // tokens count from the line start: token 2 is SID (0) and token 4 DEV (0xDE)
        {"tokens count from the line start", ours, "Board SID=1234 DEV=5678 FILE=V.ini", 1, false},
        {"any words as tokens 3 and 5", ours, "SID=1234 X=5678 Y=V.ini", 1, true},
        {"tokens after the sixth", ours, "SID=1234 DEV=5678 FILE=V.ini more words", 1, true},  // 15
        {"tab and semicolon delimiters", ours, "SID=1234\tDEV=5678;FILE=V.ini", 1, true},
        {"carriage return and line feed", ours, "SID=0000 DEV=0000 FILE=V.ini\r\n", 1, true},
        {"fewer than four tokens", ours, "SID=0000 DEV", 1, false},
        {"an applying line of five tokens", ours, "SID=0000 DEV=0000 FILE", 1, false},
        {"a value file that is not there", ours, "SID=0000 DEV=0000 FILE=Absent.ini", 1, false},  // 20
        {"binary bytes inside a token", ours, "\xFF\x01SID=0000 DEV=0000 FILE=V.ini", 1, true},
        {"a zero byte ends the line", ours, "SID=0000\0 DEV=0000 FILE=V.ini"sv, 1, false},
        {"a value file name with binary bytes", ours, "SID=0000 DEV=0000 FILE=V\x7F.ini", 1, false},
        {"subsystem at the end of the ID", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_12345678",
         "SID=1234 DEV=5678 FILE=V.ini", 1, true},
        {"subsystem text ends at &", "HDAUDIO\\FUNC_01&SUBSYS_1234&5678", "SID=0000 DEV=1234 FILE=V.ini", 1,
         true},  // 25
        {"subsystem without digits: zero lines apply", "HDAUDIO\\FUNC_01&SUBSYS_&REV_1000",
         "SID=10000 DEV=0000 FILE=V.ini", 1, true},
        {"subsystem without digits: other lines do not", "HDAUDIO\\FUNC_01&SUBSYS_&REV_1000",
         "SID=1234 DEV=0000 FILE=V.ini", 1, false},
        {"subsystem of more than 32 bits", "HDAUDIO\\FUNC_01&SUBSYS_123456789&REV_1000", "SID=FFFF DEV=FFFF FILE=V.ini",
         1, true},
        {"no SUBSYS_", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", "SID=0000 DEV=0000 FILE=V.ini", 0, false},
        {"SUBSYS_ is case-sensitive", "HDAUDIO\\FUNC_01&subsys_12345678", "SID=0000 DEV=0000 FILE=V.ini", 0,
         false},  // 30
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string index = "Index" + std::to_string(++row) + ".ini";
        const std::string key = std::string(kKey) + std::to_string(row);
        WriteIni(index, c.line);
        m.clear_journal();
        EXPECT_EQ(Import(index.c_str(), key.c_str(), c.hardware_id), c.result);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, key, "Hit"), c.applies ? std::optional<DWORD>(1) : std::nullopt);
        if (!c.applies) {
            EXPECT_THAT(m.journal(), IsEmpty());
        }
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(CodecSettingsTest, WithoutSubsysNothingIsRead) {
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\n");
    EXPECT_EQ(Import("DrvCaps.ini", kKey, "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"), 0);
    EXPECT_THAT(m.calls_of("CreateFileA"), IsEmpty());
}

struct ValueCase {
    const char* label;
    std::string_view line;
    const char* name;
    std::optional<winsim::Value> value;  // nullopt: nothing written under this name
};

winsim::Value Dword(DWORD data) { return {REG_DWORD, std::string(reinterpret_cast<const char*>(&data), 4)}; }

TEST_F(CodecSettingsTest, ValueLinesAreReadByTheHexadecimalRules) {
    const std::string name63(63, 'N');
    const std::string name64(64, 'M');
    const std::string long63 = "RegKey$" + name63 + "=4 63\n";
    const std::string long64 = "RegKey$" + name64 + "=4 64\n";
    const ValueCase cases[] = {
        {"type 04", "RegKey$A=04 1\n", "A", Dword(1)},
        {"type 0x4, largest data", "RegKey$B=0x4 FFFFFFFF\n", "B", Dword(0xFFFFFFFF)},
        {"data beyond 32 bits", "RegKey$C=4 100000000\n", "C", Dword(0xFFFFFFFF)},
        {"negative data", "RegKey$D=4 -1\n", "D", Dword(0xFFFFFFFF)},
        {"type 1 writes nothing", "RegKey$E=1 5\n", "E", std::nullopt},  // 5
        {"type 10 writes nothing", "RegKey$F=10 5\n", "F", std::nullopt},
        {"binary, least significant byte first", "RegKey$G=3 12345678\n", "G",
         winsim::Value{REG_BINARY, Binary({0x78, 0x56, 0x34, 0x12})}},
        {"tokens after the fourth", "RegKey$H=4 7 trailing words\n", "H", Dword(7)},
        {"a blank before the hash", " #RegKey$I=4 1\n", "I", Dword(1)},
        {"a hash first is a comment", "#RegKey$J=4 1\n", "J", std::nullopt},  // 10
        {"three tokens", "RegKey$K=4\n", "K", std::nullopt},
        {"no RegKey$", "Gain=4 5\n", "Gain", std::nullopt},
        {"RegKey$ is case-sensitive", "regkey$L=4 1\n", "L", std::nullopt},
        {"RegKey$ inside the line: tokens count from the start", "Set RegKey$4 9\n", "RegKey", Dword(9)},
        {"replaces a value of another type", "RegKey$Keep=4 3\n", "Keep", Dword(3)},  // 15
        {"name of 63 characters", long63, name63.c_str(), Dword(0x63)},
        {"name of 64 characters is passed over", long64, name64.c_str(), std::nullopt},
        {"zero byte cuts the line short", "RegKey$Zero=4\0 1\n"sv, "Zero", std::nullopt},
        {"number of many digits", "RegKey$Wide=4 0000000000000000000000000000000000000000000000000000042\n", "Wide",
         Dword(0x42)},
        {"no final line feed", "RegKey$Last=4 5", "Last", Dword(5)},  // 20
    };
    m.set_string(HKEY_LOCAL_MACHINE, kKey, "Keep", "text");
    m.set_dword(HKEY_LOCAL_MACHINE, kKey, "Untouched", 8);
    std::string content;
    for (const auto& c : cases) content += c.line;
    WriteIni("Values.ini", content);
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=Values.ini\n");

    EXPECT_EQ(Import(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto stored = m.value(HKEY_LOCAL_MACHINE, kKey, c.name);
        ASSERT_EQ(stored.has_value(), c.value.has_value());
        if (stored) {
            EXPECT_EQ(stored->type, c.value->type);
            EXPECT_EQ(stored->data, c.value->data);
        }
    }
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Untouched"), 8u);
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

std::string ValueLines(int count, const char* prefix = "V") {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "RegKey$" + std::string(prefix) + std::to_string(i) + "=4 1\n";
    return lines;
}

TEST_F(CodecSettingsTest, AValueFileOf255LinesIsWrittenInFull) {
    // lines that are passed over do not count toward the 255
    WriteIni("Full.ini", ValueLines(255) + "RegKey$" + std::string(64, 'x') + "=4 1\nRegKey$Short=4\n# c\n");
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=Full.ini\n");
    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(m.value_names(HKEY_LOCAL_MACHINE, kKey).size(), 255u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "V254"), 1u);
}

TEST_F(CodecSettingsTest, AValueFileOf256LinesStopsTheImportBeforeItsValues) {
    WriteIni("Small.ini", "RegKey$Early=4 1\n");
    WriteIni("Big.ini", ValueLines(256));
    WriteIni("After.ini", "RegKey$Late=4 1\n");
    WriteIni("DrvCaps.ini",
             "SID=0000 DEV=0000 FILE=Small.ini\n"
             "SID=0000 DEV=0000 FILE=Big.ini\n"
             "SID=0000 DEV=0000 FILE=After.ini\n");
    EXPECT_EQ(Import(), 0);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kKey), ElementsAre("Early"));
    EXPECT_EQ(ValueWrites(), 1u);
    for (const auto& call : m.calls_of("CreateFileA")) EXPECT_THAT(call.subject, Not(HasSubstr("After")));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(CodecSettingsTest, LinesLongerThan119CharactersAreReadInPieces) {
    const std::string name96 = std::string(92, 'n') + ".ini";  // "SID=0000 DEV=0000 FILE=" is 23 characters
    const std::string name97 = std::string(93, 'm') + ".ini";
    WriteIni(name96, "RegKey$Fits=4 1\n");
    WriteIni(name97, "RegKey$Cut=4 1\n");
    WriteIni(name97.substr(0, 96), "RegKey$CutName=4 1\n");  // only the cut name would reach this
    WriteIni("Second.ini", "#" + std::string(118, '-') + "RegKey$Late=4 1\n");
    const std::string lines[] = {
        "SID=0000 DEV=0000 FILE=" + name96 + "\n",                      // 119 characters: one piece
        "SID=0000 DEV=0000 FILE=" + name97 + "\n",                      // 120: the name is cut after 96
        std::string(119, '-') + "SID=0000 DEV=0000 FILE=Second.ini\n",  // SID= only in the second piece
    };
    ASSERT_EQ(lines[0].size(), 120u);
    std::string index;
    for (const auto& line : lines) index += line;
    WriteIni("DrvCaps.ini", index);

    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Fits"), 1u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Cut"), std::nullopt);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "CutName"), 1u);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "Late"), 1u);  // a value file's second piece is a line too
}

TEST_F(CodecSettingsTest, LinesThatNameTheSameFileWriteItTwiceToTheSameEnd) {
    WriteIni("V.ini", "RegKey$A=4 1\nRegKey$B=3 2\n");
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\nSID=1234 DEV=5678 FILE=V.ini\n");
    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kKey, "A"), 1u);
    EXPECT_EQ(m.value(HKEY_LOCAL_MACHINE, kKey, "B")->data, Binary({2, 0, 0, 0}));
    EXPECT_EQ(m.value_names(HKEY_LOCAL_MACHINE, kKey).size(), 2u);
    EXPECT_EQ(ValueWrites(), 4u);
}

TEST_F(CodecSettingsTest, AnApplyingLineCreatesTheKeyEvenForAnEmptyValueFile) {
    WriteIni("Empty.ini", "");
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=Empty.ini\n");
    EXPECT_EQ(Import(), 1);
    EXPECT_TRUE(m.key_exists(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(ValueWrites(), 0u);
}

struct IndexCase {
    const char* label;
    std::optional<std::string_view> content;  // nullopt: no index file
};

TEST_F(CodecSettingsTest, AnIndexFileWithoutApplyingLinesWritesNothing) {
    WriteIni("V.ini", "RegKey$A=4 1\n");
    const std::string long_line = std::string(1000, 'x') + " FILE=V.ini DEV=0000";
    const IndexCase cases[] = {
        {"no index file", std::nullopt},
        {"empty", ""},
        {"no SID line", "[Boards]\nFILE=V.ini\n"},
        {"no line applies", "SID=4321 DEV=0000 FILE=V.ini\nSID=1234 DEV=1111 FILE=V.ini"},
        {"binary and zero bytes", "\x01\x02\xFF\0SID=0000 DEV=0000 FILE=V.ini\0\n"sv},  // 5
        {"a long line without SID=", long_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove(std::string(kFolder) + "\\DrvCaps.ini");
        if (c.content) WriteIni("DrvCaps.ini", *c.content);
        m.clear_journal();
        EXPECT_EQ(Import(), c.content ? 1 : -1);
        EXPECT_THAT(m.journal(), IsEmpty());
        EXPECT_FALSE(m.key_exists(HKEY_LOCAL_MACHINE, kKey));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(CodecSettingsTest, AnUnreadableIndexFileGivesMinusOne) {
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\n");
    m.set_file_access(std::string(kFolder) + "\\DrvCaps.ini", winsim::Access::None);
    EXPECT_EQ(Import(), -1);
    EXPECT_THAT(m.journal(), IsEmpty());
}

TEST_F(CodecSettingsTest, AKeyThatCannotBeCreatedStopsTheImportAndKeepsEarlierValues) {
    WriteIni("One.ini", "RegKey$One=4 1\n");
    WriteIni("Two.ini", "RegKey$Two=4 2\n");
    WriteIni("Three.ini", "RegKey$Three=4 3\n");
    WriteIni("DrvCaps.ini",
             "SID=0000 DEV=0000 FILE=One.ini\nSID=0000 DEV=0000 FILE=Two.ini\nSID=0000 DEV=0000 FILE=Three.ini\n");
    m.fail({"RegCreateKeyExA", ERROR_ACCESS_DENIED, 2, ""});
    EXPECT_EQ(Import(), 0);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kKey), ElementsAre("One"));
    for (const auto& call : m.calls_of("CreateFileA")) EXPECT_THAT(call.subject, Not(HasSubstr("Three")));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(CodecSettingsTest, AKeyThatRefusesWritesGivesZeroAndStaysAsItWas) {
    WriteIni("V.ini", "RegKey$A=4 1\n");
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\n");
    m.set_key_access(HKEY_LOCAL_MACHINE, kKey, winsim::Access::ReadOnly);
    m.clear_journal();
    EXPECT_EQ(Import(), 0);
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(CodecSettingsTest, AFailedValueWriteIsNotDetected) {
    WriteIni("V.ini", "RegKey$A=4 1\nRegKey$B=4 2\n");
    WriteIni("DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\n");
    m.fail({"RegSetValueExA", ERROR_ACCESS_DENIED, 1, ""});
    EXPECT_EQ(Import(), 1);
    EXPECT_THAT(m.value_names(HKEY_LOCAL_MACHINE, kKey), ElementsAre("B"));
}

}  // namespace
