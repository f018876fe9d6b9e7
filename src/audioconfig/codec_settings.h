// The codec driver's per-board settings, imported from the package's text files.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace audioconfig {

// The codec settings files are read in pieces of at most 119 characters: a longer line is cut,
// and its rest read as a line of its own.
inline constexpr std::size_t kCodecPieceCapacity = 120;

// What an index file's SID lines and a value file's value lines hold, wherever in the line.
inline constexpr std::string_view kIndexMark = "SID=";
inline constexpr std::string_view kValueMark = "RegKey$";

// An SID line's words as the import takes them: the low 16 bits of the second and the fourth, the
// subsystem's vendor and device (0 for every one), and the sixth, the value file.
struct SidLine {
    DWORD vendor;
    DWORD device;
    std::optional<std::string_view> value_file;
};

// The words of `line`, a line that holds kIndexMark; nullopt for one of fewer than four words,
// which applies to no board.
std::optional<SidLine> ReadSidLine(std::string_view line);

// Whether `line` of a value file is a value line: it holds kValueMark, and its very first
// character is not "#".
bool IsValueLine(std::string_view line);

// Writes the values of the value files that the index file `folder`\`ini_name`
// names for the subsystem of `hardware_id` into HKLM\`key_path`. 1 when the index
// file was read to its end, 0 when the import stopped early (no "SUBSYS_", the
// key did not open, a value file of 256 or more value lines), -1 when the index
// file did not open.
LONG ImportCodecIni(LPCSTR hardware_id, LPCSTR folder, LPCSTR ini_name, LPCSTR key_path);

}  // namespace audioconfig
