#include "fixture.h"

#include "platform/paths.h"
#include "platform/redirection.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <optional>
#include <random>

using testing_support::MachineTest;

namespace {

// What fgets in text mode gives, one character at a time.
std::vector<std::string> ReferencePieces(const std::string& content, std::size_t capacity) {
    std::string text;
    for (std::size_t i = 0; i < content.size() && content[i] != 0x1A; ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) text += content[i];
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        if (c == '\n' || piece.size() == capacity - 1) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::string> Pieces(const char* path, std::size_t capacity) {
    platform::TextPieces reader(path, capacity);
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
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', 0x1A};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string content(60 * 1024 + random() % (16 * 1024), 'x');
        for (char& c : content) c = alphabet[random() % sizeof alphabet];
        // a carriage return just before the 64 KiB block edge, and a line feed just after
        if (content.size() >= 64 * 1024) content[64 * 1024 - 1] = '\r';
        if (content.size() > 64 * 1024) content[64 * 1024] = '\n';
        m.write_file("C:\\t.txt", content);
        for (std::size_t capacity : {80u, 120u, 256u, 260u})
            ASSERT_EQ(Pieces("C:\\t.txt", capacity), ReferencePieces(content, capacity)) << capacity;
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
        if (c.at) content.replace(*c.at, std::min(text.size(), c.size - *c.at), text, 0, c.size - *c.at);
        m.write_file("C:\\b.inf", content);
        EXPECT_EQ(platform::FileHoldsBytes("C:\\b.inf", text), c.holds);
        EXPECT_TRUE(m.open_resources().empty());
    }
    EXPECT_EQ(platform::FileHoldsBytes("C:\\missing.inf", text), std::nullopt);
}

class RedirectionTest : public MachineTest {};

TEST_F(RedirectionTest, TheSwitchThatTurnedItOffTurnsItOnAgainWithoutALookup) {
    {
        const platform::ScopedRedirectionOff redirection_off;
        EXPECT_FALSE(m.redirection_enabled());
        m.fail({"GetModuleHandleA", ERROR_MOD_NOT_FOUND, 0, ""});
        m.fail({"GetProcAddress", ERROR_PROC_NOT_FOUND, 0, ""});
    }
    EXPECT_TRUE(m.redirection_enabled());
    EXPECT_EQ(m.calls_of("Wow64EnableWow64FsRedirection").size(), 2u);
}

TEST(LineText, EndsAtTheFirstZeroByte) {
    using namespace std::string_view_literals;
    EXPECT_EQ(platform::LineText("abc\0def"sv), "abc");
    EXPECT_EQ(platform::LineText("abc"), "abc");
    EXPECT_EQ(platform::LineText("\0x"sv), "");
}

TEST(JoinPath, RefusesAnythingLongerThanAWindowsPath) {
    const std::string part(250, 'p');
    EXPECT_EQ(platform::JoinPath({part, "\\", "12345678"})->size(), 259u);
    EXPECT_FALSE(platform::JoinPath({part, "\\", "123456789"}));
    EXPECT_EQ(platform::JoinPath({}), "");
}

}  // namespace
