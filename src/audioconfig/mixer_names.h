// Per-board display names for the standard mixer lines of Windows.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace audioconfig {

// The mixer names file is read in pieces of at most 79 characters.
inline constexpr std::size_t kMixerPieceCapacity = 80;

// What a line of the mixer names file asks for.
struct MixerMapping {
    std::string_view old_name;
    std::optional<std::string_view> new_name;  // none when the line holds one name only
};

// The mapping of a line that holds "-->" and no ";", nullopt for any other line.
std::optional<MixerMapping> ParseMixerLine(std::string_view line);

// Renames, in every control set, each media category whose "Name" equals an old
// name of `folder`\MixNamMd.ini: 1 the file was worked through, -1 the file is
// missing or a key or category name did not read.
LONG ApplyMixerNames(LPCSTR folder);

}  // namespace audioconfig
