// The setup options file "qevudio.ini" at the package root: which section applies
// to the board, and the integer options read from it.
#pragma once

#include "platform/win32.h"

#include <optional>
#include <string_view>

namespace panelapp {

// The section choice of the last ChooseOptionsSection: -1 no file, 0 "Install",
// 1 the vendor-wide section, 2 or 3 the board's own section.
extern LONG OptionsSection;

// Scans the options file for the vendor-wide text (flag 1) and `subsys_id` (flag 2);
// returns the sum, or -1 when the file is missing or unreadable, and stores it in OptionsSection.
LONG ChooseOptionsSection(LPCSTR subsys_id);

// The option's value in the section that OptionsSection picks, 0 when it is
// missing or no number; -1 when the options file is missing.
LONG ReadSetupOption(LPCSTR option, LPCSTR subsys_id);

// The name of the section that `line` heads, as the profile reader finds sections: "[" after
// blanks, the name up to the first "]" without the blanks around it; nullopt when `line` heads
// none. The package check takes the options file's headers by the same rule.
std::optional<std::string_view> SectionHeaderName(std::string_view line);

// Whether an option's text reads as the number it stands for: empty (a missing option reads 0), or
// blanks, a sign, digits and blanks. ReadSetupOption reports the text of any other.
bool IsDecimal(std::string_view text);

// A decimal option value: optional blanks, optional sign, digits up to the first
// other character; 0 without digits, held at the limits of a 32-bit signed number.
LONG ReadDecimal(std::string_view text);

}  // namespace panelapp
