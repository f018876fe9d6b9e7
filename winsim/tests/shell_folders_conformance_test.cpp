// The shell's special folders as a 32-bit process on 64-bit Windows sees them.
#include "conformance.h"

#ifdef _WIN32
#include <shlobj.h>
#endif

#include <cstring>
#include <string>

namespace {

// Builds the expected path of each special folder from the Windows and system directories that the
// machine itself reports, then compares it with the shell's answer. No drive letter is fixed in
// the table. A failed directory call leaves an empty string here.
std::string Folder(UINT (WINAPI* get)(LPSTR, UINT)) {
    char folder[MAX_PATH] = {};
    get(folder, MAX_PATH);
    return folder;
}

enum class Base { WindowsDrive, WindowsFolder, SystemFolder };

struct SpecialFolderCase {
    const char* label;
    int csidl;
    Base base;
    const char* rest;  // the folder is the base followed by this
};

// Compared without case: Wine spells "C:\windows" and "C:\users".
constexpr SpecialFolderCase kSpecialFolderCases[] = {
    {"0x17 common programs", CSIDL_COMMON_PROGRAMS, Base::WindowsDrive,
     "\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"0x19 common desktop", CSIDL_COMMON_DESKTOPDIRECTORY, Base::WindowsDrive, "\\Users\\Public\\Desktop"},
    {"0x24 the Windows folder", CSIDL_WINDOWS, Base::WindowsFolder, ""},
    {"0x25 the system folder", CSIDL_SYSTEM, Base::SystemFolder, ""},
    {"0x26 program files of a 32-bit process", CSIDL_PROGRAM_FILES, Base::WindowsDrive, "\\Program Files (x86)"},
};

TEST(SpecialFolders, ThePathsOfA32BitProcess) {
    const std::string windows = Folder(GetWindowsDirectoryA);
    const std::string system = Folder(GetSystemDirectoryA);
    ASSERT_GE(windows.size(), 3u);
    int index = 0;
    for (const auto& row : kSpecialFolderCases) {
        SCOPED_ROW(index++, row);
        // With "C:\Windows" the drive base is "C:", so the program files row expects "C:\Program
        // Files (x86)".
        const std::string base = row.base == Base::WindowsDrive    ? windows.substr(0, 2)
                                 : row.base == Base::WindowsFolder ? windows
                                                                   : system;
        const std::string expected = base + row.rest;
        // The eight bytes past MAX_PATH keep their 0xbd filling unless the call writes too far.
        char path[MAX_PATH + 8];
        std::memset(path, 0xbd, sizeof path);
        SetLastError(0xdeadbeef);
        // FALSE asks for the path without creating the folder.
        ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, row.csidl, FALSE));
        ASSERT_LT(std::strlen(path), static_cast<std::size_t>(MAX_PATH));
        EXPECT_EQ(lstrcmpiA(path, expected.c_str()), 0) << path << " is not " << expected;
        // The cast matters where char is signed: 0xbd would read as -67 and not match.
        for (std::size_t i = MAX_PATH; i < sizeof path; ++i) ASSERT_EQ(static_cast<BYTE>(path[i]), 0xbd) << i;
    }
}

}  // namespace
