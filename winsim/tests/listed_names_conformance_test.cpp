// Names as the ANSI listing gives them: a name is stored in Unicode, and FindFirstFileA and
// FindNextFileA give it in the ANSI code page, mapping a character without an exact form to a
// near one ("best fit") or to "?". What such a listing yields need not name the entry it came from.
#include "conformance.h"

#include <string>
#include <vector>

namespace {

// WCHAR is wchar_t on Windows and char16_t on winsim: the tests write UTF-16 literals.
using WideText = std::basic_string<WCHAR>;
WideText Wide(std::u16string_view text) { return WideText(text.begin(), text.end()); }
WideText Wide(const std::string& ascii) { return WideText(ascii.begin(), ascii.end()); }

// The names that a listing of `folder`\* yields, without "." and "..".
std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

struct NameCase {
    const char* label;
    const char16_t* stored;  // the name as a W function creates it
    const char* listed;     // what the ANSI listing gives
};

// Windows-1252, the ANSI code page of the machines the package ships to.
const NameCase kNameCases[] = {
    {"fullwidth reverse solidus: a backslash", u"a\uFF3Cb", "a\\b"},
    {"division slash: a slash", u"c\u2215d", "c/d"},
    {"fullwidth solidus: a slash", u"e\uFF0Ff", "e/f"},
    {"set minus: a backslash", u"g\u2216h", "g\\h"},
    {"fullwidth colon: a colon", u"i\uFF1Aj", "i:j"},
    // row 5
    {"fullwidth full stops: dots", u"k\uFF0E\uFF0E", "k.."},
    {"fullwidth letters: ASCII letters", u"\uFF2B\uFF45\uFF45\uFF50", "Keep"},
    {"a letter of the code page stays", u"caf\u00E9", "caf\xE9"},
    {"a character without a near form: a question mark", u"l\u4E00m", "l?m"},
};

class ListedNamesTest : public conformance::ScratchFolderTest {
protected:
    ListedNamesTest() : ScratchFolderTest("ListedNames") {}
};

TEST_F(ListedNamesTest, TheAnsiListingMapsEachNameByBestFit) {
    for (std::size_t i = 0; i < std::size(kNameCases); ++i) {
        const NameCase& row = kNameCases[i];
        SCOPED_ROW(i, row);
        const std::string folder = Path("case" + std::to_string(i));
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        const WideText stored = Wide(folder) + Wide(u"\\") + Wide(row.stored);
        ASSERT_TRUE(CreateDirectoryW(stored.c_str(), nullptr)) << "error " << GetLastError();
        EXPECT_EQ(Listed(folder), std::vector<std::string>{row.listed});
        EXPECT_TRUE(RemoveDirectoryW(stored.c_str()));
    }
}

TEST_F(ListedNamesTest, AListedNameJoinedToItsFolderNeedNotNameTheEntry) {
    // the entry "a＼b" lists as "a\b", which as a path names "b" in a folder "a"
    ASSERT_TRUE(CreateDirectoryW((Wide(root_) + Wide(u"\\a\uFF3Cb")).c_str(), nullptr));
    ASSERT_EQ(Listed(root_), std::vector<std::string>{"a\\b"});
    EXPECT_EQ(GetFileAttributesA(Path("a\\b").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(CreateDirectoryA(Path("a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(Path("a\\b").c_str(), nullptr));
    // now the joined name leads into another folder altogether
    EXPECT_NE(GetFileAttributesA(Path("a\\b").c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryW((Wide(root_) + Wide(u"\\a\uFF3Cb")).c_str());
}

TEST_F(ListedNamesTest, AnAnsiPathIsReadInTheCodePage) {
    // the euro sign is 0x80 in Windows-1252
    ASSERT_TRUE(CreateDirectoryW((Wide(root_) + Wide(u"\\\u20AC")).c_str(), nullptr));
    EXPECT_EQ(GetFileAttributesA(Path("\x80").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Listed(root_), std::vector<std::string>{"\x80"});
    EXPECT_TRUE(RemoveDirectoryA(Path("\x80").c_str()));
}

TEST_F(ListedNamesTest, APathLosesTheTrailingDotsAndSpacesOfItsLastName) {
    ASSERT_TRUE(CreateDirectoryA(Path("folder. ").c_str(), nullptr));
    EXPECT_EQ(Listed(root_), std::vector<std::string>{"folder"});
    EXPECT_EQ(GetFileAttributesA(Path("folder...").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(Path("folder  ").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(conformance::WriteBytes(Path("folder\\file.txt."), "x"));
    EXPECT_EQ(Listed(Path("folder")), std::vector<std::string>{"file.txt"});
}

TEST_F(ListedNamesTest, WideCharToMultiByteFitsOnlyWhenAllowed) {
    struct Case {
        char16_t c;
        char best_fit;
    };
    for (const Case& row : {Case{0xFF3C, '\\'}, Case{0x2215, '/'}, Case{0xFF0E, '.'}, Case{0x4E00, '?'}}) {
        SCOPED_TRACE(static_cast<unsigned>(row.c));
        const WCHAR text[] = {static_cast<WCHAR>(row.c), 0};
        char out[4] = {};
        BOOL defaulted = TRUE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 1, out, sizeof out, nullptr, &defaulted), 1);
        EXPECT_EQ(out[0], row.best_fit);
        EXPECT_EQ(defaulted, row.best_fit == '?');
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, 1, out, sizeof out, nullptr, &defaulted), 1);
        EXPECT_EQ(out[0], '?');
        EXPECT_TRUE(defaulted);
    }
}

}  // namespace
