// Text-mode line reading: our piece reader against the C runtime's fopen "r" and fgets.
#include "conformance.h"

#include "platform/text_pieces.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using conformance::WriteBytes;

// Runs one table of file contents, buffer sizes and expected pieces through the piece reader and,
// on Windows, through fgets as well. A row's content is written to a scratch file, which is then
// read to its end and compared piece by piece. Because both readers answer to the same table, a
// row that passes on Windows shows that they agree. Further tests cover a missing file and Ctrl-Z.
std::vector<std::string> Repeat(const std::string& piece, std::size_t count) {
    return std::vector<std::string>(count, piece);
}

// The first list is taken by value, so the shared 64 KiB list passed in stays unchanged.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::string X(std::size_t count) { return std::string(count, 'x'); }

struct TextCase {
    std::string label;
    std::string content;
    // One place goes to the terminating zero, so 80 gives pieces of at most 79 characters.
    std::size_t capacity;  // the buffer size given to fgets
    // CR LF has become a single line feed here, and a piece without one was cut by the capacity or
    // by the end of the file.
    std::vector<std::string> pieces;
};

// 655 lines of 100 bytes end at 65500, so a 35-character line puts its CR at 65535, the last byte of 64 KiB.
const std::string kUpTo64KiB = [] {
    std::string text;
    for (int line = 0; line < 655; ++line) text += X(98) + "\r\n";
    return text;
}();
// 99 characters a line against 100 bytes in the file, as each CR LF shrinks to one.
const std::vector<std::string> kPiecesUpTo64KiB = Repeat(X(98) + "\n", 655);

std::vector<TextCase> TextCases() {
    return {
        {"CR LF lines", "one\r\ntwo\r\n", 80, {"one\n", "two\n"}},
        {"LF lines", "one\ntwo\n", 80, {"one\n", "two\n"}},
        {"a lone CR stays", "a\rb\r\nc\r", 80, {"a\rb\n", "c\r"}},
        {"CR CR LF keeps the first CR", "a\r\r\nb", 80, {"a\r\n", "b"}},
        {"no final line feed", "one\r\ntwo", 80, {"one\n", "two"}},
        // row 5
        {"an empty file", "", 80, {}},
        {"a NUL byte stays in its piece", std::string("ab\0cd\nef\n", 9), 80, {std::string("ab\0cd\n", 6), "ef\n"}},
        {"a long line in pieces of capacity - 1", X(200) + "\n", 80, {X(79), X(79), X(42) + "\n"}},
        {"a full piece leaves the line feed for the next", X(79) + "\n", 80, {X(79), "\n"}},
        {"one character less fits with its line feed", X(78) + "\n", 80, {X(78) + "\n"}},
        // row 10
        {"CR LF after a full piece", X(79) + "\r\n", 80, {X(79), "\n"}},
        {"CR LF at the cut counts as one character", X(78) + "\r\n", 80, {X(78) + "\n"}},
        {"capacity 2: a character a piece", "ab\ncd", 2, {"a", "b", "\n", "c", "d"}},
        {"capacity 120", X(150) + "\r\n", 120, {X(119), X(31) + "\n"}},
        {"capacity 260", X(300) + "\r\n", 260, {X(259), X(41) + "\n"}},
        // row 15
        {"CR LF across the 4 KiB edge", [] {
             // 40 lines of 100 bytes end at 4000, so after 95 more characters the CR is byte 4095,
             // the last of the first 4 KiB, and its LF opens the next.
             std::string text;
             for (int line = 0; line < 40; ++line) text += X(98) + "\r\n";
             return text + std::string(95, 'y') + "\r\ntail\r\n";
         }(),
         260, Joined(Repeat(X(98) + "\n", 40), {std::string(95, 'y') + "\n", "tail\n"})},
        {"CR LF across the 64 KiB edge", kUpTo64KiB + std::string(35, 'y') + "\r\ntail", 260,
         Joined(kPiecesUpTo64KiB, {std::string(35, 'y') + "\n", "tail"})},
        {"a lone CR at the 64 KiB edge", kUpTo64KiB + std::string(35, 'y') + "\rz\r\n", 260,
         Joined(kPiecesUpTo64KiB, {std::string(35, 'y') + "\rz\n"})},
        {"a CR that ends the file at 64 KiB", kUpTo64KiB + std::string(35, 'y') + "\r", 260,
         Joined(kPiecesUpTo64KiB, {std::string(35, 'y') + "\r"})},
    };
}

std::vector<std::string> OurPieces(const std::string& path, std::size_t capacity) {
    std::vector<std::string> pieces;
    platform::TextPieces reader(path.c_str(), capacity);
    // Not fatal: the pieces are still collected, and the caller's comparison then reports what was
    // read.
    EXPECT_TRUE(reader.opened());
    while (auto piece = reader.next()) pieces.emplace_back(*piece);
    return pieces;
}

#ifdef _WIN32
// The pieces that fgets gives. A piece may hold zeros of its own, so its end is found
// from the untouched 0xbd bytes behind the terminating zero.
std::vector<std::string> CrtPieces(const std::string& path, std::size_t capacity) {
    std::vector<std::string> pieces;
    FILE* file = std::fopen(path.c_str(), "r");
    EXPECT_NE(file, nullptr);
    if (!file) return pieces;
    std::string buffer;
    for (;;) {
        // Refilled for each call, or bytes of a longer earlier piece would be taken for part of a
        // shorter one.
        buffer.assign(capacity + 1, '\xbd');  // one byte more, never to be written
        if (!std::fgets(buffer.data(), static_cast<int>(capacity), file)) break;
        EXPECT_EQ(buffer[capacity], '\xbd');
        // For "one\n" and capacity 80 the zero is at index 4, so the scan stops with end at 5 and
        // the piece is the first 4 characters. Searching for the first zero instead would cut
        // "ab\0cd\n" to "ab".
        std::size_t end = capacity;
        while (end > 0 && buffer[end - 1] == '\xbd') --end;
        EXPECT_TRUE(end > 0 && buffer[end - 1] == '\0');
        // Without this, end - 1 would wrap round and the whole buffer would be taken as a piece.
        if (end == 0) break;
        pieces.push_back(buffer.substr(0, end - 1));
    }
    std::fclose(file);
    return pieces;
}
#endif

class TextReadingTest : public conformance::ScratchFolderTest {
protected:
    TextReadingTest() : ScratchFolderTest("Text") {}
};

TEST_F(TextReadingTest, PiecesAsTextModeFgetsGivesThem) {
    const std::string path = Path("text.txt");
    // Counts from 0, in step with the row numbers noted in the table.
    int index = 0;
    for (const auto& row : TextCases()) {
        SCOPED_ROW(index++, row);
        ASSERT_TRUE(WriteBytes(path, row.content));
#ifdef _WIN32
        // Checks the expected pieces against the C runtime itself, so that the table is not just
        // our reader's own view.
        EXPECT_EQ(CrtPieces(path, row.capacity), row.pieces);
#endif
        EXPECT_EQ(OurPieces(path, row.capacity), row.pieces);
    }
}

TEST_F(TextReadingTest, AMissingFileDoesNotOpen) {
    platform::TextPieces reader(Path("missing.txt").c_str(), 80);
    EXPECT_FALSE(reader.opened());
    // Asking an unopened reader for a piece gives an empty result, the same as at the end of a
    // file.
    EXPECT_FALSE(reader.next().has_value());
}

// msvcrt's text mode takes Ctrl-Z (0x1A) for the end of the file, even mid-line; so does TextPieces.
TEST_F(TextReadingTest, TextModeStopsAtCtrlZ) {
    const std::string path = Path("text.txt");
    // The literal is split because a hex escape takes every hex digit that follows, and "cd" would
    // become part of it.
    ASSERT_TRUE(WriteBytes(path, "one\r\nab\x1a" "cd\r\nef\r\n"));
    // "ab" comes without a line feed, and neither the rest of its line nor the line after it
    // appears.
    const std::vector<std::string> expected{"one\n", "ab"};
    EXPECT_EQ(OurPieces(path, 80), expected);
#ifdef _WIN32
    EXPECT_EQ(CrtPieces(path, 80), expected);
#endif
}

}  // namespace
