// What the reading of a package text file passes over of the file's shape, reported once each
// through the diagnostic channel: a file of 16-bit text, line ends of carriage returns alone, and
// a line longer than a piece holds that holds a keyword of the reader, across the cut too.
#pragma once

#include "platform/text_pieces.h"

#include <array>
#include <string>
#include <string_view>

namespace platform {

// What a file of 16-bit text and one of lines ended by a carriage return alone mean to a reader:
// by default that it finds nothing, or sees one line; a reader whose file the profile reader
// reads as well says what follows for it.
struct ShapeReasons {
    std::string_view utf16 =
        "16-bit (UTF-16) text, which is read as 8-bit text: a zero byte ends each line, and nothing in it is found";
    std::string_view lone_carriage_returns =
        "lines ended by a carriage return alone: text mode reads them as one line, cut into pieces";
};

class TextShapeWatch {
public:
    // For the file at `path`, read in pieces of at most `piece_length` characters by a reader
    // that acts on lines holding one of `keywords` (an empty one is no keyword). A long line is
    // told about when one of its pieces holds a keyword, or, with `only_across_cut`, only when a
    // keyword stands across the cut (for a reader that looks for a text anywhere in a line).
    TextShapeWatch(std::string_view path, std::size_t piece_length, std::array<std::string_view, 2> keywords,
                   bool only_across_cut = false, ShapeReasons reasons = {});

    // Looks at the piece that `pieces` gave last.
    void Look(const TextPieces& pieces, std::string_view piece);

    // Whether the file was found to be 16-bit text.
    bool utf16() const { return utf16_; }

private:
    bool HoldsKeyword(std::string_view text) const;

    std::string_view path_;
    std::size_t piece_length_;
    std::array<std::string_view, 2> keywords_;
    bool only_across_cut_;
    ShapeReasons reasons_;
    bool first_ = true;
    bool utf16_ = false;
    bool carriage_returns_told_ = false;
    DWORD split_told_ = 0;  // the last line told about as too long
    std::string previous_;  // the piece before, while its line goes on
};

}  // namespace platform
