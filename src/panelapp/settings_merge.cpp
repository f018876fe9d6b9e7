#include "panelapp/settings_merge.h"

#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"
#include "platform/text_shape.h"

#include <optional>
#include <string>
#include <string_view>

namespace panelapp {

namespace {

// Lines are read in pieces of 259 characters; the rest of a longer line is a line of its own.
constexpr std::size_t kPieceCapacity = 260;
constexpr std::string_view kStep = "MergeIniFile";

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
    if (!lines.opened()) {
        platform::ReportStep(platform::kStepFailed, kStep, source, "the overlay does not open: nothing of it is merged",
                             GetLastError());
        return 0;
    }
    auto line = lines.next();
    if (!line) {
        platform::ReportText(platform::kOverlayEmpty, source, 0, "empty: nothing of it is merged");
        return 0;
    }

    platform::TextShapeWatch shape(source, kPieceCapacity - 1, {"=", {}});
    std::optional<std::string> section;
    bool header_seen = false, write_failed = false;
    for (; line; line = lines.next()) {
        shape.Look(lines, *line);
        // the line is text: a zero byte ends it
        const std::string_view text = platform::LineText(*line);
        if (text.starts_with('[')) {
            section = SectionOf(text);
            header_seen = true;
            if (!section)
                platform::ReportText(platform::kOverlayHeaderOpen, source, lines.line(),
                                     "a section header without \"]\": the key lines after it, up to the next header, "
                                     "are passed over");
            continue;
        }
        if (!section && !header_seen && platform::Contains(text, "=") && !text.starts_with(';') &&
            !text.starts_with('#'))
            platform::ReportText(platform::kOverlayLineOutside, source, lines.line(),
                                 "a key line before the first section header: passed over");
        if (!section || text.starts_with(';')) continue;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view value = text.substr(equals + 1);
        if (value.ends_with('\n')) value.remove_suffix(1);
        const std::string key = TrimSpaces(text.substr(0, equals));
        if (!WritePrivateProfileStringA(section->c_str(), key.c_str(), TrimSpaces(value).c_str(), target) &&
            !write_failed) {
            write_failed = true;  // once: the others fail alike
            platform::ReportStep(platform::kStepFailed, kStep, target, "a key of the overlay was not written",
                                 GetLastError());
        }
    }
    return 1;
}

}  // namespace panelapp
