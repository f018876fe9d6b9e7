#include "platform/text_shape.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"

#include <string>

namespace platform {

TextShapeWatch::TextShapeWatch(std::string_view path, std::size_t piece_length,
                               std::array<std::string_view, 2> keywords, bool only_across_cut, ShapeReasons reasons)
    : path_(path),
      piece_length_(piece_length),
      keywords_(keywords),
      only_across_cut_(only_across_cut),
      reasons_(reasons) {}

bool TextShapeWatch::HoldsKeyword(std::string_view text) const {
    for (std::string_view keyword : keywords_)
        if (!keyword.empty() && Contains(text, keyword)) return true;
    return false;
}

void TextShapeWatch::Look(const TextPieces& pieces, std::string_view piece) {
    // UTF-16 text begins with its byte-order mark or holds a zero byte in every character of ASCII
    if (first_ && (piece.starts_with("\xff\xfe") || piece.starts_with("\xfe\xff") ||
                   Contains(piece, std::string_view("\0", 1)))) {
        ReportText(kUtf16Text, path_, 0, reasons_.utf16);
        utf16_ = true;
    }
    first_ = false;
    // its line ends and lengths follow from that
    if (utf16_) return;
    // text mode drops a carriage return only before a line feed
    if (!carriage_returns_told_ && Contains(piece, "\r")) {
        carriage_returns_told_ = true;
        ReportText(kLoneCarriageReturns, path_, pieces.line(), reasons_.lone_carriage_returns);
    }
    if (pieces.continues_line() && split_told_ != pieces.line()) {
        const std::string joined = previous_ + std::string(piece);
        const bool holds = HoldsKeyword(joined);
        const bool across_cut = holds && !HoldsKeyword(previous_) && !HoldsKeyword(piece);
        if (only_across_cut_ ? across_cut : holds) {
            split_told_ = pieces.line();
            const std::string reason = "longer than " + std::to_string(piece_length_) +
                                       " characters: the rest of the line is read as a line of its own";
            ReportText(kLineTooLong, path_, pieces.line(), reason);
        }
    }
    if (piece.ends_with('\n'))
        previous_.clear();
    else
        previous_ = std::string(piece);
}

}  // namespace platform
