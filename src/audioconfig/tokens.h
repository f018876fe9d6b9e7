// Splitting the package's hand-written text lines into tokens and numbers.
#pragma once

#include "platform/win32.h"

#include <string_view>
#include <vector>

namespace audioconfig {

// The delimiters of the codec settings files.
constexpr std::string_view kCodecDelimiters = " $=\n;\t";
// The delimiters of a mixer mapping line.
constexpr std::string_view kArrowDelimiters = "->";

// The maximal runs of characters that are not delimiters, in order; no empty tokens.
std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view delimiters);

// An unsigned hexadecimal number: optional sign, optional "0x", digits up to the
// first other character. No digits give 0, more than 32 bits give 0xFFFFFFFF,
// a minus sign the negation modulo 2^32.
DWORD ReadHex(std::string_view token);

}  // namespace audioconfig
