// Text as the check meets it: names in UTF-8 (the host's and winsim's), and JSON strings for a
// build pipeline. (The library's own texts are in the ANSI code page: winsim::AnsiToUtf8.)
#pragma once

#include "platform/letter_case.h"

#include <string>
#include <string_view>

namespace check {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// `text` as the text report shows it, for a terminal or a CI log: tab, carriage return and line
// feed as \t, \r, \n, every other control character (C0, DEL and C1) and every byte that is not
// UTF-8 as \xNN or \uNNNN, so that no name or text of a package can start a line or a terminal
// sequence of its own. Backslashes stay as they are: they separate the package's paths.
std::string Printable(std::string_view text);

// The letters a to z as A to Z, every other byte as it is: as winsim and the library compare names.
std::string UpperAscii(std::string_view text);
using platform::EqualNoCase;

// `utf8` as a quoted JSON string; a text that is not UTF-8 has each byte taken as the character
// of that number.
std::string JsonString(std::string_view utf8);

}  // namespace check
