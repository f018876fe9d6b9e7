// Letter case as Windows compares names and IDs here: only a to z and A to Z are letters, every
// other byte (the code page's own letters too) stands for itself, and no locale takes part.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace platform {

// The letter a to z as A to Z; every other byte as it is.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cases the letters a to z of `text` in place.
inline void UpperCaseAscii(std::span<char> text) {
    for (char& c : text) c = UpperAscii(c);
}

// Whether `a` and `b` are the same text, the letters A to Z in either case.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// Whether `text` begins with `prefix`, the letters A to Z in either case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform
