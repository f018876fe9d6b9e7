/*
 * Cuts text lines into words and reads words as hexadecimal numbers, with a defined result for
 * malformed input instead of an error. The words are views into the caller's text and must not
 * outlive it.
 */
#include "audioconfig/tokens.h"

#include <cstdint>

namespace audioconfig {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string_view> SplitTokens(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> tokens;
    tokens.reserve(8);  // the lines' usual words at once, not in four growths
    std::size_t begin = text.find_first_not_of(delimiters);
    while (begin != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, begin);
        tokens.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) break;
        // Delimiters at the end of the text give npos here, which ends the loop without an empty
        // token.
        begin = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

DWORD ReadHex(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < token.size() && HexDigit(token[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(HexDigit(token[i]));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;  // keeps the sum small however long the number runs
        }
    }
    // An overflow is settled before the sign, so "-1FFFFFFFF" gives 0xFFFFFFFF and is not negated.
    if (overflow) return 0xFFFFFFFFu;
    const auto number = static_cast<DWORD>(value);
    // The subtraction wraps in 32 bits: "-0x10" gives 0xFFFFFFF0.
    return negative ? static_cast<DWORD>(0u - number) : number;
}

}  // namespace audioconfig
