// winsim: initialisation (profile) files and version resources.
//
// The profile rules follow Wine, the reference Win32 of this project: sections
// and keys are found without regard to case and around blanks, values lose
// their leading blanks and one pair of enclosing quotes when read, a line
// without "=" holds no value, and a write rewrites the whole file in the
// "[section]" / "key=value" form with CR-LF, where the names and the value it
// adds lose only their leading blanks (the next read trims them anyway).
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

// Cuts the content into sections in file order. Blank lines are dropped, but a line that starts
// with ";" gets no special treatment: it becomes an entry like any other and so survives a
// rewrite.
std::vector<Section> Parse(std::string_view content) {
    std::vector<Section> sections(1);  // the nameless section before the first header
    std::size_t start = 0;
    // With "<=" a last line without a line feed is still read, and empty content makes one
    // harmless pass. After the last line start is size + 1, which ends the loop.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = Trim(content.substr(start, end - start));
        // Moved on before the checks below, since each "continue" would otherwise read the same
        // line again.
        start = end + 1;
        if (line.empty()) continue;
        // Text after the "]" is dropped: "[ Setup ] x" opens the section "Setup". A line with "["
        // but no "]" goes on below and counts as an entry.
        if (line[0] == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos) {
                sections.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
                continue;
            }
        }
        // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            sections.back().entries.push_back({std::string(line), std::nullopt});
        else
            sections.back().entries.push_back(
                {std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
    }
    return sections;
}

// The sections of a file's content, parsed again only when the content is not
// the last one parsed: an install reads many keys of one file in a row.
const std::vector<Section>& ParsedSections(const std::string& content) {
    static std::string parsed_content;
    // Parsed from the still empty parsed_content, so that the pair agrees from the first call on.
    static std::vector<Section> sections = Parse(parsed_content);
    if (content != parsed_content) {
        // The content is remembered only after parsing succeeds, so the two still match if parsing
        // throws. References handed out earlier show the new sections from here on.
        sections = Parse(content);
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

// A null section name asks for the list of sections, a null key name for the keys of one section;
// with both given, the value or the default is copied.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
    const std::string subject =
        JoinSubject({Subject(lpFileName), " [", Subject(lpAppName), "] ", Subject(lpKeyName)});
    if (auto error = Enter("GetPrivateProfileStringA", subject)) {
        SetLastError(*error);
        // An error from Enter leaves an empty string in the buffer, not lpDefault.
        return CopyOut("", lpReturnedString, nSize);
    }
    static const std::string kNoContent;
    Lookup found;
    if (lpFileName) found = FindPath(ProfilePath(lpFileName).c_str(), true);
    // the profile reader shares reading and writing: a file that another program holds open for
    // writing is read all the same, unless that program shares no reading
    const bool readable = found.node && !found.node->folder && found.node->access != Access::None &&
                          SharingAllows(*found.node, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // A file that is absent or can't be read counts as empty, so lists come out empty and a value
    // falls back to the default. The reference is to the shared cache, so nothing below may parse
    // other content while it is in use.
    const auto& sections = ParsedSections(readable ? found.node->content : kNoContent);
    if (!lpAppName) {
        std::vector<std::string> names;
        // Index 0, the nameless section, is left out of the list.
        for (std::size_t i = 1; i < sections.size(); ++i) names.push_back(sections[i].name);
        return CopyList(names, lpReturnedString, nSize);
    }
    const Section* section = FindSection(sections, lpAppName);
    if (!lpKeyName) {
        std::vector<std::string> names;
        if (section)
            for (const auto& entry : section->entries) names.push_back(entry.key);
        return CopyList(names, lpReturnedString, nSize);
    }
    if (section) {
        // A key on a line without "=" counts as not found and gives the default; "key=" is found
        // and gives an empty string.
        if (const Entry* entry = FindEntry(*section, lpKeyName); entry && entry->value) {
            std::string_view value = *entry->value;
            // Both ends must carry the same quote, single or double, and a lone quote is too short
            // to be a pair. Only the outer pair goes.
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            return CopyOut(value, lpReturnedString, nSize);
        }
    }
    // The default loses its trailing spaces, though not tabs: "abc  " returns "abc" and 3.
    std::string_view fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyOut(fallback, lpReturnedString, nSize);
}

// Reads the whole file, changes the sections in memory and writes everything back. A null key
// removes the section and a null string removes the key; otherwise the value is set, and a missing
// section, key or file is made.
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
    // A missing file is no obstacle as long as the folder to hold it was found.
    if (!found.node && !found.parent) {
        SetLastError(found.error);
        return FALSE;
    }
    if (found.node && (found.node->folder || (found.node->attributes & FILE_ATTRIBUTE_READONLY) ||
                       found.node->access != Access::Full)) {
        // Access::ReadOnly is reported as a sharing violation; a folder, the read-only attribute
        // or no access at all as access denied.
        SetLastError(found.node->access == Access::ReadOnly ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Unlike the reader, the writer shares reading alone, so a file that another program holds
    // open for writing is refused.
    if (found.node && !SharingAllows(*found.node, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // Parsed afresh and not taken from ParsedSections: the sections are changed below, and the
    // cache must go on matching the content it remembers.
    auto sections = Parse(found.node ? std::string_view(found.node->content) : std::string_view());
    Section* section = FindSection(sections, lpAppName);
    if (!lpKeyName) {
        // The pointer's distance from the start of the vector gives the position to erase. A
        // section that is not there is no error.
        if (section) sections.erase(sections.begin() + (section - sections.data()));
    } else if (!lpString) {
        if (section) {
            auto& entries = section->entries;
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (EqualNoCase(it->key, Trim(lpKeyName))) {
                    // Erasing voids the iterator, hence the break; a second entry of the same name
                    // stays.
                    entries.erase(it);
                    break;
                }
        }
    } else {
        if (!section) {
            sections.push_back({TrimLeading(lpAppName), {}});
            // Taken after the push, which may move every section to new storage.
            section = &sections.back();
        }
        const std::string value = TrimLeading(lpString);
        // An existing entry keeps its place and the spelling of its key; only the value changes.
        if (Entry* entry = FindEntry(*section, lpKeyName))
            entry->value = value;
        else
            section->entries.push_back({TrimLeading(lpKeyName), value});
    }
    // The file is made only now, when nothing can refuse the write any more. Its folder finds it
    // by the upper-cased name, while the node keeps the name as spelled.
    if (!found.node) {
        auto node = std::make_shared<FsNode>();
        node->name = found.name;
        node->attributes = FILE_ATTRIBUTE_ARCHIVE;
        found.parent->children[Upper(found.name)] = node;
        found.node = node;
    }
    // The next read compares this text with the remembered one and parses again if they differ, so
    // the cache needs no clearing here.
    found.node->content = Serialise(sections);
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
