#include "analysis.h"

#include "audioconfig/codec_settings.h"
#include "device/codec_table.h"
#include "device/hardware_id.h"
#include "mistakes.h"
#include "package_names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"
#include "text.h"

#include <winsim/machine.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace check {

namespace {

std::string NameOf(std::string_view path);

struct Variant {
    std::string folder;  // "QEVHDAud\Present"
    std::size_t row;     // the first codec row whose files it holds
};

// The variant folders of the codec table, in the order of their first rows.
std::vector<Variant> TableVariants() {
    std::vector<Variant> variants;
    for (std::size_t row = 0; row < device::kCodecRows; ++row) {
        const std::string folder = kModuleFolder + std::string(device::CodecTable.variant_dirs[row]);
        if (std::none_of(variants.begin(), variants.end(), [&](const Variant& v) { return v.folder == folder; }))
            variants.push_back({folder, row});
    }
    return variants;
}

// The four-digit device IDs of the codec models whose files `folder` holds: "0262, 0268".
std::string ModelsOf(std::string_view folder) {
    std::string models;
    for (std::size_t row = 0; row < device::kCodecRows; ++row) {
        if (kModuleFolder + std::string(device::CodecTable.variant_dirs[row]) != folder) continue;
        models += (models.empty() ? "" : ", ") + std::string(device::CodecDeviceId(row));
    }
    return models;
}

std::string Hex4(DWORD number) {
    char text[8];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(number & 0xFFFF));
    return text;
}

bool IsUpperHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The board part of a section named as the options reader names a board's: "Install" and eight
// characters after it; nullopt for a section of another form.
std::optional<std::string> BoardOfSection(std::string_view section) {
    const std::string_view prefix = names::kOptionsSectionPrefix;
    if (section.size() != prefix.size() + 8 || !EqualNoCase(section.substr(0, prefix.size()), prefix))
        return std::nullopt;
    return std::string(section.substr(prefix.size()));
}

// An SID line of an index file, as the import reads it.
struct IndexLine {
    std::string file;  // the index file, below the package root
    unsigned line = 0;
    std::string vendor, device;             // the low 16 bits of tokens 2 and 4, four hexadecimal digits
    std::optional<std::string> value_file;  // token 6
    std::string board() const { return vendor + device; }
};

struct Survey {
    const Package& package;
    const CheckSettings& settings;
    PreviewSettings preview;
    std::vector<Variant> variants;  // the table's variants that the package has
    std::vector<IndexLine> index_lines;
    std::vector<std::string> sections;              // of the options file, as the profile reader lists them
    std::map<std::string, std::pair<unsigned, unsigned>> section_lines;  // upper-cased name: its header's line, column
    std::vector<const PackageFile*> overlays;
    std::vector<BoardPreview> boards;  // every board the package names, on every variant
    std::vector<Finding> findings;

    void Add(std::string_view code, std::string file, unsigned line, std::string reason, unsigned column = 0) {
        findings.push_back({std::string(code), std::move(file), line, std::move(reason), column, std::nullopt, {}});
    }
};

// The pieces of a file that holds "SID=", with the line each begins on.
std::vector<IndexLine> ReadIndexLines(const std::string& index_file) {
    std::vector<IndexLine> lines;
    platform::TextPieces pieces(OnMachine(index_file).c_str(), audioconfig::kCodecPieceCapacity);
    while (const auto piece = pieces.next()) {
        const std::string_view text = platform::LineText(*piece);
        if (!platform::Contains(text, audioconfig::kIndexMark)) continue;
        const auto sid = audioconfig::ReadSidLine(text);
        if (!sid) continue;
        IndexLine entry{index_file, pieces.line(), Hex4(sid->vendor), Hex4(sid->device), {}};
        if (sid->value_file) entry.value_file = std::string(*sid->value_file);
        lines.push_back(std::move(entry));
    }
    return lines;
}

// The names that the ANSI code page cannot hold, in the application folders that the install lists
// and copies: the listing (ANSI, by best fit) gives them otherwise, and the library passes them
// over. Found on the simulated machine that holds the package, by its own listing.
void FindNamesNotAnsi(Survey& survey) {
    for (const auto& variant : survey.variants) {
        const std::string application = variant.folder + names::kApplicationSource;
        std::vector<const PackageFile*> folders;
        if (const auto* top = survey.package.Find(application); top && top->folder) folders.push_back(top);
        for (const auto& entry : survey.package.entries)
            if (entry.folder && UpperAscii(entry.path).starts_with(UpperAscii(application) + "\\")) folders.push_back(&entry);
        for (const auto* folder : folders) {
            std::set<std::string> listed;
            WIN32_FIND_DATAA found{};
            const std::string pattern = OnMachine(folder->path) + "\\*";
            const platform::UniqueFind listing(FindFirstFileA(pattern.c_str(), &found));
            if (listing)
                do {
                    listed.insert(winsim::AnsiToUtf8(std::string_view(found.cFileName, strnlen(found.cFileName, MAX_PATH))));
                } while (FindNextFileA(listing.get(), &found));
            for (const auto* entry : survey.package.In(folder->path)) {
                const std::string name = NameOf(entry->path);
                if (listed.count(name)) continue;
                survey.Add(kNameNotAnsi, entry->path, 0,
                           "the ANSI code page holds no such name: the listing that the install copies the application "
                           "by gives it with \"?\" or a near letter, and the install passes it over");
            }
        }
    }
}

// What the package holds as text for the check, read on a simulated machine with the package,
// so that the library's readers and Windows' profile rules apply as they stand.
void ReadPackageText(Survey& survey, StandIns& stand_ins) {
    winsim::Machine m;
    PlacePackage(m, survey.package, survey.preview, stand_ins);
    for (const auto& variant : survey.variants)
        for (const char* index : kIndexFiles) {
            const std::string file = variant.folder + names::kSettingsFolder + "\\" + index;
            if (!survey.package.HasFile(file)) continue;
            for (auto& line : ReadIndexLines(file)) {
                // a missing value file is the library's to tell, for every board the line applies to
                if (line.value_file) {
                    const std::string value_file = variant.folder + names::kSettingsFolder + "\\" + *line.value_file;
                    if (const auto content = m.file(OnMachine(value_file)); content && stand_ins.Shown(*content))
                        survey.Add(kFileTooLarge, line.file, line.line,
                                   "names the value file " + *line.value_file + ", of more than " +
                                       std::to_string(kLoadLimit >> 20) +
                                       " MiB: a value file holds at most 255 lines of 119 characters, and the preview "
                                       "leaves it out");
                }
                survey.index_lines.push_back(std::move(line));
            }
        }
    for (const auto& variant : survey.variants) {
        std::set<std::string> value_files;
        for (const auto& line : survey.index_lines)
            if (line.value_file && line.file.starts_with(variant.folder + names::kSettingsFolder + "\\"))
                value_files.insert(*line.value_file);
        FindCodecMistakes(survey.package, variant.folder, value_files, survey.findings);
        FindMixerMistakes(survey.package, variant.folder, PreviewMixerLines(), survey.findings);
    }
    FindNamesNotAnsi(survey);
    const std::string options = OnMachine(kOptionsFile);
    const auto* file = survey.package.Find(kOptionsFile);
    if (!file || file->folder || !file->loaded) return;
    std::vector<char> names(file->content.size() + 2, '\0');
    const DWORD length =
        GetPrivateProfileStringA(nullptr, nullptr, "", names.data(), static_cast<DWORD>(names.size()), options.c_str());
    for (std::size_t at = 0; at < length && names[at];) {
        const std::string name(names.data() + at);
        survey.sections.push_back(winsim::AnsiToUtf8(name));
        at += name.size() + 1;
    }
    // the line of each header, for the reader of a finding, in the lines the profile reader reads
    for (const auto& line : ProfileLines(winsim::ProfileText(file->content)))
        if (line.kind == ProfileLine::Kind::Header)
            survey.section_lines.emplace(UpperAscii(winsim::AnsiToUtf8(line.name)), std::pair(line.line, line.column));
}

// The files too large for what the library does with them: the ones it reads as text, and the
// settings files it merges key by key. The preview leaves them out.
void FindTooLarge(Survey& survey) {
    const auto too_large = [&](const PackageFile* file, std::uint64_t limit, const std::string& why) {
        if (!file || file->folder || file->size <= limit) return;
        survey.Add(kFileTooLarge, file->path, 0,
                   std::to_string(file->size) + " bytes: " + why + "; the preview leaves it out");
        survey.preview.left_out.insert(UpperAscii(file->path));
    };
    const std::string text_limit = "more than " + std::to_string(kLoadLimit >> 20) + " MiB";
    too_large(survey.package.Find(kOptionsFile), kLoadLimit,
              text_limit + ", and the library reads the whole file for every option");
    const std::string settings_limit = "more than " + std::to_string(kSettingsFileLimit >> 10) + " KiB";
    for (const auto& variant : survey.variants) {
        const std::string settings = variant.folder + names::kSettingsFolder + "\\";
        for (const char* index : kIndexFiles)
            too_large(survey.package.Find(settings + index), kLoadLimit, text_limit + " of codec settings lines");
        too_large(survey.package.Find(settings + names::kMixerNamesFile), kLoadLimit, text_limit + " of mixer names");
        too_large(
            survey.package.Find(variant.folder + names::kApplicationSource + names::kSettingsFile), kSettingsFileLimit,
            settings_limit + ": the overlays are merged into it key by key, and each key rewrites the whole file");
        for (const auto* overlay : survey.package.In(variant.folder + kOverlayFolder))
            too_large(overlay, kSettingsFileLimit,
                      settings_limit +
                          ": it is merged key by key, and each key rewrites the application's whole settings file");
    }
}

void FindLayout(Survey& survey) {
    const Package& package = survey.package;
    if (!package.HasFile(kOptionsFile))
        survey.Add(kNoOptionsFile, kOptionsFile, 0,
                   "without it every option reads -1: the install deploys nothing of the application, and no board's "
                   "options apply");
    if (!survey.settings.data_only) {
        if (!package.HasFile(kLibrary))
            survey.Add(kNoLibrary, kLibrary, 0, "the setup program loads the library from this folder, and finds none");
        if (!package.HasFile(kInstallerTool))
            survey.Add(kNoInstallerTool, kInstallerTool, 0,
                       "InstallAudio returns -1 without it, after importing the codec settings, and UnInstallAudio "
                       "needs the copy an install left");
        if (!package.HasFile(kBusDriverTool))
            survey.Add(kNoBusDriverTool, kBusDriverTool, 0,
                       "a machine with the bus driver 5.10.1.5012 keeps it: the install starts this tool to update it");
    }
    for (const auto& variant : TableVariants()) {
        if (!package.HasFolder(variant.folder)) {
            survey.Add(kNoVariantFolder, variant.folder, 0,
                       "the codec models of this variant (" + ModelsOf(variant.folder) +
                           ") get no codec settings and no application");
            continue;
        }
        const std::string settings = variant.folder + names::kSettingsFolder;
        if (!package.HasFolder(settings)) {
            survey.Add(kNoCodecSettings, settings, 0,
                       "the codec models of this variant get no codec settings and no mixer names");
            continue;
        }
        for (const char* index : kIndexFiles)
            if (!package.HasFile(settings + "\\" + index))
                survey.Add(kNoCodecSettings, settings + "\\" + index, 0,
                           "the install imports no codec settings from it: the driver's key gets none of them");
    }
}

// The boards whose sections do what `wanted` asks of their options, as "1A2B3C4D ([Install1A2B3C4D])".
template <typename Wanted>
std::optional<std::string> FirstBoardThat(const Survey& survey, Wanted wanted) {
    for (const auto& board : survey.boards)
        if (wanted(board.options)) return "board " + board.subsys_id + " ([" + board.options.section + "])";
    return std::nullopt;
}

// What the layout needs for what the boards' options ask for.
void FindOptionNeeds(Survey& survey) {
    const Package& package = survey.package;
    const auto app = [](const OptionsInEffect& o) { return o.Value(names::kOptionInstallApplication) == 1; };
    if (!survey.settings.data_only && !package.HasFile(kApplet))
        if (const auto board = FirstBoardThat(
                survey, [&](const OptionsInEffect& o) { return app(o) && o.Value(names::kOptionShowApplet) == 1; }))
            survey.Add(
                kNoApplet, kApplet, 0,
                *board +
                    " gets the control-panel applet, and the system folder gets none: its copy fails, as the "
                    "library's line step-failed CopyTree says, and the control panel shows no applet");
    const auto app_board = FirstBoardThat(survey, app);
    if (!app_board) return;
    const auto startup_board = FirstBoardThat(
        survey, [&](const OptionsInEffect& o) { return app(o) && o.Value(names::kOptionStartupValues) == 1; });
    const auto mixer_board = FirstBoardThat(
        survey, [&](const OptionsInEffect& o) { return app(o) && o.Value(names::kOptionMixerNames) == 1; });
    for (const auto& variant : survey.variants) {
        const std::string application = variant.folder + names::kApplicationSource;
        if (!package.HasFolder(application)) {
            survey.Add(kNoApplication, application, 0,
                       *app_board +
                           " gets the application: its folder stays empty, and its shortcuts and start-up values start "
                           "nothing");
        } else if (!survey.settings.data_only) {
            if (!package.HasFile(application + "\\" + names::kApplicationProgram))
                survey.Add(kNoApplicationProgram, application + "\\" + names::kApplicationProgram, 0,
                           *app_board + " gets the application, whose shortcuts and start-up value start this program");
            if (startup_board && !package.HasFile(application + "\\" + names::kJackDetectionProgram))
                survey.Add(kNoApplicationProgram, application + "\\" + names::kJackDetectionProgram, 0,
                           *startup_board + " gets the start-up value that starts this program at every logon");
        }
        const std::string mixer = variant.folder + names::kSettingsFolder + "\\" + names::kMixerNamesFile;
        if (mixer_board && !package.HasFile(mixer))
            survey.Add(kNoMixerNames, mixer, 0,
                       *mixer_board + " gets the mixer names of this file: no mixer line is renamed");
    }
}

// Every run of eight capital hexadecimal digits in `text`: the subsystem IDs it can name.
std::set<std::string> IdsIn(std::string_view text) {
    std::set<std::string> ids;
    for (std::size_t i = 0; i + 8 <= text.size(); ++i)
        if (IsUpperHex(text.substr(i, 8))) ids.insert(std::string(text.substr(i, 8)));
    return ids;
}

std::string NameOf(std::string_view path) { return std::string(path.substr(path.rfind('\\') + 1)); }

// The boards the package names: its options sections, its SID lines and its overlays; and one
// that it names nowhere, for every other board.
struct Boards {
    std::vector<std::string> named;     // by sections and SID lines: the default previews
    std::vector<std::string> overlays;  // by overlays alone
    std::string other;
};

Boards NamedBoards(const Survey& survey) {
    std::set<std::string> named, by_overlay;
    for (const auto& section : survey.sections)
        if (const auto board = BoardOfSection(section); board && IsUpperHex(UpperAscii(*board)))
            named.insert(UpperAscii(*board));
    for (const auto& line : survey.index_lines)
        if (line.board() != "00000000") named.insert(line.board());
    for (const auto* overlay : survey.overlays)
        for (const auto& id : IdsIn(NameOf(overlay->path)))
            if (!named.count(id)) by_overlay.insert(id);
    // a board whose ID and vendor-wide text neither the options file nor any overlay name holds
    const auto* options = survey.package.Find(kOptionsFile);
    const std::string options_text = options && options->loaded ? options->content : "";
    std::string other;
    for (unsigned number = 0;; ++number) {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", number);
        const auto mentions = [&](std::string_view text) {
            return platform::Contains(text, id) || platform::Contains(text, device::VendorWideSection(id));
        };
        if (named.count(id) || by_overlay.count(id) || mentions(options_text) ||
            std::any_of(survey.overlays.begin(), survey.overlays.end(),
                        [&](const PackageFile* f) { return mentions(f->path); }))
            continue;
        other = id;
        break;
    }
    return {{named.begin(), named.end()}, {by_overlay.begin(), by_overlay.end()}, other};
}

void FindUnreachable(Survey& survey) {
    std::set<std::string> sections_read, files_read;
    for (const auto& board : survey.boards) {
        sections_read.insert(board.sections_read.begin(), board.sections_read.end());
        files_read.insert(board.files_read.begin(), board.files_read.end());
    }
    // the boards that the index lines, the sections and the overlays name
    std::set<std::string> line_boards, line_vendors, section_boards, overlay_boards;
    for (const auto& line : survey.index_lines) {
        line_boards.insert(line.board());
        line_vendors.insert(line.vendor);
    }
    for (const auto& section : survey.sections)
        if (const auto board = BoardOfSection(section)) section_boards.insert(*board);
    for (const auto* overlay : survey.overlays)
        for (const auto& id : IdsIn(NameOf(overlay->path))) overlay_boards.insert(id);

    std::vector<std::string> known_boards;
    for (const auto* boards : {&line_boards, &section_boards, &overlay_boards})
        for (const auto& id : *boards)
            if (id != "00000000" && std::find(known_boards.begin(), known_boards.end(), id) == known_boards.end())
                known_boards.push_back(id);
    const std::size_t prefix = std::string_view(names::kOptionsSectionPrefix).size();
    for (const auto& section : survey.sections) {
        const std::string upper = UpperAscii(section);
        if (sections_read.count(upper)) continue;
        const auto at = survey.section_lines.find(upper);
        const auto [line, column] = at == survey.section_lines.end() ? std::pair(0u, 0u) : at->second;
        const std::string id = upper.substr(std::min(prefix, upper.size()));
        if (EqualNoCase(section.substr(0, prefix), names::kOptionsSectionPrefix) && (id.size() == 7 || id.size() == 9) &&
            IsUpperHex(id)) {
            std::string meant;
            for (const auto& board : known_boards)
                if (EditDistance(id, board) == 1) meant = board;
            survey.Add(kSectionIdLength, kOptionsFile, line,
                       "[" + section + "] names a board by " + std::to_string(id.size()) +
                           " digits, where a subsystem ID has 8: no board reads it" +
                           (meant.empty() ? std::string() : "; probably board " + meant + ", [Install" + meant + "]"),
                       column);
            continue;
        }
        survey.Add(kSectionNeverRead, kOptionsFile, line,
                   "no board reads [" + section +
                       "]: a board reads [Install<its subsystem ID>] when the file names its ID in "
                       "capitals anywhere, else [Install<vendor>0000], else [Install]",
                   column);
    }
    const auto in_lines = [&](const std::string& id) {
        return line_boards.count(id) || (id.ends_with("0000") && line_vendors.count(id.substr(0, 4)));
    };
    for (const auto& section : survey.sections) {
        const auto board = BoardOfSection(section);
        if (!board || !IsUpperHex(*board)) continue;
        const std::string& id = *board;
        if (in_lines(id) || overlay_boards.count(id)) continue;
        const auto at = survey.section_lines.find(UpperAscii(section));
        const auto [line, column] = at == survey.section_lines.end() ? std::pair(0u, 0u) : at->second;
        survey.Add(kUnknownBoard, kOptionsFile, line,
                   "[" + section + "] is for board " + id +
                       ", which no SID line of the codec settings and no overlay names: "
                       "a mistyped ID, or a board the package does not otherwise serve",
                   column);
    }

    for (const auto* overlay : survey.overlays) {
        const std::string name = NameOf(overlay->path);
        const auto ids = IdsIn(name);
        for (const auto& id : ids)
            if (!in_lines(id) && !section_boards.count(id)) {
                survey.Add(kUnknownBoard, overlay->path, 0,
                           "is for board " + id +
                               ", which no SID line of the codec settings and no options section names: "
                               "a mistyped ID, or a board the package does not otherwise serve");
                break;
            }
        if (files_read.count(UpperAscii(overlay->path))) continue;
        std::string why;
        if (!EqualNoCase(name.substr(name.size() >= 4 ? name.size() - 4 : 0), ".ini")) {
            why = "the install merges only the *.ini files of this folder";
        } else if (ids.empty()) {
            why =
                "its name holds no subsystem ID in capitals, and an overlay is merged for a board only when its path "
                "holds the board's ID or its vendor's four digits and 0000";
        } else {
            const bool merging =
                std::any_of(survey.boards.begin(), survey.boards.end(), [&](const BoardPreview& board) {
                    return (ids.count(board.subsys_id) || ids.count(device::VendorWideOverlay(board.subsys_id))) &&
                           board.options.Value(names::kOptionMergeOverlays) == 1 &&
                           board.options.Value(names::kOptionInstallApplication) == 1;
                });
            why = merging ? "an overlay listed before it names the same board, and only the first is merged"
                          : std::string("the boards it names read sections in which ") + names::kOptionMergeOverlays +
                                " or " + names::kOptionInstallApplication + " is not 1";
        }
        survey.Add(kOverlayNeverMerged, overlay->path, 0, "no board merges it: " + why);
    }
}

// The line of `option` in `section` of the options file's text, nullptr when none holds it: for
// the events of the profile reader, which tells no line.
const ProfileLine* OptionLine(const std::vector<ProfileLine>& lines, std::string_view where) {
    // where: "[<section>] <option>"
    const auto close = where.find("] ");
    if (!where.starts_with('[') || close == std::string_view::npos) return nullptr;
    const std::string_view section = where.substr(1, close - 1), option = where.substr(close + 2);
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const ProfileLine& line) {
        return line.kind == ProfileLine::Kind::Key && EqualNoCase(line.section, section) && EqualNoCase(line.name, option);
    });
    return found == lines.end() ? nullptr : &*found;
}

// Whether an option's text is a number the library reads as it stands followed by a comment that
// it passes over: "1 ;on" reads 1, as was meant.
bool IsNumberThenComment(std::string_view value) {
    std::size_t at = 0;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) ++at;
    const std::size_t digits = at;
    while (at < value.size() && value[at] >= '0' && value[at] <= '9') ++at;
    if (at == digits) return false;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    return at < value.size() && value[at] == ';';
}

// The events of the library that the package's files cause: those about its text, with the
// file below the package root. One finding for each place, whichever board met it first; none
// where the check's own finding says it already.
void FindLibraryEvents(Survey& survey) {
    const std::string root = UpperAscii(kPackageRoot) + "\\";
    const auto* options = survey.package.Find(kOptionsFile);
    const auto option_lines =
        options && options->loaded ? ProfileLines(winsim::ProfileText(options->content)) : std::vector<ProfileLine>();
    // the check's own findings by place: the library's line at the same place becomes a note of it
    std::map<std::pair<std::string, unsigned>, std::size_t> own;
    for (std::size_t i = 0; i < survey.findings.size(); ++i)
        own.emplace(std::pair(UpperAscii(survey.findings[i].file), survey.findings[i].line), i);
    std::set<std::tuple<std::string, std::string, unsigned>> seen;
    for (const auto& board : survey.boards)
        for (const CallPreview* call : {&board.install, board.uninstall ? &*board.uninstall : nullptr}) {
            if (!call) continue;
            for (const auto& event : call->events) {
                if (event.file.empty() || !UpperAscii(event.file).starts_with(root) || !IsFindingCode(event.code))
                    continue;
                const std::string file = event.file.substr(root.size());
                unsigned line = event.line, column = 0;
                std::optional<Severity> severity;
                if (event.code == platform::kOptionNotANumber)
                    if (const ProfileLine* option = OptionLine(option_lines, event.subject)) {
                        line = option->line;
                        column = option->value_column;
                        if (IsNumberThenComment(option->value)) severity = Severity::Note;
                    }
                if (!seen.insert({event.code, UpperAscii(file), line}).second) continue;
                const std::string reason =
                    event.reason + (event.error ? " (error " + std::to_string(event.error) + ")" : "");
                if (const auto place = own.find({UpperAscii(file), line}); place != own.end()) {
                    auto& notes = survey.findings[place->second].notes;
                    if (std::find(notes.begin(), notes.end(), reason) == notes.end()) notes.push_back(reason);
                    continue;
                }
                survey.findings.push_back({event.code, file, line, reason, column, severity, {}});
            }
        }
}

// The survey without the previews: every board's reads of the options and the codec settings on
// one machine, and an install for one board of each kind, since boards of one codec row that read
// the same options section and whose IDs the same overlays name install alike in all the rest.
void SurveyByKind(Survey& survey, PreviewSettings surveyed, const std::array<const std::vector<std::string>*, 2>& lists,
                  const std::vector<std::size_t>& rows) {
    std::vector<BoardPreview> read;
    {
        winsim::Machine m;
        StandIns stand_ins;
        PlacePackage(m, survey.package, surveyed, stand_ins);
        for (const auto* list : lists)
            for (const auto& board : *list)
                for (std::size_t row : rows) read.push_back(ReadBoard(m, HardwareIdOf(board, row)));
    }
    surveyed.with_uninstall = false;
    std::set<std::string> kinds;
    for (auto& board : read) {
        std::string kind = std::to_string(board.codec_row) + "|" + UpperAscii(board.options.section);
        const std::string vendor_wide = device::VendorWideOverlay(board.subsys_id);
        for (const auto* overlay : survey.overlays)
            if (!board.subsys_id.empty() &&
                (platform::Contains(overlay->path, board.subsys_id) || platform::Contains(overlay->path, vendor_wide)))
                kind += "|" + overlay->path;
        const bool first = kinds.insert(kind).second;
        const std::string id = board.hardware_id;
        survey.boards.push_back(std::move(board));
        if (first) survey.boards.push_back(PreviewBoard(survey.package, surveyed, id));
    }
}

}  // namespace

CheckResult CheckPackage(const Package& package, const CheckSettings& settings) {
    Survey survey{package, settings, {settings.data_only, {}, true}, {}, {}, {}, {}, {}, {}, {}};
    for (const auto& variant : TableVariants())
        if (package.HasFolder(variant.folder)) {
            survey.variants.push_back(variant);
            for (const auto* file : package.In(variant.folder + kOverlayFolder))
                if (!file->folder) survey.overlays.push_back(file);
        }
    FindTooLarge(survey);
    {
        StandIns stand_ins;
        ReadPackageText(survey, stand_ins);
    }
    FindLayout(survey);

    // Every board the package names is installed, on one codec model of each variant it has (the
    // current models' first when it has none), to see what it reads. The survey installs as far as a
    // package with all its programs gets: a package without its installer tool ends before the
    // application's deployment, and would hide what its options and overlays do.
    const Boards boards = NamedBoards(survey);
    std::vector<std::size_t> rows;
    for (const auto& variant : survey.variants) rows.push_back(variant.row);
    if (rows.empty()) rows.push_back(1);
    std::vector<std::string> defaults = boards.named;
    defaults.push_back(boards.other);
    PreviewSettings surveyed = survey.preview;
    surveyed.data_only = true;
    // the default previews are the boards that the sections and SID lines name, and the other
    // board; where the survey installed as the package stands, its runs are the previews
    const bool default_previews = settings.preview && settings.hardware_ids.empty();
    const auto programs = BuildPrograms(package);
    const bool as_it_stands =
        settings.data_only ||
        std::all_of(programs.begin(), programs.end(), [&](const std::string& p) { return package.HasFile(p); });
    CheckResult result;
    for (const auto& board : defaults)
        for (std::size_t row : rows) result.default_devices.push_back(HardwareIdOf(board, row));
    const std::array<const std::vector<std::string>*, 2> lists = {&defaults, &boards.overlays};
    if (default_previews && as_it_stands) {
        for (const auto* list : lists)
            for (const auto& board : *list)
                for (std::size_t row : rows) {
                    const std::string id = HardwareIdOf(board, row);
                    surveyed.with_uninstall = list == &defaults;
                    survey.boards.push_back(PreviewBoard(package, surveyed, id));
                    if (list == &defaults) result.previews.push_back(survey.boards.back());
                }
    } else {
        SurveyByKind(survey, surveyed, lists, rows);
        if (default_previews)
            for (const auto& board : defaults)
                for (std::size_t row : rows) result.previews.push_back(PreviewBoard(package, survey.preview, HardwareIdOf(board, row)));
    }
    if (settings.preview)
        for (const auto& id : settings.hardware_ids)
            result.previews.push_back(PreviewBoard(package, survey.preview, id));

    FindOptionNeeds(survey);
    FindUnreachable(survey);
    if (const auto* options = package.Find(kOptionsFile); options && !options->folder && options->loaded) {
        std::set<std::string> sections_read;
        for (const auto& board : survey.boards) sections_read.insert(board.sections_read.begin(), board.sections_read.end());
        FindOptionMistakes(*options, sections_read, {boards.other}, survey.findings);
    }
    FindLibraryEvents(survey);
    result.findings = std::move(survey.findings);
    result.findings.insert(result.findings.end(), package.findings.begin(), package.findings.end());
    std::sort(result.findings.begin(), result.findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.file, a.line, a.column, a.code, a.reason) < std::tie(b.file, b.line, b.column, b.code, b.reason);
    });
    result.findings.erase(std::unique(result.findings.begin(), result.findings.end()), result.findings.end());
    return result;
}

}  // namespace check
