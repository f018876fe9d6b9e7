// The hardware-ID text: the subsystem part, the vendor-wide texts.
#include "device/hardware_id.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;

TEST(HardwareIdText, TheSubsystemPart) {
    struct Case {
        std::string_view id;
        std::optional<std::string_view> after, before;
    };
    const Case cases[] = {
        {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001", "1A2B3C4D&REV_1001"sv,
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"sv},
        // the first of two
        {"A&SUBSYS_1&SUBSYS_2", "1&SUBSYS_2"sv, "A"sv},
        // the text after it is read as the install holds the ID, upper-cased; the part before, without case
        {"a&subsys_1a2b", std::nullopt, "a"sv},
        // "SUBSYS_" without its "&" names no subsystem part to cut before
        {"HDAUDIO\\SUBSYS_1A2B", "1A2B"sv, std::nullopt},
        {"SUBSYS_", ""sv, std::nullopt},
        {"HDAUDIO\\FUNC_01", std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(device::TextAfterSubsys(row.id), row.after);
        EXPECT_EQ(device::TextBeforeSubsys(row.id), row.before);
    }
}

TEST(HardwareIdText, TheVendorWideTextsAgreeForEightDigits) {
    struct Case {
        std::string_view subsys_id;
        std::string section, overlay;
    };
    for (const Case& row : {Case{"1A2B3C4D", "1A2B0000", "1A2B0000"},
                            Case{"1A2B0000", "1A2B0000", "1A2B0000"},
                            // shorter or longer IDs: the options file's text is always four characters and
                            // "0000"; the overlays' text keeps the length and zeros what it has of 5 to 8
                            Case{"1A2B3", "1A2B0000", "1A2B0"},
                            Case{"1A2", "1A20000", "1A2"},
                            Case{"1A2B3C4D5", "1A2B0000", "1A2B00005"},
                            Case{"", "0000", ""}}) {
        SCOPED_TRACE(row.subsys_id);
        EXPECT_EQ(device::VendorWideSection(row.subsys_id), row.section);
        EXPECT_EQ(device::VendorWideOverlay(row.subsys_id), row.overlay);
    }
}

}  // namespace
