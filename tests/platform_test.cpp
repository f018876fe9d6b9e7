#include "fixture.h"

#include "platform/handles.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "platform/redirection.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

using testing_support::MachineTest;

namespace {

// What fgets in text mode gives, one character at a time.
std::vector<std::string> ReferencePieces(const std::string& content, std::size_t capacity) {
    std::string text;
    // Reading stops at the first Ctrl-Z, and a carriage return is dropped only directly before a
    // line feed. Of two carriage returns before a line feed the first therefore stays.
    for (std::size_t i = 0; i < content.size() && content[i] != 0x1A; ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) text += content[i];
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        // The capacity counts the terminator, as the size given to fgets does, so a piece holds at
        // most capacity - 1 characters. With capacity 3, "ab" is full before its line feed
        // arrives, and the line feed becomes a piece of its own.
        if (c == '\n' || piece.size() == capacity - 1) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    // A last line without a line feed still counts. If the text ended just as a piece was full,
    // nothing is left and no empty piece is added.
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::string> Pieces(const char* path, std::size_t capacity) {
    platform::TextPieces reader(path, capacity);
    // An EXPECT rather than an ASSERT, because a fatal assertion can only return from a void
    // function.
    EXPECT_TRUE(reader.opened());
    std::vector<std::string> pieces;
    while (auto piece = reader.next()) pieces.emplace_back(*piece);
    return pieces;
}

class TextPiecesTest : public MachineTest {};

TEST_F(TextPiecesTest, CutsLinesAsTextModeFgetsDoes) {
    struct Case {
        const char* content;
        std::size_t capacity;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", 80, {}},
        {"a\r\nb\n", 80, {"a\n", "b\n"}},
        {"lone\rcr\n", 80, {"lone\rcr\n"}},
        {"abcdefg", 4, {"abc", "def", "g"}},
        {"ab\r\ncd", 3, {"ab", "\n", "cd"}},  // 5
        {"\r\r\n\n", 80, {"\r\n", "\n"}},
        {"end\r", 80, {"end\r"}},
        {"one\r\nab\x1a" "cd\r\n", 80, {"one\n", "ab"}},  // Ctrl-Z ends the file
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(row);
        m.write_file("C:\\t.txt", cases[row].content);
        EXPECT_EQ(Pieces("C:\\t.txt", cases[row].capacity), cases[row].pieces);
    }
}

TEST_F(TextPiecesTest, AgreesWithTheReferenceAcrossBlockEdges) {
    // The fixed seed gives the same contents on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', 0x1A};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string content(60 * 1024 + random() % (16 * 1024), 'x');
        for (char& c : content) c = alphabet[random() % sizeof alphabet];
        // a carriage return just before the 64 KiB block edge, and a line feed just after
        if (content.size() >= 64 * 1024) content[64 * 1024 - 1] = '\r';
        // Index 65536 exists only from 65537 bytes on, one byte more than the carriage return
        // needs, hence the stricter comparison. The sizes run from 60 KiB to just under 76 KiB and
        // fall on both sides of the edge.
        if (content.size() > 64 * 1024) content[64 * 1024] = '\n';
        m.write_file("C:\\t.txt", content);
        for (std::size_t capacity : {80u, 120u, 256u, 260u})
            ASSERT_EQ(Pieces("C:\\t.txt", capacity), ReferencePieces(content, capacity)) << capacity;
    }
}

TEST_F(TextPiecesTest, ReadersOpenAtOnceEachReadTheirOwnFile) {
    // a reader that ends hands its block to the next one; two open at once never share one
    const std::string a(70 * 1024, 'a'), b(70 * 1024, 'b');  // more than a block each
    m.write_file("C:\\a.txt", a);
    m.write_file("C:\\b.txt", b);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Neither file has a line feed, so the capacity alone cuts them: 276 pieces of 259 bytes
        // and a last one of 196. Both readers end in the same pass of the loop below.
        platform::TextPieces first("C:\\a.txt", 260), second("C:\\b.txt", 260);
        std::string read_a, read_b;
        for (bool more = true; more;) {
            // The calls alternate so that each reader moves on while the other is partway through
            // its file. A shared block would put the wrong letter into one of the results.
            const auto from_a = first.next();
            if (from_a) read_a += *from_a;
            const auto from_b = second.next();
            if (from_b) read_b += *from_b;
            more = from_a || from_b;
        }
        EXPECT_EQ(read_a, a);
        EXPECT_EQ(read_b, b);
    }
}

TEST_F(TextPiecesTest, AMissingFileIsNotOpened) {
    platform::TextPieces reader("C:\\missing.txt", 80);
    EXPECT_FALSE(reader.opened());
    EXPECT_FALSE(reader.next());
}

TEST_F(TextPiecesTest, TheBytesOfAFileAreSearchedAcrossBlockEdges) {
    constexpr std::size_t kBlock = 64 * 1024;
    const std::string text = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
    struct Case {
        const char* label;
        std::size_t size;
        std::optional<std::size_t> at;  // where the text begins, if anywhere
        bool holds;
    };
    // The text has 33 bytes. At kBlock - 5 it leaves 5 bytes before the edge and 28 after it; at 2
    // * kBlock - 1 it leaves 1 and 32. In the cut row it begins 32 bytes before the end of the
    // file, so its last byte is missing and a partial match must not count.
    const Case cases[] = {
        {"in the first block", 3 * kBlock, 100, true},
        {"across the first edge", 3 * kBlock, kBlock - 5, true},
        {"beginning at the first edge", 3 * kBlock, kBlock, true},
        {"ending at the first edge", 3 * kBlock, kBlock - text.size(), true},
        {"across the second edge", 3 * kBlock, 2 * kBlock - 1, true},  // 5
        {"ending the file", 2 * kBlock + 7, 2 * kBlock + 7 - text.size(), true},
        {"nowhere", 3 * kBlock, std::nullopt, false},
        {"cut by the end of the file", kBlock + 10, kBlock + 10 - text.size() + 1, false},
        {"an empty file", 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string content(c.size, 'x');
        // Both counts are limited to the room left in the file, so the replacement never changes
        // the size of the content, even where the text is cut.
        if (c.at) content.replace(*c.at, std::min(text.size(), c.size - *c.at), text, 0, c.size - *c.at);
        m.write_file("C:\\b.inf", content);
        // The result is an optional: false means that the file was read without finding the text,
        // while a file that cannot be opened gives no value. An empty optional would not equal
        // false here.
        EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text), c.holds);
        EXPECT_TRUE(m.open_resources().empty());
    }
    EXPECT_EQ(platform::FileHoldsBytes("C:\\missing.inf", text), std::nullopt);
}

// Blocks shorter than the text: the bytes before a block then come from several blocks before it.
TEST_F(TextPiecesTest, TheBytesOfAFileAreSearchedInBlocksShorterThanTheText) {
    const std::string text = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
    const std::string filler(100, 'H');
    for (const std::size_t block : {1u, 4u, 7u, 32u, 33u, 34u}) {
        for (const std::size_t at : {0u, 3u, 50u, 100u}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", text at " + std::to_string(at));
            std::string content = filler;
            content.insert(at, text);
            m.write_file("C:\\b.inf", content);
            EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text, block), true);
            m.write_file("C:\\b.inf", content.substr(0, at + text.size() - 1));
            EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text, block), false);
        }
    }
    // windows whose first and last bytes match, and no more
    std::string near_miss = text;
    near_miss[near_miss.size() / 2] = '?';
    std::string misses;
    for (int i = 0; i < 100; ++i) misses += near_miss.substr(0, 1 + i % 7) + near_miss;
    m.write_file("C:\\b.inf", misses);
    EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text), false);
    m.write_file("C:\\b.inf", misses + text);
    EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text), true);
}

class RedirectionTest : public MachineTest {};

TEST_F(RedirectionTest, TheSwitchThatTurnedItOffTurnsItOnAgainWithoutALookup) {
    {
        const platform::ScopedRedirectionOff redirection_off;
        EXPECT_FALSE(m.redirection_enabled());
        // The lookups fail only from here on, when redirection is already off. A destructor that
        // looked the function up again could not turn it back on.
        m.fail({"GetModuleHandleA", ERROR_MOD_NOT_FOUND, 0, ""});
        m.fail({"GetProcAddress", ERROR_PROC_NOT_FOUND, 0, ""});
    }
    EXPECT_TRUE(m.redirection_enabled());
    EXPECT_EQ(m.calls_of("Wow64EnableWow64FsRedirection").size(), 2u);
}

// ---- Holders ----

class HoldersTest : public MachineTest {};

// Each holder releases what it holds with the last error as it found it, also when the release
// itself fails and sets another error: the caller reads the error of the call that failed.
TEST_F(HoldersTest, ReleasingKeepsTheLastError) {
    struct Case {
        const char* label;
        const char* release;             // the function that releases
        std::function<void()> hold_and_release;  // takes the resource, makes its release fail, resets the holder
    };
    m.write_file("C:\\held.txt", "x");
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\Held");
    // Called once the resource is held. The injected error differs from 0x1234, so a release that
    // let its own error through would show in the check after it.
    const auto failing = [this](const char* function) { m.fail({function, ERROR_INVALID_HANDLE, 0, ""}); };
    const Case cases[] = {
        {"registry key", "RegCloseKey",
         [&] {
             platform::UniqueHkey key;
             ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\Held", 0, KEY_READ, key.put()), ERROR_SUCCESS);
             failing("RegCloseKey");
             SetLastError(0x1234);
             key.reset();
         }},
        {"listing", "FindClose",
         [&] {
             WIN32_FIND_DATAA found{};
             platform::UniqueFind listing(FindFirstFileA("C:\\*", &found));
             ASSERT_TRUE(listing);
             failing("FindClose");
             SetLastError(0x1234);
             listing.reset();
         }},
        {"file", "CloseHandle",
         [&] {
             platform::UniqueFile file(CreateFileA("C:\\held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             ASSERT_TRUE(file);
             failing("CloseHandle");
             SetLastError(0x1234);
             file.reset();
         }},
        {"kernel object", "CloseHandle",
         [&] {
             // a handle that the system does not know: its release fails with ERROR_INVALID_HANDLE
             platform::UniqueHandle handle(reinterpret_cast<HANDLE>(0x4321));
             // No fault is injected here because the made-up handle already makes the release
             // fail.
             SetLastError(0x1234);
             handle.reset();
         }},
        {"local heap block", "LocalFree",
         [&] {
             platform::UniqueLocal block(reinterpret_cast<HLOCAL>(0x4321));  // likewise unknown
             SetLastError(0x1234);
             block.reset();
         }},
        {"device list", "SetupDiDestroyDeviceInfoList",
         [&] {
             platform::UniqueDevInfo list(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES));
             ASSERT_TRUE(list);
             failing("SetupDiDestroyDeviceInfoList");
             SetLastError(0x1234);
             list.reset();
         }},
        {"library", "FreeLibrary",
         [&] {
             platform::UniqueLibrary library(LoadLibraryA("SETUPAPI.DLL"));
             ASSERT_TRUE(library);
             failing("FreeLibrary");
             SetLastError(0x1234);
             library.reset();
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.label);
        // The calls add up over the rows, and two rows release through CloseHandle, so the count
        // is compared with the one before the row.
        const std::size_t releases = m.calls_of(row.release).size();
        row.hold_and_release();
        EXPECT_EQ(GetLastError(), 0x1234u);
        // The holder has been reset and destroyed by now. One call in all means that its
        // destructor did not release again, even though the release had failed.
        EXPECT_EQ(m.calls_of(row.release).size(), releases + 1);
        // Without this a fault left from one row could strike a call in the next.
        m.clear_faults();
    }
}

TEST(LineText, EndsAtTheFirstZeroByte) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of 7 with the zero byte inside; a plain literal would
    // already end there when converted.
    EXPECT_EQ(platform::LineText("abc\0def"sv), "abc");
    EXPECT_EQ(platform::LineText("abc"), "abc");
    EXPECT_EQ(platform::LineText("\0x"sv), "");
}

TEST(LetterCase, OnlyTheLettersAToZChangeCase) {
    std::string text = "hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d \xE9\xFF{}";
    platform::UpperCaseAscii(text);
    EXPECT_EQ(text, "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D \xE9\xFF{}");
    EXPECT_EQ(platform::UpperAscii('`'), '`');
    EXPECT_EQ(platform::UpperAscii('{'), '{');
}

TEST(LetterCase, TextsAndPrefixesMatchWithoutCase) {
    struct Case {
        std::string_view text, prefix;
        bool starts, equal;
    };
    for (const Case& row : {Case{"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", "hdaudio\\func_01&ven_7a3c", true, false},
                            Case{"hdaudio\\func_01", "HDAUDIO\\FUNC_01", true, true},
                            Case{"anything", "", true, false},
                            Case{"", "", true, true},
                            Case{"HDAUDIO", "HDAUDIO\\FUNC_01", false, false},  // shorter than the prefix
                            Case{"HDAUDIO\\FUNC_02", "HDAUDIO\\FUNC_01", false, false},
                            Case{"[@]", "[`]", false, false},      // the neighbours of the letters are no letters
                            Case{"\xE9", "\xC9", false, false}}) {  // only A to Z are letters here
        SCOPED_TRACE(row.text);
        EXPECT_EQ(platform::StartsWithNoCase(row.text, row.prefix), row.starts);
        EXPECT_EQ(platform::EqualNoCase(row.text, row.prefix), row.equal);
        EXPECT_EQ(platform::EqualNoCase(row.prefix, row.text), row.equal);
    }
}

TEST(JoinPath, RefusesAnythingLongerThanAWindowsPath) {
    const std::string part(250, 'p');
    // 250 + 1 + 8 is 259 characters, which with the terminator fills MAX_PATH, 260. One more
    // character is refused with an empty optional instead of being cut.
    EXPECT_EQ(platform::JoinPath({part, "\\", "12345678"})->size(), 259u);
    EXPECT_FALSE(platform::JoinPath({part, "\\", "123456789"}));
    // No parts give an empty path, which is a value and not a refusal.
    EXPECT_EQ(platform::JoinPath({}), "");
}

}  // namespace
