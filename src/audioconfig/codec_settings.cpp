/*
 * Imports registry values for one board from text files. ImportCodecIni takes the subsystem out of
 * the hardware ID and walks the index file; for a line that matches, ReadValueFile gathers the
 * named file's values into a shared ValueList, and only after that file was read to its end are
 * the key opened and the values written. Files are applied in index order, so a later one
 * overwrites equal names of an earlier one. Trouble with a single line is passed over, while an
 * overfull value file or a key that does not open ends the import and leaves what earlier files
 * wrote.
 */
#include "audioconfig/codec_settings.h"

#include "audioconfig/tokens.h"
#include "device/hardware_id.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"
#include "platform/text_shape.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace audioconfig {

namespace {

constexpr std::size_t kMaxValues = 255;
constexpr std::size_t kMaxNameLength = 63;
constexpr std::string_view kStep = "ImportCodecIni";

// One parsed value line. The name is copied in, not kept as a view, so an entry does not depend on
// the piece of text it came from.
struct ValueLine {
    char name[kMaxNameLength + 1];
    DWORD type;
    DWORD data;
};

struct ValueList {
    std::array<ValueLine, kMaxValues> lines;
    std::size_t count = 0;
};

// Missing costs the import one index line, TooManyLines ends it.
enum class ValueFile { Read, Missing, TooManyLines };

struct Subsystem {
    DWORD vendor;
    DWORD device;
};

// The subsystem of a hardware ID: the hexadecimal text after "SUBSYS_" up to the next "&".
std::optional<Subsystem> SubsystemOf(std::string_view hardware_id) {
    const auto after = device::TextAfterSubsys(hardware_id);
    if (!after) return std::nullopt;
    // Without an "&" find gives npos and substr takes the whole rest. For
    // "SUBSYS_1A2B3C4D&REV_1000" the id is 0x1A2B3C4D, so the vendor is 0x1A2B and the device
    // 0x3C4D.
    const DWORD id = ReadHex(after->substr(0, after->find('&')));
    return Subsystem{id >> 16, id & 0xFFFF};
}

// Zero is a wildcard on the line's side only: a board whose own id is 0 matches just the lines
// that say 0.
bool Matches(DWORD line_id, DWORD device_id) { return line_id == 0 || line_id == device_id; }

// Collects the value lines of one value file, in file order, before anything is written.
ValueFile ReadValueFile(const std::string& path, ValueList& list) {
    platform::TextPieces file(path.c_str(), kCodecPieceCapacity);
    if (!file.opened()) return ValueFile::Missing;
    platform::TextShapeWatch shape(path, kCodecPieceCapacity - 1, {kValueMark, {}});
    while (auto piece = file.next()) {
        shape.Look(file, *piece);
        const std::string_view line = platform::LineText(*piece);
        if (!IsValueLine(line)) continue;
        // The word before the name counts too: "RegKey$Gain=4 1F" splits into four, with the name
        // in tokens[1], type 4 in tokens[2] and data 0x1F in tokens[3].
        const auto tokens = SplitTokens(line, kCodecDelimiters);
        // short lines, and names too long to write as they stand, are passed over
        if (tokens.size() < 4) {
            platform::ReportText(platform::kValueLineShort, path, file.line(),
                                 "a value line of fewer than four words (RegKey$<name>=<type> <data>): passed over");
            continue;
        }
        // 63 characters still fit, with the closing zero in the last byte of the 64.
        if (tokens[1].size() > kMaxNameLength) {
            platform::ReportText(platform::kValueNameTooLong, path, file.line(),
                                 "a value name of more than 63 characters: the value line is passed over");
            continue;
        }
        // Checked before the entry is taken, so a file of exactly 255 value lines passes and the
        // index below stays within the array.
        if (list.count == kMaxValues) {
            platform::ReportText(platform::kValueFileTooLong, path, file.line(),
                                 "the 256th value line: the import stops, nothing of this file is written, and "
                                 "the index file's later lines are not read");
            return ValueFile::TooManyLines;
        }
        ValueLine& value = list.lines[list.count++];
        std::memcpy(value.name, tokens[1].data(), tokens[1].size());
        // The list is reused from file to file, so without this zero a short name would run on
        // into the rest of an older, longer one.
        value.name[tokens[1].size()] = '\0';
        value.type = ReadHex(tokens[2]);
        value.data = ReadHex(tokens[3]);
        // Only a report: the entry stays in the list, counts towards the 255, and WriteValue later
        // skips it.
        if (value.type != REG_DWORD && value.type != REG_BINARY)
            platform::ReportText(platform::kValueTypeUnknown, path, file.line(),
                                 "a type other than 4 (REG_DWORD) and 3 (REG_BINARY): nothing is written for it");
    }
    return ValueFile::Read;
}

void WriteValue(HKEY key, const ValueLine& value) {
    // Stays at success for a type that neither branch handles, so such an entry is not reported
    // here as a failed write.
    LONG error = ERROR_SUCCESS;
    if (value.type == REG_DWORD) {
        error = RegSetValueExA(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.data),
                               sizeof value.data);
    } else if (value.type == REG_BINARY) {
        // Lowest byte first, whatever the type's layout in memory: data 0x11223344 is stored as 44
        // 33 22 11.
        const BYTE bytes[4] = {static_cast<BYTE>(value.data), static_cast<BYTE>(value.data >> 8),
                               static_cast<BYTE>(value.data >> 16), static_cast<BYTE>(value.data >> 24)};
        error = RegSetValueExA(key, value.name, 0, REG_BINARY, bytes, sizeof bytes);
    }
    // A failed write is reported and the next value is still tried; the import's result does not
    // change.
    if (error != ERROR_SUCCESS)
        platform::ReportStep(platform::kStepFailed, kStep, value.name, "the value was not written",
                             static_cast<DWORD>(error));
}

}  // namespace

std::optional<SidLine> ReadSidLine(std::string_view line) {
    const auto tokens = SplitTokens(line, kCodecDelimiters);
    if (tokens.size() < 4) return std::nullopt;
    // The mask is applied before any comparison, so a word such as 10000 becomes 0 and matches
    // every board.
    SidLine sid{ReadHex(tokens[1]) & 0xFFFF, ReadHex(tokens[3]) & 0xFFFF, std::nullopt};
    // A view into the caller's line, to be used before that line's text goes away. A line of four
    // or five words is still a valid one, just without a file.
    if (tokens.size() >= 6) sid.value_file = tokens[5];
    return sid;
}

bool IsValueLine(std::string_view line) {
    // The test for an empty line guards line[0]. A "#" after a leading space does not make a
    // comment, since only the very first character is looked at.
    return !line.empty() && line[0] != '#' && platform::Contains(line, kValueMark);
}

LONG ImportCodecIni(LPCSTR hardware_id, LPCSTR folder, LPCSTR ini_name, LPCSTR key_path) {
    const auto subsystem = SubsystemOf(hardware_id);
    if (!subsystem) return 0;

    const auto index_path = platform::JoinPath({folder, "\\", ini_name});
    if (!index_path) {
        platform::ReportStep(platform::kStepFailed, kStep, ini_name,
                             "the index file's path would be longer than 259 characters");
        return -1;
    }
    platform::TextPieces index(index_path->c_str(), kCodecPieceCapacity);
    if (!index.opened()) {
        platform::ReportStep(platform::kStepFailed, kStep, *index_path,
                             "the index file does not open: nothing of it is imported", GetLastError());
        return -1;
    }
    platform::TextShapeWatch shape(*index_path, kCodecPieceCapacity - 1, {kIndexMark, {}});

    ValueList list;  // reused for every line, so the 255 entries live once
    while (auto piece = index.next()) {
        shape.Look(index, *piece);
        const std::string_view line = platform::LineText(*piece);
        if (!platform::Contains(line, kIndexMark)) continue;
        const auto sid = ReadSidLine(line);
        if (!sid) {
            platform::ReportText(platform::kSidLineShort, *index_path, index.line(),
                                 "an SID line of fewer than four words: passed over for every board");
            continue;
        }
        // Both halves must match, so a line with vendor 1A2B and device 0 applies to every device
        // of that vendor.
        if (!Matches(sid->vendor, subsystem->vendor) || !Matches(sid->device, subsystem->device)) continue;
        if (!sid->value_file) {
            platform::ReportText(platform::kSidLineNoFile, *index_path, index.line(),
                                 "applies to the board but names no value file (fewer than six words): passed over");
            continue;
        }
        const std::string_view value_name = *sid->value_file;

        const auto value_path = platform::JoinPath({folder, "\\", value_name});
        if (!value_path) {  // no such file can be opened
            platform::ReportText(platform::kValueFileMissing, *index_path, index.line(),
                                 "the value file's path would be longer than 259 characters: the line is passed over");
            continue;
        }
        // Resetting the count is all the clearing there is; entries beyond it are leftovers of
        // earlier files and must not be read.
        list.count = 0;
        const ValueFile read = ReadValueFile(*value_path, list);
        if (read == ValueFile::Missing) {
            const std::string reason =
                "the value file " + std::string(value_name) + " does not open: the line is passed over";
            platform::ReportText(platform::kValueFileMissing, *index_path, index.line(), reason, GetLastError());
            continue;
        }
        // Leaves before the key is touched, which is what keeps a file from being written in part.
        if (read == ValueFile::TooManyLines) return 0;

        // Opened anew for each matching line and closed at the end of its turn. The key is created
        // even when the file held no value lines.
        platform::UniqueHkey key;
        if (const LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
            error != ERROR_SUCCESS) {
            platform::ReportStep(platform::kStepFailed, kStep, key_path,
                                 "the key is neither opened nor created: the import stops", static_cast<DWORD>(error));
            return 0;
        }
        for (std::size_t i = 0; i < list.count; ++i) WriteValue(key.get(), list.lines[i]);
    }
    return 1;
}

}  // namespace audioconfig
