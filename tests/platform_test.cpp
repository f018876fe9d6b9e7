#include "fixture.h"

#include "platform/paths.h"
#include "platform/text_pieces.h"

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

TEST(JoinPath, RefusesAnythingLongerThanAWindowsPath) {
    const std::string part(250, 'p');
    EXPECT_EQ(platform::JoinPath({part, "\\", "12345678"})->size(), 259u);
    EXPECT_FALSE(platform::JoinPath({part, "\\", "123456789"}));
    EXPECT_EQ(platform::JoinPath({}), "");
}

}  // namespace
