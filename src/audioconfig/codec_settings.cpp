#include "audioconfig/codec_settings.h"

#include "audioconfig/tokens.h"
#include "device/hardware_id.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text_pieces.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace audioconfig {

namespace {

constexpr std::size_t kPieceCapacity = 120;  // pieces of at most 119 characters
constexpr std::size_t kMaxValues = 255;
constexpr std::size_t kMaxNameLength = 63;

struct ValueLine {
    char name[kMaxNameLength + 1];
    DWORD type;
    DWORD data;
};

struct ValueList {
    std::array<ValueLine, kMaxValues> lines;
    std::size_t count = 0;
};

enum class ValueFile { Read, Missing, TooManyLines };

struct Subsystem {
    DWORD vendor;
    DWORD device;
};

// The subsystem of a hardware ID: the hexadecimal text after "SUBSYS_" up to the next "&".
std::optional<Subsystem> SubsystemOf(std::string_view hardware_id) {
    const auto after = device::TextAfterSubsys(hardware_id);
    if (!after) return std::nullopt;
    const DWORD id = ReadHex(after->substr(0, after->find('&')));
    return Subsystem{id >> 16, id & 0xFFFF};
}

bool Matches(DWORD line_id, DWORD device_id) { return line_id == 0 || line_id == device_id; }

// Collects the value lines of one value file, in file order, before anything is written.
ValueFile ReadValueFile(const std::string& path, ValueList& list) {
    platform::TextPieces file(path.c_str(), kPieceCapacity);
    if (!file.opened()) return ValueFile::Missing;
    while (auto piece = file.next()) {
        const std::string_view line = platform::LineText(*piece);
        if (line.empty() || line[0] == '#' || !platform::Contains(line, "RegKey$")) continue;
        const auto tokens = SplitTokens(line, kCodecDelimiters);
        // short lines, and names too long to write as they stand, are passed over
        if (tokens.size() < 4 || tokens[1].size() > kMaxNameLength) continue;
        if (list.count == kMaxValues) return ValueFile::TooManyLines;
        ValueLine& value = list.lines[list.count++];
        std::memcpy(value.name, tokens[1].data(), tokens[1].size());
        value.name[tokens[1].size()] = '\0';
        value.type = ReadHex(tokens[2]);
        value.data = ReadHex(tokens[3]);
    }
    return ValueFile::Read;
}

void WriteValue(HKEY key, const ValueLine& value) {
    if (value.type == REG_DWORD) {
        RegSetValueExA(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.data), sizeof value.data);
    } else if (value.type == REG_BINARY) {
        const BYTE bytes[4] = {static_cast<BYTE>(value.data), static_cast<BYTE>(value.data >> 8),
                               static_cast<BYTE>(value.data >> 16), static_cast<BYTE>(value.data >> 24)};
        RegSetValueExA(key, value.name, 0, REG_BINARY, bytes, sizeof bytes);
    }
}

}  // namespace

LONG ImportCodecIni(LPCSTR hardware_id, LPCSTR folder, LPCSTR ini_name, LPCSTR key_path) {
    const auto subsystem = SubsystemOf(hardware_id);
    if (!subsystem) return 0;

    const auto index_path = platform::JoinPath({folder, "\\", ini_name});
    if (!index_path) return -1;
    platform::TextPieces index(index_path->c_str(), kPieceCapacity);
    if (!index.opened()) return -1;

    ValueList list;  // reused for every line, so the 255 entries live once
    while (auto piece = index.next()) {
        const std::string_view line = platform::LineText(*piece);
        if (!platform::Contains(line, "SID=")) continue;
        const auto tokens = SplitTokens(line, kCodecDelimiters);
        if (tokens.size() < 4) continue;
        const DWORD vendor = ReadHex(tokens[1]) & 0xFFFF;
        const DWORD device = ReadHex(tokens[3]) & 0xFFFF;
        if (!Matches(vendor, subsystem->vendor) || !Matches(device, subsystem->device)) continue;
        if (tokens.size() < 6) continue;

        const auto value_path = platform::JoinPath({folder, "\\", tokens[5]});
        if (!value_path) continue;  // no such file can be opened
        list.count = 0;
        const ValueFile read = ReadValueFile(*value_path, list);
        if (read == ValueFile::Missing) continue;
        if (read == ValueFile::TooManyLines) return 0;

        platform::UniqueHkey key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr) != ERROR_SUCCESS)
            return 0;
        for (std::size_t i = 0; i < list.count; ++i) WriteValue(key.get(), list.lines[i]);
    }
    return 1;
}

}  // namespace audioconfig
