// winsim: the ANSI code page (Windows-1252) of the A functions, and UTF-8 and UTF-16, in
// which names are stored and the W functions speak.
#include "state.h"

#include <algorithm>
#include <array>

namespace winsim {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; the five it leaves undefined map to the same code point.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t FromAnsiByte(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

std::optional<char> ExactAnsi(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}

// The near forms that the system's best-fit table gives, for the characters that matter to
// names: the fullwidth forms of ASCII, and slashes, dots and dashes of other blocks.
std::optional<char> BestFitAnsi(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFEE0);
    switch (c) {
        case 0x2215:  // division slash
        case 0x2044:  // fraction slash
            return '/';
        case 0x2216:  // set minus
            return '\\';
        case 0x2024:  // one dot leader
            return static_cast<char>(0xB7);
        case 0x2010:  // hyphen
            return '-';
        case 0x0130:  // capital I with dot above
            return 'I';
    }
    return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of a UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(utf8[i + k]) >> 6) == 2;
        if (!valid) {
            out.push_back(lead);
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

}  // namespace

bool Ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Both code pages give ASCII as it is: nearly every path and name is ASCII, and is passed on whole.
std::string AnsiToUtf8(std::string_view ansi) {
    if (Ascii(ansi)) return std::string(ansi);
    std::string out;
    out.reserve(ansi.size());
    for (char byte : ansi) AppendUtf8(out, FromAnsiByte(static_cast<unsigned char>(byte)));
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8, bool best_fit, bool* used_default) {
    if (used_default) *used_default = false;
    if (Ascii(utf8)) return std::string(utf8);
    std::string out;
    for (char32_t c : CodePoints(utf8)) {
        auto exact = ExactAnsi(c);
        if (!exact && best_fit) exact = BestFitAnsi(c);
        if (!exact && used_default) *used_default = true;
        out += exact.value_or('?');
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (char32_t c : CodePoints(utf8)) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace winsim
