// What the reading of a package text file passes over of the file's shape, reported once each
// through the diagnostic channel: a file of 16-bit text, line ends of carriage returns alone, and
// a line longer than a piece holds that holds a keyword of the reader, across the cut too.
#pragma once

#include "platform/text_pieces.h"

#include <array>
#include <string>
#include <string_view>

namespace platform {

class TextShapeWatch {
public:
    // For the file at `path`, read in pieces of at most `piece_length` characters by a reader
    // that acts on lines holding one of `keywords` (an empty one is no keyword). A long line is
    // told about when one of its pieces holds a keyword, or, with `only_across_cut`, only when a
    // keyword stands across the cut (for a reader that looks for a text anywhere in a line).
    TextShapeWatch(std::string_view path, std::size_t piece_length, std::array<std::string_view, 2> keywords,
                   bool only_across_cut = false);

    // Looks at the piece that `pieces` gave last.
    void Look(const TextPieces& pieces, std::string_view piece);

private:
    bool HoldsKeyword(std::string_view text) const;

    std::string_view path_;
    std::size_t piece_length_;
    std::array<std::string_view, 2> keywords_;
    bool only_across_cut_;
    bool first_ = true;
    bool utf16_ = false;
    bool carriage_returns_told_ = false;
    DWORD split_told_ = 0;  // the last line told about as too long
    std::string previous_;  // the piece before, while its line goes on
};

}  // namespace platform
