// The text of hardware IDs: the subsystem part, and the vendor-wide form of a subsystem ID. (Their
// letters are compared as platform/letter_case.h compares them.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace device {

// The text after the first "SUBSYS_" of `id` (letter case as it stands: the install holds the
// ID upper-cased), to the end of `id`; nullopt when there is none.
std::optional<std::string_view> TextAfterSubsys(std::string_view id);

// The text of `id` before its first "&SUBSYS_", letter case aside; nullopt when there is none.
std::optional<std::string_view> TextBeforeSubsys(std::string_view id);

// The options file's vendor-wide text: the first four characters of the subsystem ID and "0000".
std::string VendorWideSection(std::string_view subsys_id);

// The settings overlays' vendor-wide text: the subsystem ID with its fifth to eighth characters,
// where it has them, made "0". For the eight digits of a standard hardware ID it is the options
// file's text; for a shorter or longer ID the two differ, as each reader has always had it.
std::string VendorWideOverlay(std::string_view subsys_id);

}  // namespace device
