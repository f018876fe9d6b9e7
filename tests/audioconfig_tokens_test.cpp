#include "audioconfig/tokens.h"

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;
using ::testing::ElementsAreArray;

namespace {

struct HexCase {
    const char* label;
    std::string_view token;
    DWORD value;
};

TEST(ReadHex, FollowsTheHexadecimalRules) {
    const HexCase cases[] = {
        {"zero", "0", 0},
        {"digits", "1A2B", 0x1A2B},
        {"either case", "aBcD", 0xABCD},
        {"leading zero", "04", 4},
        {"prefix", "0x4", 4},  // 5
        {"capital prefix", "0X4", 4},
        {"rest of the token ignored", "12zz", 0x12},
        {"no digits", "zz", 0},
        {"empty", "", 0},
        {"prefix without digits", "0x", 0},  // 10
        {"a second prefix stops the number", "0x0x5", 0},
        {"x without the zero", "x10", 0},
        {"largest", "FFFFFFFF", 0xFFFFFFFF},
        {"33 bits", "100000000", 0xFFFFFFFF},
        {"many digits", "123456789ABCDEF0123456789ABCDEF", 0xFFFFFFFF},  // 15
        {"many leading zeros", "000000000000000000000000001", 1},
        {"plus", "+10", 0x10},
        {"minus one", "-1", 0xFFFFFFFF},
        {"minus with prefix", "-0x10", 0xFFFFFFF0},
        {"minus largest", "-FFFFFFFF", 1},  // 20
        {"minus zero", "-0", 0},
        {"minus beyond 32 bits stays at the limit", "-100000000", 0xFFFFFFFF},
        {"sign alone", "-", 0},
        {"two signs", "+-1", 0},
        {"blank before the digits", " 5", 0},  // 25
        {"zero byte ends the digits",
         "12\0"
         "34"sv,
         0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(audioconfig::ReadHex(c.token), c.value);
    }
}

struct TokenCase {
    const char* label;
    std::string_view text;
    std::string_view delimiters;
    std::vector<std::string_view> tokens;
};

TEST(SplitTokens, MaximalRunsBetweenDelimiters) {
    using audioconfig::kArrowDelimiters;
    using audioconfig::kCodecDelimiters;
    const TokenCase cases[] = {
        {"index line",
         "SID=1234 DEV=0000 FILE=Common.ini\n",
         kCodecDelimiters,
         {"SID", "1234", "DEV", "0000", "FILE", "Common.ini"}},
        {"value line", "RegKey$Mode=4 1", kCodecDelimiters, {"RegKey", "Mode", "4", "1"}},
        {"runs of every delimiter", "  $$==;;\t\tA \n\n B", kCodecDelimiters, {"A", "B"}},
        {"hash is no delimiter", " #RegKey$X=4 1", kCodecDelimiters, {"#RegKey", "X", "4", "1"}},
        {"lone carriage return", "a\rb c", kCodecDelimiters, {"a\rb", "c"}},  // 5
        {"empty", "", kCodecDelimiters, {}},
        {"delimiters only", " ;$=\t\n", kCodecDelimiters, {}},
        {"mapping", "Aux Input-->Side Input\n", kArrowDelimiters, {"Aux Input", "Side Input\n"}},
        {"arrow first", "-->x", kArrowDelimiters, {"x"}},
        {"dash inside a name", "Line-In-->Input", kArrowDelimiters, {"Line", "In", "Input"}},  // 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THAT(audioconfig::SplitTokens(c.text, c.delimiters), ElementsAreArray(c.tokens));
    }
}

}  // namespace
