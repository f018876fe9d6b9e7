#include "models.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

namespace model {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

TextFile::TextFile(std::string_view content, std::size_t capacity) {
    content = content.substr(0, content.find('\x1a'));
    text_.reserve(content.size());
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t cr = std::min(content.find('\r', at), content.size());
        text_.append(content.substr(at, cr - at));
        if (cr < content.size() && !(cr + 1 < content.size() && content[cr + 1] == '\n')) text_ += '\r';
        at = cr + 1;
    }
    const std::string_view text = text_;
    // room for every piece at once: a piece a line, and one more for each capacity - 1 characters
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    pieces_.reserve(lines + text.size() / (capacity - 1) + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', at), text.size() - 1) + 1;
        for (; line_end - at > capacity - 1; at += capacity - 1) pieces_.push_back(text.substr(at, capacity - 1));
        pieces_.push_back(text.substr(at, line_end - at));
        at = line_end;
    }
}

std::string_view CString(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    // bytes 0x80 to 0x9F; the five that Windows-1252 leaves undefined stand for themselves
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    for (const unsigned char byte : ansi) {
        const char16_t c = byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
    // the UTF-8 form of each byte but zero, the inverse of AnsiToUtf8
    static const std::map<std::string, char, std::less<>> kBytes = [] {
        std::map<std::string, char, std::less<>> bytes;
        for (int byte = 1; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            bytes.emplace(AnsiToUtf8(std::string_view(&c, 1)), c);
        }
        return bytes;
    }();
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
        const auto it = kBytes.find(utf8.substr(at, length));
        if (it == kBytes.end()) return std::nullopt;
        out += it->second;
        at += length;
    }
    return out;
}

std::vector<std::string_view> Tokens(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> tokens;
    tokens.reserve(8);
    for (std::size_t at = text.find_first_not_of(delimiters); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(delimiters, at), text.size());
        tokens.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

void SetValues(std::vector<Value>& values, std::vector<Value> list) {
    // where each name stands, upper-cased, so that up to 255 values a file take no search each
    std::map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < values.size(); ++i) place.emplace(UpperAscii(values[i].name), i);
    for (Value& value : list) {
        const auto [at, added] = place.emplace(UpperAscii(value.name), values.size());
        if (added) {
            values.push_back(std::move(value));
        } else {
            values[at->second].type = value.type;
            values[at->second].data = std::move(value.data);
        }
    }
}

void SetValue(std::vector<Value>& values, Value value) {
    std::vector<Value> one;
    one.push_back(std::move(value));
    SetValues(values, std::move(one));
}

std::string DwordBytes(DWORD data) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((data >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Describe(const std::vector<Value>& values) {
    std::string out;
    for (const Value& value : values) {
        out += " [" + value.name + "] type " + std::to_string(value.type) + ":";
        for (unsigned char c : value.data) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", c);
            out += hex;
        }
    }
    return out.empty() ? " (none)" : out;
}

DWORD Hex(std::string_view token) {
    std::size_t i = 0;
    bool minus = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) minus = token[i++] == '-';
    if (token.substr(i, 2) == "0x" || token.substr(i, 2) == "0X") i += 2;
    std::string digits;
    while (i < token.size() && IsHexDigit(token[i])) digits += token[i++];
    // the number fits in 32 bits exactly when at most eight digits follow its leading zeros
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 8) return 0xFFFFFFFF;
    const auto number = static_cast<DWORD>(digits.empty() ? 0 : std::stoul(digits, nullptr, 16));
    return minus ? 0u - number : number;
}

CodecImport ImportCodecIni(std::string_view hardware_id, const std::string& folder, const std::string& index_name,
                           const FileContent& file, std::vector<Value> values, const ImportFailures& failures) {
    // the model's own figure, not the library's constant: a wrong capacity in the library must
    // show up as a difference here (the check shares the library's, as it reports what it reads)
    constexpr std::size_t kPieces = 120;
    constexpr std::string_view kDelimiters = " $=\n;\t";
    CodecImport out;
    out.values = std::move(values);
    const std::size_t marker = hardware_id.find("SUBSYS_");
    if (marker == std::string_view::npos) {
        out.result = 0;
        return out;
    }
    std::string_view subsystem_text = hardware_id.substr(marker + 7);
    subsystem_text = subsystem_text.substr(0, subsystem_text.find('&'));
    const DWORD subsystem = Hex(subsystem_text);
    const DWORD vendor = subsystem >> 16, device = subsystem & 0xFFFF;
    std::size_t writes = 0;

    const auto index = file(folder + "\\" + index_name);
    if (!index) {
        out.result = -1;
        return out;
    }
    const TextFile index_file(*index, kPieces);
    for (std::string_view piece : index_file.pieces()) {
        const std::string_view line = CString(piece);
        if (line.find("SID=") == std::string_view::npos) continue;
        const auto tokens = Tokens(line, kDelimiters);
        if (tokens.size() < 6) continue;
        const DWORD line_vendor = Hex(tokens[1]) & 0xFFFF, line_device = Hex(tokens[3]) & 0xFFFF;
        if ((line_vendor != 0 && line_vendor != vendor) || (line_device != 0 && line_device != device)) continue;
        const std::string value_path = folder + "\\" + std::string(tokens[5]);
        const auto values_file = value_path.size() <= 259 ? file(value_path) : std::nullopt;
        if (!values_file) continue;

        std::vector<Value> list;
        const TextFile value_file(*values_file, kPieces);
        for (std::string_view value_piece : value_file.pieces()) {
            const std::string_view value_line = CString(value_piece);
            if (value_line.empty() || value_line[0] == '#' || value_line.find("RegKey$") == std::string_view::npos)
                continue;
            const auto value_tokens = Tokens(value_line, kDelimiters);
            if (value_tokens.size() < 4 || value_tokens[1].size() > 63) continue;
            const DWORD type = Hex(value_tokens[2]);
            list.push_back({std::string(value_tokens[1]), type, DwordBytes(Hex(value_tokens[3]))});
            if (list.size() == 256) {
                out.result = 0;
                return out;
            }
        }
        if (failures.key_fails) {
            out.result = 0;
            return out;
        }
        out.key_opened = true;
        std::vector<Value> written;  // one write for each value of a type that is written, in order
        for (Value& value : list)
            if ((value.type == REG_DWORD || value.type == REG_BINARY) &&
                std::ranges::count(failures.failing_writes, ++writes) == 0)
                written.push_back(std::move(value));
        SetValues(out.values, std::move(written));
    }
    return out;
}

LONG OptionsSectionChoice(std::string_view content, std::string_view subsys_id) {
    const std::string vendor_wide = std::string(subsys_id.substr(0, 4)) + "0000";
    LONG choice = 0;
    const TextFile file(content, 80);
    for (std::string_view piece : file.pieces()) {
        const std::string_view line = CString(piece);
        if (line.find(vendor_wide) != std::string_view::npos) choice |= 1;
        if (line.find(subsys_id) != std::string_view::npos) choice |= 2;
    }
    return choice;
}

std::string OptionsSection(LONG choice, std::string_view subsys_id) {
    if (choice == 1) return "Install" + std::string(subsys_id.substr(0, 4)) + "0000";
    if (choice == 2 || choice == 3) return "Install" + std::string(subsys_id);
    return "Install";
}

LONG Decimal(std::string_view text) {
    const std::string value(CString(text));
    const long long number = std::strtoll(value.c_str(), nullptr, 10);
    return static_cast<LONG>(
        std::clamp<long long>(number, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace model
