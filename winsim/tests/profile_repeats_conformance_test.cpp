// Initialisation files that give a section or a key twice, as package builders' files do: the
// profile reader reads the first of each, and lists every header and key line as it stands.
// (The package check's findings on repeated sections and options say so.)
#include "conformance.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::WriteBytes;

class ProfileRepeatsTest : public conformance::ScratchFolderTest {
protected:
    ProfileRepeatsTest() : ScratchFolderTest("ProfileRepeats") {}
};

const char kRepeats[] =
    "[Install]\r\n"
    "A=1\r\n"
    "A=2\r\n"
    "[Install]\r\n"
    "A=3\r\n"
    "B=4\r\n"
    "[ install ]\r\n"
    "C=5\r\n";

struct Case {
    const char* label;
    const char* key;
    const char* text;
};

constexpr Case kCases[] = {
    {"the first of two keys in one section", "A", "1"},
    {"a key of the second section of that name is not read", "B", "(default)"},
    {"nor of a third, written otherwise", "C", "(default)"},
};

// The zero-separated list that a null section or key gives, as strings.
std::vector<std::string> Listed(const char* section, const std::string& file) {
    char names[256];
    std::memset(names, 0xbd, sizeof names);
    const DWORD length = GetPrivateProfileStringA(section, nullptr, "", names, sizeof names, file.c_str());
    std::vector<std::string> out;
    for (DWORD at = 0; at < length && names[at];) {
        out.emplace_back(names + at);
        at += static_cast<DWORD>(out.back().size()) + 1;
    }
    return out;
}

TEST_F(ProfileRepeatsTest, TheFirstSectionAndTheFirstKeyOfANameAreRead) {
    const std::string file = Path("repeats.ini");
    ASSERT_TRUE(WriteBytes(file, kRepeats));
    int index = 0;
    for (const auto& row : kCases) {
        SCOPED_ROW(index++, row);
        char value[64];
        std::memset(value, 0xbd, sizeof value);
        GetPrivateProfileStringA("Install", row.key, "(default)", value, sizeof value, file.c_str());
        EXPECT_STREQ(value, row.text);
    }
    EXPECT_EQ(Listed(nullptr, file), (std::vector<std::string>{"Install", "Install", "install"}));
    EXPECT_EQ(Listed("Install", file), (std::vector<std::string>{"A", "A"}));
}

}  // namespace
