// Initialisation (profile) files: GetPrivateProfileStringA and WritePrivateProfileStringA.
#include "conformance.h"

#include <cstring>
#include <string>

namespace {

using conformance::ReadBytes;
using conformance::WriteBytes;

class ProfileTest : public conformance::ScratchFolderTest {
protected:
    ProfileTest() : ScratchFolderTest("Profile") {}

    // GetPrivateProfileStringA into a buffer of `size` bytes that starts filled with 0xbd.
    struct Read {
        DWORD length;
        std::string text;
        bool clean_after;  // no byte after the terminating zero was touched
    };
    Read Get(const char* section, const char* key, const char* fallback, DWORD size, const std::string& file) {
        char buffer[64];
        std::memset(buffer, 0xbd, sizeof buffer);
        const DWORD length = GetPrivateProfileStringA(section, key, fallback, buffer, size, file.c_str());
        bool clean = true;
        for (std::size_t i = length + 1; i < sizeof buffer; ++i) clean = clean && static_cast<BYTE>(buffer[i]) == 0xbd;
        return {length, std::string(buffer, length < sizeof buffer ? length : 0), clean};
    }
    std::string Get(const char* section, const char* key, const std::string& file) {
        return Get(section, key, "(default)", 64, file).text;
    }
    // The list of section names (section null) or of a section's keys, with its last zero.
    std::string List(const char* section, const std::string& file) {
        char buffer[64];
        std::memset(buffer, 0xbd, sizeof buffer);
        const DWORD length = GetPrivateProfileStringA(section, nullptr, "d", buffer, sizeof buffer, file.c_str());
        return length + 1 <= sizeof buffer ? std::string(buffer, length + 1) : "(too long)";
    }
};

const char kOptions[] =
    "[Options]\r\n"
    "  Mode  =  2  \r\n"
    "quoted=\"with quotes\"\r\n"
    "single='single'\r\n"
    "half=\"half\r\n"
    "empty=\r\n"
    "bare\r\n"
    "\tTabbed\t=\ttab value\t\r\n"
    "long=abcdefghij\r\n"
    ";Comment=5\r\n"
    "inline=5 ;old\r\n"
    "A=B=C\r\n"
    "[ Spaced Section ]\r\n"
    "Key=spaced\r\n"
    "[options]\r\n"
    "Late=in the second section of that name\r\n";

struct ReadCase {
    const char* label;
    const char* section;
    const char* key;
    const char* fallback;
    DWORD size;
    DWORD length;
    const char* text;
};

constexpr ReadCase kReadCases[] = {
    {"as written", "Options", "Mode", "d", 64, 1, "2"},
    {"section and key without case", "OPTIONS", "mode", "d", 64, 1, "2"},
    {"blanks around the names asked for", " Options ", " Mode ", "d", 64, 1, "2"},
    {"double quotes stripped", "Options", "quoted", "d", 64, 11, "with quotes"},
    {"single quotes stripped", "Options", "single", "d", 64, 6, "single"},
    // row 5
    {"an unmatched quote stays", "Options", "half", "d", 64, 5, "\"half"},
    {"an empty value is not the default", "Options", "empty", "d", 64, 0, ""},
    {"a line without = is no value", "Options", "bare", "d", 64, 1, "d"},
    {"tabs around the key and the value", "Options", "Tabbed", "d", 64, 9, "tab value"},
    {"a semicolon line is a key like any other", "Options", ";Comment", "d", 64, 1, "5"},
    // row 10
    {"a semicolon inside a value stays", "Options", "inline", "d", 64, 6, "5 ;old"},
    {"the value runs from the first =", "Options", "A", "d", 64, 3, "B=C"},
    {"blanks inside a section header", "Spaced Section", "Key", "d", 64, 6, "spaced"},
    {"only the first of two same-named sections", "Options", "Late", "d", 64, 1, "d"},
    {"missing key: the default", "Options", "Missing", "fallback", 64, 8, "fallback"},
    // row 15
    {"the default loses its trailing blanks", "Options", "Missing", "fallback  ", 64, 8, "fallback"},
    {"the default keeps its leading blanks", "Options", "Missing", "  fallback", 64, 10, "  fallback"},
    {"missing section: the default", "Nowhere", "Mode", "fallback", 64, 8, "fallback"},
    {"null default", "Options", "Missing", nullptr, 64, 0, ""},
    {"exact fit", "Options", "long", "d", 11, 10, "abcdefghij"},
    // row 20
    {"one short: cut at size - 1", "Options", "long", "d", 10, 9, "abcdefghi"},
    {"room for one character", "Options", "long", "d", 2, 1, "a"},
    {"room for the zero only", "Options", "long", "d", 1, 0, ""},
    {"the default cut too", "Options", "Missing", "fallback", 4, 3, "fal"},
};

TEST_F(ProfileTest, ReadingFindsSectionsAndKeysWithoutCaseAndTrims) {
    const std::string file = Path("options.ini");
    ASSERT_TRUE(WriteBytes(file, kOptions));
    int index = 0;
    for (const auto& row : kReadCases) {
        SCOPED_ROW(index++, row);
        const Read read = Get(row.section, row.key, row.fallback, row.size, file);
        EXPECT_EQ(read.length, row.length);
        EXPECT_EQ(read.text, row.text);
        EXPECT_TRUE(read.clean_after);
    }
}

TEST_F(ProfileTest, AMissingFileGivesTheDefault) {
    EXPECT_EQ(Get("Options", "Mode", "fallback", 64, Path("missing.ini")).text, "fallback");
    EXPECT_EQ(Get("Options", "Mode", "fallback", 64, Path("missing\\missing.ini")).text, "fallback");
    EXPECT_EQ(Get("Options", "Mode", "", 64, Path("missing.ini")).length, 0u);
}

TEST_F(ProfileTest, ListsOfSectionsAndKeysAreDoubleNull) {
    const std::string file = Path("lists.ini");
    ASSERT_TRUE(WriteBytes(file, "[One]\r\nA=1\r\nB=2\r\n[ Two ]\r\n"));
    char buffer[32];
    std::memset(buffer, 0xbd, sizeof buffer);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buffer, sizeof buffer, file.c_str()), 8u);
    EXPECT_EQ(std::string(buffer, 10), std::string("One\0Two\0\0\xbd", 10));
    std::memset(buffer, 0xbd, sizeof buffer);
    EXPECT_EQ(GetPrivateProfileStringA("one", nullptr, "d", buffer, sizeof buffer, file.c_str()), 4u);
    EXPECT_EQ(std::string(buffer, 6), std::string("A\0B\0\0\xbd", 6));
}

// The writes keep the file in the form "[section]" and "key=value" lines ended by CR LF.
TEST_F(ProfileTest, WritingCreatesTheFileAndTheSection) {
    const std::string file = Path("created.ini");
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "Mode", "1", file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[Display]\r\nMode=1\r\n");
    EXPECT_EQ(Get("Display", "Mode", file), "1");
}

TEST_F(ProfileTest, WritingAddsKeysAndSectionsAndReplacesAKeyFoundWithoutCase) {
    const std::string file = Path("target.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "Mode", "1", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("display", "Color", "3", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "K", "v", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("DISPLAY", "MODE", "2", file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[Display]\r\nMode=2\r\nColor=3\r\n[Other]\r\nK=v\r\n");
}

TEST_F(ProfileTest, WritingKeepsTheRestOfAnExistingFile) {
    const std::string file = Path("existing.ini");
    ASSERT_TRUE(WriteBytes(file, "; head\r\n[A]\r\n; inner comment\r\nk = 1 \r\n\r\n[B]\r\nj=2\n"));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "5", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "6", file.c_str()));
    // blank lines go, line feeds become CR LF
    EXPECT_EQ(ReadBytes(file), "; head\r\n[A]\r\n; inner comment\r\nk=5\r\nz=6\r\n[B]\r\nj=2\r\n");
}

TEST_F(ProfileTest, WritingANullValueDeletesTheKeyAndANullKeyTheSection) {
    const std::string file = Path("delete.ini");
    ASSERT_TRUE(WriteBytes(file, "[A]\r\nk=1\r\nj=2\r\n[B]\r\nm=3\r\n"));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", nullptr, file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[A]\r\nj=2\r\n[B]\r\nm=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[A]\r\nj=2\r\n");
}

struct RoundTripCase {
    const char* label;
    const char* key;
    const char* value;
    const char* read_key;
    const char* read;
};

constexpr RoundTripCase kRoundTripCases[] = {
    {"plain", "Mode", "2", "Mode", "2"},
    {"blanks around the key and the value", "  Size  ", "  10  ", "Size", "10"},
    {"a tab after the key and before the value", "Tabbed\t", "\tT", "Tabbed\t", "T"},
    {"an empty value", "Empty", "", "Empty", ""},
    {"the empty key", "", "X", "", "X"},
    // row 5
    {"a value holding =", "A", "B=C", "A", "B=C"},
    {"a value holding ;", "C", "5 ;old", "C", "5 ;old"},
    {"a key beginning with #", "#Mode", "5", "#Mode", "5"},
    {"quotes are stripped when read", "Q", "\"q\"", "Q", "q"},
    {"a replaced value", "Mode", "3", "mode", "3"},
};

TEST_F(ProfileTest, WhatIsWrittenReadsBack) {
    const std::string file = Path("round.ini");
    int index = 0;
    for (const auto& row : kRoundTripCases) {
        SCOPED_ROW(index++, row);
        ASSERT_TRUE(WritePrivateProfileStringA("Display", row.key, row.value, file.c_str()));
        EXPECT_EQ(Get("Display", row.read_key, file), row.read);
    }
}

TEST_F(ProfileTest, WrittenNamesLoseTheirLeadingBlanks) {
    const std::string file = Path("blanks.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Display", "Tabbed\t", "\tT ", file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[Display]\r\nTabbed\t=T \r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Display", " Size", " 10", file.c_str()));
    // the earlier line was read back trimmed
    EXPECT_EQ(ReadBytes(file), "[Display]\r\nTabbed=T\r\nSize=10\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA(" Extra\t", "K", "v", file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[Display]\r\nTabbed=T\r\nSize=10\r\n[Extra\t]\r\nK=v\r\n");
    EXPECT_EQ(Get("extra", "k", file), "v");
}

TEST_F(ProfileTest, WritingBelowAMissingFolderFails) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Mode", "1", Path("missing\\target.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, AReadOnlyTargetIsRefused) {
    SKIP_ON_WINE("a read-only file is guarded only by its Unix permission bits, which root passes");
    const std::string file = Path("readonly.ini");
    ASSERT_TRUE(WriteBytes(file, "[Display]\r\nMode=1\r\n"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WritePrivateProfileStringA("Display", "Mode", "2", file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get("Display", "Mode", file), "1");
}

// ---- Encodings and line ends: a byte-order mark says UTF-16 or UTF-8; CR, LF and CR LF all end lines ----

namespace encoded {

enum class Form { Ansi, Utf8, Utf16Le, Utf16Be };

// The bytes of `text` in `form`, with the form's byte-order mark. Text for the ANSI form holds
// characters below U+0100 only, which Windows-1252 keeps as they are (its 0x80 to 0x9F aside).
std::string Bytes(std::u16string_view text, Form form) {
    std::string out;
    if (form == Form::Utf8) out = "\xef\xbb\xbf";
    if (form == Form::Utf16Le) out = "\xff\xfe";
    if (form == Form::Utf16Be) out = "\xfe\xff";
    for (char16_t c : text) {
        switch (form) {
            case Form::Ansi:
                out += static_cast<char>(c);
                break;
            case Form::Utf8:  // the texts given hold no character above U+07FF
                if (c >= 0x80) out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(c >= 0x80 ? 0x80 | (c & 0x3F) : c);
                break;
            case Form::Utf16Le:
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
                break;
            case Form::Utf16Be:
                out += static_cast<char>(c >> 8);
                out += static_cast<char>(c & 0xFF);
                break;
        }
    }
    return out;
}

// `text` with each CR LF replaced by `line_end`.
std::u16string WithLineEnds(std::u16string_view text, std::u16string_view line_end) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += line_end;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

constexpr std::u16string_view kBoardOptions = u"; options\r\n[Install]\r\nRun=1\r\n[Install1A2B3C4D]\r\nMode=2\r\nName=caf\u00e9\r\n";

struct FormCase {
    const char* label;
    Form form;
    std::u16string_view line_end;
};

constexpr FormCase kFormCases[] = {
    {"ANSI, CR LF", Form::Ansi, u"\r\n"},
    {"ANSI, LF", Form::Ansi, u"\n"},
    {"ANSI, CR", Form::Ansi, u"\r"},
    {"ANSI, LF CR: an empty line between", Form::Ansi, u"\n\r"},
    {"UTF-8 with its mark, CR LF", Form::Utf8, u"\r\n"},
    // row 5
    {"UTF-8 with its mark, CR", Form::Utf8, u"\r"},
    {"UTF-16 with its mark, CR LF", Form::Utf16Le, u"\r\n"},
    {"UTF-16 with its mark, LF", Form::Utf16Le, u"\n"},
    {"UTF-16 with its mark, CR", Form::Utf16Le, u"\r"},
    {"big-endian UTF-16 with its mark", Form::Utf16Be, u"\r\n"},
};

}  // namespace encoded

TEST_F(ProfileTest, EveryEncodingAndLineEndReadsAlike) {
    using namespace encoded;
    int index = 0;
    for (const auto& row : kFormCases) {
        SCOPED_ROW(index++, row);
        const std::string file = Path("form.ini");
        ASSERT_TRUE(WriteBytes(file, Bytes(WithLineEnds(kBoardOptions, row.line_end), row.form)));
        EXPECT_EQ(List(nullptr, file), std::string("Install\0Install1A2B3C4D\0\0", 25));
        EXPECT_EQ(List("install1a2b3c4d", file), std::string("Mode\0Name\0\0", 11));
        EXPECT_EQ(Get("Install", "Run", file), "1");
        EXPECT_EQ(Get("Install1A2B3C4D", "Mode", file), "2");
        // the ANSI code page's form of the character
        EXPECT_EQ(Get("Install1A2B3C4D", "Name", file), "caf\xe9");
    }
}

TEST_F(ProfileTest, AWriteKeepsTheEncodingAndEndsLinesWithCrLf) {
    using namespace encoded;
    const std::u16string written = std::u16string(kBoardOptions) + u"[Added]\r\nk=v\u00e9\r\n";
    int index = 0;
    for (const auto& row : kFormCases) {
        SCOPED_ROW(index++, row);
        const std::string file = Path("form.ini");
        ASSERT_TRUE(WriteBytes(file, Bytes(WithLineEnds(kBoardOptions, row.line_end), row.form)));
        ASSERT_TRUE(WritePrivateProfileStringA("Added", "k", "v\xe9", file.c_str()));
        EXPECT_EQ(ReadBytes(file), Bytes(written, row.form));
    }
}

TEST_F(ProfileTest, AByteOrderMarkAloneKeepsItsEncoding) {
    using namespace encoded;
    for (Form form : {Form::Utf8, Form::Utf16Le}) {
        SCOPED_TRACE(form == Form::Utf8 ? "UTF-8" : "UTF-16");
        const std::string file = Path("mark.ini");
        ASSERT_TRUE(WriteBytes(file, Bytes(u"", form)));
        EXPECT_EQ(Get("A", "k", file), "(default)");
        ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "1", file.c_str()));
        EXPECT_EQ(ReadBytes(file), Bytes(u"[A]\r\nk=1\r\n", form));
    }
}

TEST_F(ProfileTest, CharactersOutsideTheCodePageReadAsAQuestionMarkAndAreKept) {
    using namespace encoded;
    const std::string file = Path("wide.ini");
    ASSERT_TRUE(WriteBytes(file, Bytes(u"[A]\r\nk=\u0416!\r\n", Form::Utf16Le)));
    EXPECT_EQ(Get("A", "k", file), "?!");
    // 0x80 is the euro sign in the ANSI code page
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "\x80", file.c_str()));
    EXPECT_EQ(ReadBytes(file), Bytes(u"[A]\r\nk=\u0416!\r\nz=\u20ac\r\n", Form::Utf16Le));
}

TEST_F(ProfileTest, AByteThatIsNoUtf8InAUtf8FileReadsAsAQuestionMark) {
    const std::string file = Path("utf8.ini");
    ASSERT_TRUE(WriteBytes(file, "\xef\xbb\xbf[A]\r\nk=caf\xe9!\r\n"));
    EXPECT_EQ(Get("A", "k", file), "caf?!");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "1", file.c_str()));
    // the replacement character is what the file holds then
    EXPECT_EQ(ReadBytes(file), "\xef\xbb\xbf[A]\r\nk=caf\xef\xbf\xbd!\r\nz=1\r\n");
}

TEST_F(ProfileTest, UnmarkedUtf16IsAnsiTextInWhichNothingIsFound) {
    using namespace encoded;
    const std::string file = Path("unmarked.ini");
    ASSERT_TRUE(WriteBytes(file, Bytes(u"[A]\r\nk=1\r\n", Form::Utf16Le).substr(2)));
    EXPECT_EQ(List(nullptr, file), std::string("\0", 1));
    EXPECT_EQ(Get("A", "k", file), "(default)");
}

TEST_F(ProfileTest, AZeroCharacterEndsANameAKeyOrAValue) {
    const std::string file = Path("zero.ini");
    ASSERT_TRUE(WriteBytes(file, std::string("[A]\r\nk=12\0x34\r\nab\0cd=1\r\n[B\0C]\r\nm=1\r\n", 34)));
    EXPECT_EQ(Get("A", "k", file), "12");
    EXPECT_EQ(Get("A", "ab", file), "1");
    EXPECT_EQ(Get("B", "m", file), "1");
    EXPECT_EQ(List(nullptr, file), std::string("A\0B\0\0", 5));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "1", file.c_str()));
    EXPECT_EQ(ReadBytes(file), "[A]\r\nk=12\r\nab=1\r\nz=1\r\n[B]\r\nm=1\r\n");
}

}  // namespace
