// winsim: initialisation (profile) files and version resources.
//
// The profile rules follow Wine, the reference Win32 of this project: sections
// and keys are found without regard to case and around blanks, values lose
// their leading blanks and one pair of enclosing quotes when read, a line
// without "=" holds no value, and a write rewrites the whole file in the
// "[section]" / "key=value" form with CR-LF, where the names and the value it
// adds lose only their leading blanks (the next read trims them anyway).
//
// A file is text in the ANSI code page unless it begins with a byte-order mark:
// UTF-16 (either byte order) or UTF-8, which is read as such and written back
// in the same form, mark included. A carriage return ends a line as a line feed
// does, so files of CR, LF or CR-LF line ends read alike. A zero character ends
// a section name, a key or a value where it stands.
#include "state.h"

#include <algorithm>
#include <cstring>

using namespace winsim;

namespace {

// One line of a section, kept in file order.
struct Entry {
    std::string key;
    // Empty when the line has no "=", which is not the same as an empty value: "key" holds
    // nothing, "key=" holds "".
    std::optional<std::string> value;
};

// Entries and sections of the same name are not merged; lookups take the first one.
struct Section {
    std::string name;
    std::vector<Entry> entries;
};

// The C library's white space, and Ctrl-Z.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

// For the writing side, which leaves trailing blanks in place.
std::string TrimLeading(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    return std::string(text.substr(begin));
}

// The result is a view into the argument and lives no longer than the text behind it. Text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The name, key or value as far as its first zero character.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::vector<Section> Parse(std::string_view content) {
    std::vector<Section> sections(1);  // the nameless section before the first header
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = Trim(content.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos) {
                sections.push_back({std::string(Trim(UpToZero(line.substr(1, close - 1)))), {}});
                continue;
            }
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            sections.back().entries.push_back({std::string(Trim(UpToZero(line))), std::nullopt});
        else
            sections.back().entries.push_back({std::string(Trim(UpToZero(line.substr(0, equals)))),
                                               std::string(Trim(UpToZero(line.substr(equals + 1))))});
    }
    return sections;
}

// ---- The file's form: its encoding, told by its byte-order mark ----

enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::string_view kUtf16LeMark = "\xff\xfe";
constexpr std::string_view kUtf16BeMark = "\xfe\xff";

Encoding EncodingOf(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) return Encoding::Utf8;
    if (bytes.starts_with(kUtf16LeMark)) return Encoding::Utf16Le;
    if (bytes.starts_with(kUtf16BeMark)) return Encoding::Utf16Be;
    return Encoding::Ansi;
}

// UTF-8 with each byte that starts no valid sequence replaced by U+FFFD, as the
// reader converts a file that says it is UTF-8.
std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

// The file's text as UTF-8, without its mark. A last odd byte of UTF-16 text
// stands for the character of that value.
std::string DecodeProfile(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::Ansi:
            return AnsiToUtf8(bytes);
        case Encoding::Utf8:
            return ValidUtf8(bytes.substr(kUtf8Mark.size()));
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: {
            const bool little = encoding == Encoding::Utf16Le;
            std::u16string units;
            units.reserve(bytes.size() / 2);
            for (std::size_t i = 2; i < bytes.size(); i += 2) {
                const auto first = static_cast<unsigned char>(bytes[i]);
                const auto second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
                units += little ? static_cast<char16_t>(first | (second << 8))
                                : static_cast<char16_t>(i + 1 < bytes.size() ? (first << 8) | second : first);
            }
            return Utf16ToUtf8(units);
        }
    }
    return std::string(bytes);
}

std::string EncodeProfile(std::string_view text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Ansi:
            return Utf8ToAnsi(text, false);
        case Encoding::Utf8:
            return std::string(kUtf8Mark) + std::string(text);
        case Encoding::Utf16Le:
        case Encoding::Utf16Be: {
            const bool little = encoding == Encoding::Utf16Le;
            std::string out(little ? kUtf16LeMark : kUtf16BeMark);
            for (char16_t unit : Utf8ToUtf16(text)) {
                const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
                out += little ? low : high;
                out += little ? high : low;
            }
            return out;
        }
    }
    return std::string(text);
}

// The sections of a file's content, parsed again only when the content is not
// the last one parsed: an install reads many keys of one file in a row.
const std::vector<Section>& ParsedSections(const std::string& content) {
    static std::string parsed_content;
    static std::vector<Section> sections = Parse(parsed_content);
    if (content != parsed_content) {
        sections = Parse(DecodeProfile(content, EncodingOf(content)));
        parsed_content = content;
    }
    return sections;
}

// The reverse of Parse, as far as Parse keeps things: blank lines and the blanks around names and
// values do not come back. An entry without a value is written without "=".
std::string Serialise(const std::vector<Section>& sections) {
    std::string out;
    for (const auto& section : sections) {
        // The nameless section has no header; its entries simply come first.
        if (!section.name.empty()) out += "[" + section.name + "]\r\n";
        for (const auto& entry : section.entries) {
            out += entry.key;
            if (entry.value) out += "=" + *entry.value;
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace

std::string winsim::ProfileText(std::string_view file_bytes) {
    const std::string text = Utf8ToAnsi(DecodeProfile(file_bytes, EncodingOf(file_bytes)));
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i] == '\r' ? '\n' : text[i];
    }
    return lines;
}

namespace {

// A bare file name lives in the Windows folder.
std::string ProfilePath(LPCSTR file) {
    std::string path(file);
    // "setup.ini" goes to the Windows folder, while any slash, backslash or colon leaves the path
    // as given. Callers must have ruled out a null name.
    if (path.find_first_of("\\/:") == std::string::npos) path = Current().windows + "\\" + path;
    return path;
}

// A template so that constant sections give a constant pointer for reading and others a pointer
// that the writer can change through. The result points into the vector and is void once sections
// are added or erased.
template <typename Sections>
auto FindSection(Sections& sections, std::string_view name) -> decltype(&sections[0]) {
    const std::string_view wanted = Trim(name);
    // Starts at 1 because index 0 is the nameless section, which no name may reach, not even an
    // empty one.
    for (std::size_t i = 1; i < sections.size(); ++i)
        if (EqualNoCase(sections[i].name, wanted)) return &sections[i];
    return nullptr;
}

// Takes the first entry of that name, whether or not it has a value; callers must check the value
// themselves. The pointer is void once entries are added or erased.
template <typename Found>
auto FindEntry(Found& section, std::string_view key) -> decltype(&section.entries[0]) {
    const std::string_view wanted = Trim(key);
    for (auto& entry : section.entries)
        if (EqualNoCase(entry.key, wanted)) return &entry;
    return nullptr;
}

DWORD CopyOut(std::string_view text, LPSTR buffer, DWORD size) {
    // Without this, size - 1 would wrap round for a size of 0 and the copy would run past the
    // buffer.
    if (!buffer || size == 0) return 0;
    // One byte stays free for the zero, which the result does not count: "abcdef" into 4 bytes
    // gives "abc" and 3.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

// A list of names, each ended by a zero, the whole by a second zero.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const auto& name : names) {
        for (char c : name) {
            if (used + 2 >= size) {
                buffer[used] = buffer[used + 1] = '\0';
                return size - 2;
            }
            buffer[used++] = c;
        }
        if (used + 2 > size) {
            buffer[size - 2] = buffer[size - 1] = '\0';
            return size - 2;
        }
        buffer[used++] = '\0';
    }
    // The second zero is not counted: "ab" and "c" in a buffer of 6 bytes fill it and return 5. An
    // empty list returns 0.
    buffer[used] = '\0';
    return used;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
    const std::string subject =
        JoinSubject({Subject(lpFileName), " [", Subject(lpAppName), "] ", Subject(lpKeyName)});
    if (auto error = Enter("GetPrivateProfileStringA", subject)) {
        SetLastError(*error);
        return CopyOut("", lpReturnedString, nSize);
    }
    static const std::string kNoContent;
    Lookup found;
    if (lpFileName) found = FindPath(ProfilePath(lpFileName).c_str(), true);
    // the profile reader shares reading and writing: a file that another program holds open for
    // writing is read all the same, unless that program shares no reading
    const bool readable = found.node && !found.node->folder && found.node->access != Access::None &&
                          SharingAllows(*found.node, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const auto& sections = ParsedSections(readable ? found.node->content : kNoContent);
    // the text is kept as UTF-8; the A function speaks the ANSI code page, with its near forms
    if (!lpAppName) {
        std::vector<std::string> names;
        for (std::size_t i = 1; i < sections.size(); ++i)
            if (!sections[i].name.empty()) names.push_back(Utf8ToAnsi(sections[i].name));
        return CopyList(names, lpReturnedString, nSize);
    }
    const Section* section = FindSection(sections, AnsiToUtf8(lpAppName));
    if (!lpKeyName) {
        std::vector<std::string> names;
        if (section)
            for (const auto& entry : section->entries) names.push_back(Utf8ToAnsi(entry.key));
        return CopyList(names, lpReturnedString, nSize);
    }
    if (section) {
        if (const Entry* entry = FindEntry(*section, AnsiToUtf8(lpKeyName)); entry && entry->value) {
            std::string_view value = *entry->value;
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            return CopyOut(Utf8ToAnsi(value), lpReturnedString, nSize);
        }
    }
    std::string_view fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyOut(fallback, lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    const std::string subject = JoinSubject(
        {Subject(lpFileName), " [", Subject(lpAppName), "] ", Subject(lpKeyName), "=", Subject(lpString)});
    if (auto error = Enter("WritePrivateProfileStringA", subject)) {
        SetLastError(*error);
        return FALSE;
    }
    if (!lpAppName || !lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = ProfilePath(lpFileName);
    Lookup found = FindPath(path.c_str(), true);
    if (!found.node && !found.parent) {
        SetLastError(found.error);
        return FALSE;
    }
    if (found.node && (found.node->folder || (found.node->attributes & FILE_ATTRIBUTE_READONLY) ||
                       found.node->access != Access::Full)) {
        SetLastError(found.node->access == Access::ReadOnly ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (found.node && !SharingAllows(*found.node, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const std::string_view before = found.node ? std::string_view(found.node->content) : std::string_view();
    const Encoding encoding = EncodingOf(before);
    auto sections = Parse(DecodeProfile(before, encoding));
    const std::string section_name = AnsiToUtf8(lpAppName);
    const std::string key = lpKeyName ? AnsiToUtf8(lpKeyName) : std::string();
    Section* section = FindSection(sections, section_name);
    if (!lpKeyName) {
        if (section) sections.erase(sections.begin() + (section - sections.data()));
    } else if (!lpString) {
        if (section) {
            auto& entries = section->entries;
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (EqualNoCase(it->key, Trim(key))) {
                    entries.erase(it);
                    break;
                }
        }
    } else {
        if (!section) {
            sections.push_back({TrimLeading(section_name), {}});
            section = &sections.back();
        }
        const std::string value = TrimLeading(AnsiToUtf8(lpString));
        if (Entry* entry = FindEntry(*section, key))
            entry->value = value;
        else
            section->entries.push_back({TrimLeading(key), value});
    }
    if (!found.node) {
        auto node = std::make_shared<FsNode>();
        node->name = found.name;
        node->attributes = FILE_ATTRIBUTE_ARCHIVE;
        found.parent->children[Upper(found.name)] = node;
        found.node = node;
    }
    found.node->content = EncodeProfile(Serialise(sections), encoding);
    Current().Record("write file", found.path, std::to_string(found.node->content.size()) + " bytes");
    return TRUE;
}

// ---- Version resources ----------------------------------------------------------------------

namespace {
// Marks a block filled by GetFileVersionInfoA; VerQueryValueA refuses a block that does not start
// with it.
constexpr char kVersionMagic[4] = {'W', 'S', 'V', 'I'};
// Four bytes of mark, four of size, then the 52 bytes of VS_FIXEDFILEINFO: 60 in all.
constexpr DWORD kVersionBlock = 8 + sizeof(VS_FIXEDFILEINFO);

// Sets the last error itself, so callers just pass the failure on. The pointer does not own the
// node: it holds only while the file stays in the file system.
const FsNode* VersionedFile(LPCSTR path) {
    Lookup found = FindPath(path, true);
    if (!found.node || found.node->folder || found.node->access == Access::None) {
        SetLastError(found.node ? ERROR_ACCESS_DENIED : found.error);
        return nullptr;
    }
    if (!found.node->version) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return found.node.get();
}
}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (auto error = Enter("GetFileVersionInfoSizeA", Subject(lptstrFilename))) {
        SetLastError(*error);
        return 0;
    }
    if (lpdwHandle) *lpdwHandle = 0;
    // The size is the same for every file with a version, since the block holds nothing but the
    // fixed part.
    return VersionedFile(lptstrFilename) ? kVersionBlock : 0;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (auto error = Enter("GetFileVersionInfoA", Subject(lptstrFilename))) {
        SetLastError(*error);
        return FALSE;
    }
    const FsNode* file = VersionedFile(lptstrFilename);
    if (!file) return FALSE;
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& v = *file->version;
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = 0x00010000;
    info.dwFileVersionMS = (DWORD(v[0]) << 16) | v[1];
    info.dwFileVersionLS = (DWORD(v[2]) << 16) | v[3];
    info.dwProductVersionMS = info.dwFileVersionMS;
    info.dwProductVersionLS = info.dwFileVersionLS;
    // a short buffer gets the start of the block, as Windows cuts it; the block's size says how much it holds
    const DWORD size = std::min(dwLen, kVersionBlock);
    // Put together in full on the side and then cut, so no more than dwLen bytes reach the
    // caller's buffer.
    BYTE block[kVersionBlock];
    std::memcpy(block, kVersionMagic, 4);
    std::memcpy(block + 4, &size, 4);
    std::memcpy(block + 8, &info, sizeof info);
    std::memcpy(lpData, block, size);
    return TRUE;
}

// Copies nothing: the caller gets a pointer into its own block, which is good for as long as that
// block is.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    if (auto error = Enter("VerQueryValueA", Subject(lpSubBlock))) {
        SetLastError(*error);
        return FALSE;
    }
    if (!pBlock || !lpSubBlock || !lplpBuffer || std::memcmp(pBlock, kVersionMagic, 4) != 0) return FALSE;
    DWORD size;
    // Copied out byte by byte, since the caller's block need not be aligned for a DWORD.
    std::memcpy(&size, static_cast<const BYTE*>(pBlock) + 4, 4);
    // A block that was cut short does not hold the whole fixed part: one fetched with dwLen 20
    // says 20, less than 60, and is refused.
    if (size < kVersionBlock) return FALSE;
    // Only the root block "\" can be asked for.
    if (std::strcmp(lpSubBlock, "\\") != 0) return FALSE;
    *lplpBuffer = const_cast<BYTE*>(static_cast<const BYTE*>(pBlock) + 8);
    if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}
