#include "panelapp/setup_options.h"

#include "device/hardware_id.h"
#include "entry/module_context.h"
#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/letter_case.h"
#include "platform/text_pieces.h"
#include "platform/text_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace panelapp {

LONG OptionsSection = 0;

namespace {

constexpr std::string_view kFileName = names::kOptionsFile;
constexpr std::size_t kPieceCapacity = 80;  // pieces of at most 79 characters

constexpr std::string_view kUtf16Reason =
    "16-bit (UTF-16) text: the search for the board's ID reads it as 8-bit text and finds none, so every board "
    "reads [Install], whose options the profile reader reads from the 16-bit text";
constexpr std::string_view kLoneCarriageReturnsReason =
    "lines ended by a carriage return alone: the search for the board's ID reads them as one line, cut into pieces "
    "of 79 characters, and misses an ID that a cut divides; the profile reader reads the lines as lines";

// PackageRoot extended by the options file's name for the holder's life, and
// cut back to the package root however the scope ends. A root too long for the
// file's path is left as it is, and the file then counts as missing.
// The path is formed in PackageRoot itself, not in a copy, on purpose: that is
// the library's fixed behaviour (the cut back is StripLastComponent with the
// full capacity, so a root that ends oddly comes back as that function makes
// it), and nothing else reads PackageRoot while the holder lives; keep the shape.
class OptionsFilePath {
public:
    OptionsFilePath() {
        const std::size_t length = strnlen(entry::PackageRoot, MAX_PATH);
        if (length + kFileName.size() >= MAX_PATH) return;
        std::memcpy(entry::PackageRoot + length, kFileName.data(), kFileName.size());
        entry::PackageRoot[length + kFileName.size()] = '\0';
        extended_ = true;
    }
    ~OptionsFilePath() {
        if (!extended_) return;
        DWORD capacity = MAX_PATH;
        entry::StripLastComponent(entry::PackageRoot, &capacity);
    }
    OptionsFilePath(const OptionsFilePath&) = delete;
    OptionsFilePath& operator=(const OptionsFilePath&) = delete;

    // The file's path, or null when the root had no room for it.
    LPCSTR get() const { return extended_ ? entry::PackageRoot : nullptr; }

private:
    bool extended_ = false;
};

// The directory search that tells whether the file is there, open for the caller's scope.
platform::UniqueFind FindOptionsFile(LPCSTR path) {
    platform::UniqueFind find;
    if (!path) return find;
    WIN32_FIND_DATAA data{};
    find.reset(FindFirstFileA(path, &data));
    return find;
}

// Whether `line` is the header of `section`: letter case aside, as the profile reader finds it.
bool IsHeaderOf(std::string_view line, std::string_view section) {
    const auto name = SectionHeaderName(line);
    return name && platform::EqualNoCase(*name, section);
}

// The lines of the options file as the profile reader reads them, from the pieces of the text
// reading: a carriage return ends a line there too, so a line may span pieces, and the file's
// UTF-8 byte-order mark is no part of its first line.
class ProfileLines {
public:
    // Takes one piece; calls `line` for each line that it ends.
    template <typename OnLine>
    void Add(std::string_view piece, OnLine&& line) {
        if (first_) {
            first_ = false;
            if (piece.starts_with(kUtf8Mark)) piece.remove_prefix(kUtf8Mark.size());
        }
        for (char c : piece) {
            if (c != '\r' && c != '\n') {
                current_ += c;
                continue;
            }
            line(std::string_view(current_));
            current_.clear();
        }
    }
    template <typename OnLine>
    void End(OnLine&& line) {
        if (!current_.empty()) line(std::string_view(current_));
    }

private:
    static constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
    bool first_ = true;
    std::string current_;
};

// The section that the file names a board by, missing from the file: its options all read 0.
void ReportMissingSection(LPCSTR path, DWORD line, const std::string& section) {
    const std::string reason = "names the board in [" + section + "]'s name, so the board reads [" + section +
                               "], which the file does not have: every option reads 0";
    platform::ReportText(platform::kOptionsSectionMissing, path, line, reason);
}

// A section of the board or its vendor whose header differs from the ID in letter case: the
// search for the ID misses it, and the board reads a wider section.
void ReportOtherCase(LPCSTR path, DWORD line, const std::string& section, const std::string& chosen) {
    const std::string reason = "the header is [" + section + "] in another letter case, which the search for the ID "
                               "(case-sensitive) does not find: the board reads [" + chosen + "] instead";
    platform::ReportText(platform::kOptionsSectionCase, path, line, reason);
}

}  // namespace

std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    const auto open = line.find_first_not_of(" \t\r\n");
    if (open == std::string_view::npos || line[open] != '[') return std::nullopt;
    const auto close = line.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(open + 1, close - open - 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return name;
}

bool IsDecimal(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    if (i == text.size()) return true;
    if (text[i] == '+' || text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
    while (i < text.size() && blank(text[i])) ++i;
    return i == text.size();
}

LONG ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // one more on the negative side, so that the most negative number fits
    const std::int64_t limit = std::int64_t{std::numeric_limits<LONG>::max()} + (negative ? 1 : 0);
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < limit) value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), limit);
    return static_cast<LONG>(negative ? -value : value);
}

LONG ChooseOptionsSection(LPCSTR subsys_id) {
    const std::string vendor_wide = device::VendorWideSection(subsys_id);
    LONG choice = -1;
    {
        OptionsFilePath path;
        const auto find = FindOptionsFile(path.get());
        if (!find) {
            if (path.get())
                platform::ReportText(platform::kOptionsFileMissing, path.get(), 0,
                                     "not found: every option reads -1, and the application is not deployed",
                                     GetLastError());
            else
                platform::ReportStep(platform::kStepFailed, "ChooseOptionsSection", entry::PackageRoot,
                                     "the package root is too long for the options file's path: every option reads -1");
        } else {
            platform::TextPieces file(path.get(), kPieceCapacity);
            if (file.opened()) {
                choice = 0;
                const std::string board_section = names::kOptionsSectionPrefix + std::string(subsys_id);
                const std::string vendor_section = names::kOptionsSectionPrefix + vendor_wide;
                DWORD board_line = 0, vendor_line = 0, board_header_line = 0, vendor_header_line = 0;
                bool board_header = false, vendor_header = false, install_header = false;
                ProfileLines profile_lines;
                // the profile reader finds headers letter case aside, the search for the IDs does not
                const auto look_for_headers = [&](std::string_view line) {
                    if (!board_header && IsHeaderOf(line, board_section)) {
                        board_header = true;
                        board_header_line = file.line();
                    }
                    if (!vendor_header && IsHeaderOf(line, vendor_section)) {
                        vendor_header = true;
                        vendor_header_line = file.line();
                    }
                    install_header = install_header || IsHeaderOf(line, names::kOptionsSectionPrefix);
                };
                // a board's ID cut by the 79-character pieces is not found in its line; the options
                // themselves are the profile reader's, which reads 16-bit text and every kind of line end
                platform::TextShapeWatch shape(path.get(), kPieceCapacity - 1, {subsys_id, vendor_wide}, true,
                                               {kUtf16Reason, kLoneCarriageReturnsReason});
                while (auto piece = file.next()) {
                    shape.Look(file, *piece);
                    const std::string_view line = platform::LineText(*piece);
                    if (line.find(vendor_wide) != std::string_view::npos) {
                        choice |= 1;
                        if (!vendor_line) vendor_line = file.line();
                    }
                    if (line.find(subsys_id) != std::string_view::npos) {
                        choice |= 2;
                        if (!board_line) board_line = file.line();
                    }
                    profile_lines.Add(*piece, look_for_headers);
                }
                profile_lines.End(look_for_headers);
                if ((choice & 2) && !board_header) ReportMissingSection(path.get(), board_line, board_section);
                if (choice == 1 && !vendor_header) ReportMissingSection(path.get(), vendor_line, vendor_section);
                const std::string chosen = choice == 0 ? std::string(names::kOptionsSectionPrefix) : vendor_section;
                // 16-bit text has a line of its own, which says what the board reads: its headers are
                // not in the 8-bit pieces
                if (!shape.utf16()) {
                    if (!(choice & 2) && board_header)
                        ReportOtherCase(path.get(), board_header_line, board_section, chosen);
                    else if (choice == 0 && vendor_header)
                        ReportOtherCase(path.get(), vendor_header_line, vendor_section, chosen);
                    if (choice == 0 && !install_header)
                        platform::ReportText(platform::kOptionsInstallMissing, path.get(), 0,
                                             "names neither the board nor its vendor, so the board reads [" + chosen +
                                                 "], which the file does not have: every option reads 0, and "
                                                 "nothing of the application is deployed");
                }
            } else {
                platform::ReportStep(platform::kStepFailed, "ChooseOptionsSection", path.get(),
                                     "the options file does not open as text: every option reads 0", GetLastError());
            }
        }
    }
    OptionsSection = choice;
    return choice;
}

LONG ReadSetupOption(LPCSTR option, LPCSTR subsys_id) {
    const std::string vendor_wide = device::VendorWideSection(subsys_id);
    OptionsFilePath path;
    const auto find = FindOptionsFile(path.get());
    if (!find) return -1;
    std::string section = names::kOptionsSectionPrefix;
    if (OptionsSection == 1) section += vendor_wide;
    if (OptionsSection == 2 || OptionsSection == 3) section += subsys_id;
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section.c_str(), option, "", value, MAX_PATH, path.get());
    const std::string_view text(value, strnlen(value, MAX_PATH));
    const LONG number = ReadDecimal(text);
    if (!IsDecimal(text)) {
        // the profile reader tells no line: the option, by its section, says where
        const std::string where = "[" + section + "] " + option;
        const std::string reason =
            where + "=" + std::string(text) + " is not a decimal number: it reads " + std::to_string(number);
        platform::Report({platform::kOptionNotANumber, path.get(), 0, "ReadSetupOption", where, reason});
    }
    return number;
}

}  // namespace panelapp
