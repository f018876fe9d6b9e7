#include "panelapp/settings_merge.h"

#include "platform/text_pieces.h"

#include <optional>
#include <string>
#include <string_view>

namespace panelapp {

namespace {

// Lines are read in pieces of 259 characters; the rest of a longer line is a line of its own.
constexpr std::size_t kPieceCapacity = 260;

// Only the space character is trimmed: a tab is part of the name or value.
std::string TrimSpaces(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// The section that a line beginning with "[" opens; nullopt without a "]",
// and the lines after such a line belong to no section.
std::optional<std::string> SectionOf(std::string_view line) {
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimSpaces(line.substr(1, close - 1));
}

}  // namespace

LONG MergeIniFile(LPCSTR target, LPCSTR source) {
    if (!target || !source) return 0;
    platform::TextPieces lines(source, kPieceCapacity);
    if (!lines.opened()) return 0;
    auto line = lines.next();
    if (!line) return 0;

    std::optional<std::string> section;
    for (; line; line = lines.next()) {
        // the line is text: a zero byte ends it
        const std::string_view text = platform::LineText(*line);
        if (text.starts_with('[')) {
            section = SectionOf(text);
            continue;
        }
        if (!section || text.starts_with(';')) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view value = text.substr(equals + 1);
        if (value.ends_with('\n')) value.remove_suffix(1);
        const std::string key = TrimSpaces(text.substr(0, equals));
        WritePrivateProfileStringA(section->c_str(), key.c_str(), TrimSpaces(value).c_str(), target);
    }
    return 1;
}

}  // namespace panelapp
