#include "device/hardware_id.h"

#include "platform/letter_case.h"

#include <algorithm>

namespace device {

namespace {
constexpr std::string_view kSubsysMarker = "SUBSYS_";
constexpr std::string_view kSubsysPart = "&SUBSYS_";
constexpr std::size_t kVendorDigits = 4;
constexpr std::size_t kSubsysDigits = 8;
}  // namespace

std::optional<std::string_view> TextAfterSubsys(std::string_view id) {
    const std::size_t marker = id.find(kSubsysMarker);
    if (marker == std::string_view::npos) return std::nullopt;
    return id.substr(marker + kSubsysMarker.size());
}

std::optional<std::string_view> TextBeforeSubsys(std::string_view id) {
    const auto part = std::search(id.begin(), id.end(), kSubsysPart.begin(), kSubsysPart.end(),
                                  [](char a, char b) { return platform::UpperAscii(a) == b; });
    if (part == id.end()) return std::nullopt;
    return id.substr(0, static_cast<std::size_t>(part - id.begin()));
}

std::string VendorWideSection(std::string_view subsys_id) {
    return std::string(subsys_id.substr(0, kVendorDigits)) + "0000";
}

std::string VendorWideOverlay(std::string_view subsys_id) {
    std::string text(subsys_id);
    for (std::size_t i = kVendorDigits; i < kSubsysDigits && i < text.size(); ++i) text[i] = '0';
    return text;
}

}  // namespace device
