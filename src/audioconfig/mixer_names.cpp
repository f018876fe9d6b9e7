/*
 * Renames Windows mixer lines by rewriting the "Name" value of media categories in the registry.
 * ApplyMixerNames reads the names file piece by piece, ParseMixerLine turns a piece into an old
 * and a new name, and ApplyMapping walks the control sets and their categories, handing each
 * category to RenameCategory. Every mapping makes a walk of its own, so a later line sees what
 * earlier ones wrote: after "A-->B" and then "B-->C", a category named A ends up as C. A false
 * from any level ends the work with -1, and renames already made stay.
 */
#include "audioconfig/mixer_names.h"

#include "audioconfig/tokens.h"
#include "names.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"
#include "platform/text_shape.h"

#include <cstring>
#include <string>

namespace audioconfig {

namespace {

constexpr DWORD kCategoryNameSize = 80;
constexpr std::string_view kStep = "ApplyMixerNames";
constexpr std::string_view kArrow = "-->";

// A key of the walk that did not open or read: the rest of the file is not worked through.
bool StopsTheWalk(std::string_view key, std::string_view reason, LONG error) {
    // The result is a constant false, so that a caller can report and give up in one return
    // statement. Callers pass error 0 where they have no system code to give.
    platform::ReportStep(platform::kStepFailed, kStep, key, reason, static_cast<DWORD>(error));
    return false;
}

// The number of subkeys of an open key.
std::optional<DWORD> SubkeyCount(HKEY key) {
    DWORD count = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return count;
}

// The subkey name at `index`, nullopt when it does not read.
std::optional<std::string> SubkeyName(HKEY key, DWORD index) {
    // Zeroed and one byte longer than the size passed below, so the text ends with a zero in any
    // case.
    char name[MAX_PATH + 1] = {};
    if (RegEnumKeyA(key, index, name, MAX_PATH) != ERROR_SUCCESS) return std::nullopt;
    return std::string(name);
}

// One category: false when its key or its "Name" does not read.
bool RenameCategory(const std::string& path, const MixerMapping& mapping) {
    platform::UniqueHkey category;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, category.put());
        error != ERROR_SUCCESS)
        return StopsTheWalk(path, "the category's key did not open: no later line is worked through", error);
    char name[kCategoryNameSize] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes stored, which bounds
    // the text taken below.
    DWORD size = kCategoryNameSize;
    // Data of more than 80 bytes makes the read fail instead of being cut, and that failure stops
    // the whole walk, not just this category.
    if (const LONG error = RegQueryValueExA(category.get(), names::kCategoryNameValue, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(name), &size);
        error != ERROR_SUCCESS)
        return StopsTheWalk(
            path, "the category has no \"Name\" of fewer than 80 characters: no later line is worked through", error);
    // stored data need not end with a zero: the text is what the read gave, up to its first zero
    const std::string_view current = platform::LineText(std::string_view(name, size));
    // The whole name must be equal, upper and lower case included. A mapping without a new name
    // gets this far too, so an unreadable category stops the walk even for a line that renames
    // nothing.
    if (mapping.new_name && current == mapping.old_name) {
        // The view need not end with a zero, so a string is made of it; the size written counts
        // that zero, 5 bytes for "Line".
        const std::string new_name(*mapping.new_name);
        RegSetValueExA(category.get(), names::kCategoryNameValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(new_name.c_str()),
                       static_cast<DWORD>(new_name.size() + 1));
    }
    return true;
}

// One mapping line over every category of every control set; false at the first failure.
bool ApplyMapping(const MixerMapping& mapping) {
    platform::UniqueHkey system;
    if (const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, names::kSystemKey, 0, KEY_ALL_ACCESS, system.put());
        error != ERROR_SUCCESS)
        return StopsTheWalk(names::kSystemKey, "the key did not open: no mixer line is renamed", error);
    // Counted once before the loop. The walk changes values and adds or removes no subkeys, so its
    // own work does not shift the indexes.
    const auto control_sets = SubkeyCount(system.get());
    if (!control_sets)
        return StopsTheWalk(names::kSystemKey, "its subkeys could not be counted: no mixer line is renamed", 0);
    for (DWORD i = 0; i < *control_sets; ++i) {
        const auto control_set = SubkeyName(system.get(), i);
        // Other subkeys of the system key are passed over, and so is one whose name does not read;
        // neither counts as a failure.
        if (!control_set || !platform::Contains(*control_set, names::kControlSetMark)) continue;
        // No separator is put before the last part, so that constant has to bring its own leading
        // backslash.
        const auto categories_path = platform::JoinPath({names::kSystemKey, "\\", *control_set, names::kMediaCategories});
        if (!categories_path)
            return StopsTheWalk(*control_set, "the categories' path would be longer than 259 characters", 0);
        // Each control set that carries the mark must have this key: one without it ends the walk,
        // and the control sets after it are not visited.
        platform::UniqueHkey categories;
        if (const LONG error =
                RegOpenKeyExA(HKEY_LOCAL_MACHINE, categories_path->c_str(), 0, KEY_ALL_ACCESS, categories.put());
            error != ERROR_SUCCESS)
            return StopsTheWalk(*categories_path, "the categories' key did not open: no later line is worked through",
                                error);
        const auto category_count = SubkeyCount(categories.get());
        if (!category_count)
            return StopsTheWalk(*categories_path, "its subkeys could not be counted: no later line is worked through",
                                0);
        for (DWORD j = 0; j < *category_count; ++j) {
            const auto category = SubkeyName(categories.get(), j);
            // A name that does not read is skipped, unlike a category that is found but does not
            // open, which ends the walk.
            if (!category) continue;
            const auto category_path = platform::JoinPath({*categories_path, "\\", *category});
            if (!category_path)
                return StopsTheWalk(*category, "the category's path would be longer than 259 characters", 0);
            // Passed on without a further report, as RenameCategory has already made one.
            if (!RenameCategory(*category_path, mapping)) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<MixerMapping> ParseMixerLine(std::string_view line) {
    // A ";" anywhere rules the line out, even behind a complete mapping.
    if (platform::Contains(line, ";") || !platform::Contains(line, kArrow)) return std::nullopt;
    const auto tokens = SplitTokens(line, kArrowDelimiters);
    MixerMapping mapping;
    // a last line of arrows alone holds no name at all: like a line of one name, it renames nothing
    if (tokens.empty()) return mapping;
    // Both names are views into `line`, so the mapping is good only as long as that text is.
    mapping.old_name = tokens[0];
    if (tokens.size() >= 2) {
        std::string_view new_name = tokens[1];
        // The last word of a line can still carry the line's end: "Old-->New" with its newline
        // gives "New". Words after the second are ignored.
        if (!new_name.empty() && new_name.back() == '\n') new_name.remove_suffix(1);
        mapping.new_name = new_name;
    }
    return mapping;
}

LONG ApplyMixerNames(LPCSTR folder) {
    const auto path = platform::JoinPath({folder, "\\", names::kMixerNamesFile});
    if (!path) return -1;
    WIN32_FIND_DATAA data{};
    // Looking for the file first lets a missing one be reported apart from one that exists but
    // does not open; both give -1.
    const platform::UniqueFind find(FindFirstFileA(path->c_str(), &data));
    if (!find) {
        platform::ReportText(platform::kMixerNamesMissing, *path, 0, "not found: no mixer line is renamed",
                             GetLastError());
        return -1;
    }
    platform::TextPieces file(path->c_str(), kMixerPieceCapacity);
    if (!file.opened()) {
        platform::ReportStep(platform::kStepFailed, kStep, *path, "the file does not open: no mixer line is renamed",
                             GetLastError());
        return -1;
    }
    platform::TextShapeWatch shape(*path, kMixerPieceCapacity - 1, {kArrow, {}});
    while (auto piece = file.next()) {
        shape.Look(file, *piece);
        const std::string_view line = platform::LineText(*piece);
        const auto mapping = ParseMixerLine(line);
        // With an arrow in the line, a ";" is the only thing that can have made ParseMixerLine
        // refuse it.
        if (!mapping && platform::Contains(line, kArrow))
            platform::ReportText(platform::kMixerLineComment, *path, file.line(),
                                 "holds \";\", so it counts as a comment: its mapping is passed over");
        if (mapping && !mapping->new_name)
            platform::ReportText(platform::kMixerLineOneName, *path, file.line(),
                                 "a mapping of one name: it renames nothing");
        // Applied before the next piece is read, because the mapping's names point into the
        // current one.
        if (mapping && !ApplyMapping(*mapping)) return -1;
    }
    // Also the result when no category had a name to replace.
    return 1;
}

}  // namespace audioconfig
