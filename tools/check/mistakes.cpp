#include "mistakes.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/mixer_names.h"
#include "audioconfig/tokens.h"
#include "package_names.h"
#include "panelapp/setup_options.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"
#include "preview.h"
#include "text.h"

#include <algorithm>
#include <map>

namespace check {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view TrimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A key's value as GetPrivateProfileString hands it to the library: one pair of enclosing quotes,
// both " or both ', is dropped (Windows documents it; Wine and winsim do it).
std::string_view ProfileValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

unsigned ColumnOf(std::string_view line, std::string_view part) {
    return static_cast<unsigned>(part.data() - line.data()) + 1;
}

// The options whose step runs only for exactly 1; the other two run for more than 0
// (SetStdMixerByApp) and for anything but 0 (SetSpeakerConfigByApp).
bool OnlyOneSwitchesOn(std::string_view option) {
    return !EqualNoCase(option, names::kOptionStdMixerByApp) && !EqualNoCase(option, names::kOptionSpeakerConfigByApp);
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The lines of a text file of the package as the library's reader gives them, with their
// numbers; `each` sees each piece's text, its line and whether it continues the line before.
template <typename Each>
void EachPiece(const std::string& package_path, std::size_t capacity, Each each) {
    platform::TextPieces pieces(OnMachine(package_path).c_str(), capacity);
    while (const auto piece = pieces.next()) each(platform::LineText(*piece), pieces.line(), pieces.continues_line());
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = UpperAscii(a), y = UpperAscii(b);
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i)
        for (std::size_t j = 1; j <= y.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

std::string LikelyMeant(std::string_view name, const std::vector<std::string>& known) {
    std::string best;
    std::size_t best_distance = 0;
    for (const auto& candidate : known) {
        // more than three letters longer or shorter is no slip (and a long line costs no table)
        if (std::max(name.size(), candidate.size()) - std::min(name.size(), candidate.size()) > 3) continue;
        const std::size_t distance = EditDistance(name, candidate);
        if (distance == 0) return candidate;
        if (best.empty() || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    // a few edits, and fewer than a third of the name: a slip of the keyboard, not another word
    return best_distance <= 3 && best_distance * 3 < name.size() ? best : std::string();
}

std::vector<ProfileLine> ProfileLines(std::string_view content) {
    std::vector<ProfileLine> lines;
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF")) return lines;  // UTF-16: not ours to read
    if (content.starts_with(kUtf8Mark)) content.remove_prefix(kUtf8Mark.size());
    std::string section;
    unsigned number = 0;
    for (std::size_t start = 0; start < content.size() || (start == 0 && content.empty());) {
        // a line ends at CR LF, LF or CR alone
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view text = content.substr(start, end - start);
        start = end + (content.substr(end).starts_with("\r\n") ? 2 : 1);
        ProfileLine line;
        line.line = ++number;
        line.section = section;
        const std::string_view trimmed = TrimBlanks(text);
        if (const auto name = panelapp::SectionHeaderName(text)) {
            line.kind = ProfileLine::Kind::Header;
            line.name = std::string(*name);
            line.column = ColumnOf(text, trimmed);
            section = line.name;
        } else if (!section.empty() && !trimmed.empty() && trimmed[0] != ';' && trimmed.find('=') != std::string_view::npos) {
            const std::string_view key = TrimBlanks(trimmed.substr(0, trimmed.find('=')));
            const std::string_view value = TrimBlanks(trimmed.substr(trimmed.find('=') + 1));
            line.kind = ProfileLine::Kind::Key;
            line.name = std::string(key);
            line.value = std::string(value);
            line.column = ColumnOf(text, trimmed);
            line.value_column = value.empty() ? ColumnOf(text, trimmed.substr(trimmed.find('=') + 1))
                                              : ColumnOf(text, value);
        }
        lines.push_back(std::move(line));
        if (content.empty()) break;
    }
    return lines;
}

void FindOptionMistakes(const PackageFile& options, const std::set<std::string>& sections_read,
                        const std::vector<std::string>& unnamed_boards, std::vector<Finding>& out) {
    const auto add = [&](std::string_view code, unsigned line, unsigned column, std::string reason,
                         std::optional<Severity> severity = std::nullopt) {
        out.push_back({std::string(code), options.path, line, std::move(reason), column, severity, {}});
    };
    const std::string others = unnamed_boards.empty() ? std::string()
                                                      : " (board " + unnamed_boards.front() + " in the preview)";
    if (TrimBlanks(options.content).find_first_not_of("\r\n") == std::string_view::npos) {
        add(kNoDefaultSection, 0, 0,
            "the file is empty: every board" + others + " gets every option 0, and no application");
        return;
    }
    if (options.content.starts_with("\xFF\xFE") || options.content.starts_with("\xFE\xFF")) return;

    const auto lines = ProfileLines(options.content);
    std::map<std::string, const ProfileLine*> first_header;  // upper-cased name
    std::set<const ProfileLine*> later_headers;
    for (const auto& line : lines) {
        if (line.kind != ProfileLine::Kind::Header) continue;
        const auto [first, fresh] = first_header.emplace(UpperAscii(line.name), &line);
        if (fresh) continue;
        later_headers.insert(&line);
        add(kDuplicateSection, line.line, line.column,
            "[" + line.name + "] is given again, first at line " + std::to_string(first->second->line) +
                ": the profile reader reads only the first, so no option below this header is read");
    }
    if (!first_header.count(UpperAscii(names::kOptionsSectionPrefix)))
        add(kNoDefaultSection, 0, 0,
            "no [Install] section: a board that the file does not name" + others +
                " reads [Install] and gets every option 0, and no application");

    std::vector<std::string> known;
    for (const char* option : names::kSetupOptions) known.emplace_back(option);
    std::map<std::pair<std::string, std::string>, const ProfileLine*> first_key;  // (section, key) upper-cased
    bool in_first = false;
    for (const auto& line : lines) {
        if (line.kind == ProfileLine::Kind::Header) in_first = !later_headers.count(&line);
        if (line.kind != ProfileLine::Kind::Key || !in_first || !sections_read.count(UpperAscii(line.section)))
            continue;
        const std::string where = "[" + line.section + "] " + line.name;
        const auto [first, fresh] = first_key.emplace(std::pair(UpperAscii(line.section), UpperAscii(line.name)), &line);
        if (!fresh) {
            add(kDuplicateKey, line.line, line.column,
                where + " is given again, first at line " + std::to_string(first->second->line) + " (" +
                    first->second->name + "=" + first->second->value +
                    "): the profile reader reads the first, and this one is never read");
            continue;
        }
        const auto option = std::find_if(known.begin(), known.end(), [&](const std::string& o) { return EqualNoCase(o, line.name); });
        if (option == known.end()) {
            const std::string meant = LikelyMeant(line.name, known);
            add(kOptionUnknown, line.line, line.column,
                where + " is no option the library reads, so it does nothing" +
                    (meant.empty() ? std::string() : ": probably " + meant + " was meant"));
            continue;
        }
        const std::string_view read = ProfileValue(line.value);
        if (!panelapp::IsDecimal(read)) continue;  // the library's own finding
        const LONG value = panelapp::ReadDecimal(read);
        if (read.empty()) {
            add(kOptionNotZeroOrOne, line.line, line.value_column,
                where + "= has no value: it reads 0, and the step is off; write 0 or 1");
        } else if (value != 0 && value != 1) {
            if (OnlyOneSwitchesOn(*option))
                add(kOptionNotZeroOrOne, line.line, line.value_column,
                    where + "=" + line.value + " reads " + std::to_string(value) +
                        ", and only 1 switches the step on: it is off; write 0 or 1");
            else if (EqualNoCase(*option, names::kOptionStdMixerByApp) && value < 0)
                add(kOptionNotZeroOrOne, line.line, line.value_column,
                    where + "=" + line.value + " reads " + std::to_string(value) +
                        ": this step runs for a value above 0, so it is off; write 0 or 1");
            else
                add(kOptionNotZeroOrOne, line.line, line.value_column,
                    where + "=" + line.value + " reads " + std::to_string(value) +
                        ", which switches this step on as 1 does; write 1",
                    Severity::Note);
        }
    }
}

void FindCodecMistakes(const Package& package, const std::string& variant_folder,
                       const std::set<std::string>& value_files, std::vector<Finding>& out) {
    const std::string settings = variant_folder + names::kSettingsFolder + "\\";
    const auto empty = [&](const std::string& path, const char* what) {
        const PackageFile* file = package.Find(path);
        if (!file || file->folder || file->size != 0) return file == nullptr || file->folder;
        out.push_back({std::string(kEmptyFile), path, 0, std::string("the file is empty: ") + what, 0, std::nullopt, {}});
        return true;
    };
    empty(variant_folder + names::kApplicationSource + names::kSettingsFile,
          "the application's settings start from nothing, and hold only what the overlays merge into them");
    for (const char* index : kIndexFiles) {
        const std::string path = settings + index;
        if (empty(path, "the install imports no codec settings from it, as from a missing one")) continue;
        EachPiece(path, audioconfig::kCodecPieceCapacity, [&](std::string_view text, unsigned line, bool continued) {
            const auto start = text.find_first_not_of(" \t");
            if (continued || start == std::string_view::npos || !platform::Contains(text, audioconfig::kIndexMark))
                return;
            const std::string_view rest = text.substr(start);
            if (!rest.starts_with(';') && !rest.starts_with('#') && !rest.starts_with("//")) return;
            out.push_back({std::string(kCommentIsLive), path, line,
                           "looks commented out, but an index file has no comments: every line that holds SID= "
                           "counts, and this one applies as it stands",
                           ColumnOf(text, rest), std::nullopt, {}});
        });
    }
    for (const auto& name : value_files) {
        const std::string path = settings + name;
        if (empty(path, "the SID lines that name it give no values")) continue;
        EachPiece(path, audioconfig::kCodecPieceCapacity, [&](std::string_view text, unsigned line, bool continued) {
            if (!audioconfig::IsValueLine(text)) return;
            const auto tokens = audioconfig::SplitTokens(text, audioconfig::kCodecDelimiters);
            const std::string value = tokens.size() >= 2 ? Quote(tokens[1]) : std::string("a value");
            std::string_view rest = text;
            const bool marked = line == 1 && !continued && rest.starts_with(kUtf8Mark);
            if (marked) rest.remove_prefix(kUtf8Mark.size());
            rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
            std::string why;
            if (continued) {
            } else if (marked && rest.starts_with('#')) {
                why = "the file begins with a byte-order mark, so the \"#\" is not its first character: this is a "
                      "value line, and writes " + value;
            } else if (rest.starts_with('#')) {
                why = "only a \"#\" as the very first character makes a comment: indented, this is a value line, "
                      "and writes " + value;
            } else if (rest.starts_with(';') || rest.starts_with("//")) {
                why = "a value file has no comments of this kind: this is a value line, and writes " + value;
            }
            if (!why.empty())
                out.push_back({std::string(kCommentIsLive), path, line, why, ColumnOf(text, rest), std::nullopt, {}});
            if (tokens.size() < 4) return;
            // digits beyond the eight of 32 bits: the import reads FFFFFFFF
            std::string_view digits = tokens[3];
            if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
            if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
            digits = digits.substr(0, digits.find_first_not_of("0123456789abcdefABCDEF"));
            digits = digits.substr(std::min(digits.size(), digits.find_first_not_of('0')));
            if (digits.size() <= 8 || audioconfig::ReadHex(tokens[3]) != 0xFFFFFFFF) return;
            const DWORD type = audioconfig::ReadHex(tokens[2]);
            const std::string written = type == REG_BINARY ? "a REG_BINARY value of 4 bytes gets ff ff ff ff"
                                        : type == REG_DWORD ? "the REG_DWORD value gets 0xFFFFFFFF"
                                                            : "it reads FFFFFFFF";
            out.push_back({std::string(kValueDataTooLong), path, line,
                           value + "'s data " + std::string(tokens[3]) + " has " + std::to_string(digits.size()) +
                               " hexadecimal digits, more than the 8 that 32 bits hold: " + written,
                           continued ? 0 : ColumnOf(text, tokens[3]), std::nullopt, {}});
        });
    }
}

void FindMixerMistakes(const Package& package, const std::string& variant_folder,
                       const std::vector<std::string>& category_names, std::vector<Finding>& out) {
    const std::string path = variant_folder + names::kSettingsFolder + "\\" + names::kMixerNamesFile;
    const PackageFile* file = package.Find(path);
    if (!file || file->folder) return;
    if (file->size == 0) {
        out.push_back({std::string(kEmptyFile), path, 0, "the file is empty: no mixer line is renamed", 0, std::nullopt, {}});
        return;
    }
    std::vector<std::string> names = category_names;  // and the new names of earlier lines
    std::string machine;
    for (std::size_t i = 0; i < category_names.size(); ++i)
        machine += (i == 0 ? "" : i + 1 == category_names.size() ? " and " : ", ") + Quote(category_names[i]);
    EachPiece(path, audioconfig::kMixerPieceCapacity, [&](std::string_view text, unsigned line, bool continued) {
        const auto mapping = audioconfig::ParseMixerLine(text);
        if (!mapping || !mapping->new_name) return;
        const unsigned column = continued ? 0 : static_cast<unsigned>(text.find("-->")) + 1;
        const auto add = [&](std::string_view code, std::string reason) {
            out.push_back({std::string(code), path, line, std::move(reason), column, std::nullopt, {}});
        };
        const std::string old_name(mapping->old_name), new_name(*mapping->new_name);
        const auto padded = [](std::string_view name) {
            return !name.empty() && (std::string_view(" \t").find(name.front()) != std::string_view::npos ||
                                     std::string_view(" \t").find(name.back()) != std::string_view::npos);
        };
        if (padded(old_name) || padded(new_name)) {
            add(kMixerNameSpaces, "the blanks around \"-->\" belong to the names: this renames only a line named " +
                                      Quote(Printable(old_name)) + ", to " + Quote(Printable(new_name)));
        } else if (std::find(names.begin(), names.end(), old_name) == names.end()) {
            add(kMixerNameUnknown, "no mixer line of the preview's machine (" + machine + ") is named " +
                                       Quote(old_name) + ": there, this line renames nothing");
        }
        if (new_name.empty())
            add(kMixerNameEmpty, "nothing after \"-->\": every line named " + Quote(Printable(old_name)) +
                                     " gets the empty name");
        names.push_back(new_name);
    });
}

}  // namespace check
