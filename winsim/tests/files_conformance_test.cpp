// Files, folders, attributes and listings as the system uses them.
#include "conformance.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::Exists;
using conformance::ReadBytes;
using conformance::WriteBytes;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Every name that a listing of `pattern` yields, in its order.
std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// The listing order of files may differ between file systems; these tests compare sets.
std::vector<std::string> SortedWithoutCase(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    return names;
}

class FilesTest : public conformance::ScratchFolderTest {
protected:
    FilesTest() : ScratchFolderTest("Files") {}
    void MakeFile(const char* name, const char* content = "x") { ASSERT_TRUE(WriteBytes(Path(name), content)); }
    void MakeFolder(const char* name) {
        ASSERT_TRUE(CreateDirectoryA(Path(name).c_str(), nullptr)) << name << ": error " << GetLastError();
    }
};

class ListingTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        for (const char* name :
             {"a.INI", "b.ini", "c.ini.bak", "d.inix", "noext", "OEM12.INF", "oem3.pnf", "myoem1.inf", "oem.inf"})
            MakeFile(name);
        MakeFolder("x.ini");
        MakeFolder("sub");
    }
};

struct PatternCase {
    const char* label;
    const char* pattern;
    std::vector<std::string> names;  // sorted without case
};

const PatternCase kPatternCases[] = {
    // d.inix matches through its short name D~1.INI, on Windows and Wine alike
    {"*.ini: files and a folder, a long extension by its short name", "*.ini", {"a.INI", "b.ini", "d.inix", "x.ini"}},
    {"*.* also lists names without a dot",
     "*.*",
     {".", "..", "a.INI", "b.ini", "c.ini.bak", "d.inix", "myoem1.inf", "noext", "oem.inf", "OEM12.INF", "oem3.pnf",
      "sub", "x.ini"}},
    {"* lists everything",
     "*",
     {".", "..", "a.INI", "b.ini", "c.ini.bak", "d.inix", "myoem1.inf", "noext", "oem.inf", "OEM12.INF", "oem3.pnf",
      "sub", "x.ini"}},
    {"oem*.inf", "oem*.inf", {"oem.inf", "OEM12.INF"}},
    {"OEM*.INF: without case", "OEM*.INF", {"oem.inf", "OEM12.INF"}},
    // row 5
    {"*.inf", "*.inf", {"myoem1.inf", "oem.inf", "OEM12.INF"}},
    {"? is one character", "?.ini", {"a.INI", "b.ini", "x.ini"}},
    {"a plain name", "b.ini", {"b.ini"}},
    {"a plain name without case", "B.INI", {"b.ini"}},
};

TEST_F(ListingTest, WildcardsMatchAsOnWindows) {
    int index = 0;
    for (const auto& row : kPatternCases) {
        SCOPED_ROW(index++, row);
        EXPECT_EQ(SortedWithoutCase(List(Path(row.pattern))), row.names);
    }
}

TEST_F(ListingTest, DotEntriesComeFirstInASubfolder) {
    const auto names = List(Path("*.*"));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    EXPECT_EQ(List(Path("sub\\*.*")), (std::vector<std::string>{".", ".."}));
}

TEST_F(ListingTest, AListingReportsFoldersAndFiles) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0xbd, sizeof data);
    HANDLE find = FindFirstFileA(Path("x.ini").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "x.ini");
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
    ASSERT_TRUE(WriteBytes(Path("b.ini"), "12345"));
    find = FindFirstFileA(Path("B.INI").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "b.ini");  // the stored case
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    FindClose(find);
}

struct ListingErrorCase {
    const char* label;
    const char* pattern;
    DWORD error;
};

constexpr ListingErrorCase kListingErrorCases[] = {
    {"missing folder", "missing\\*.*", ERROR_PATH_NOT_FOUND},
    {"no match", "*.xyz", ERROR_FILE_NOT_FOUND},
    {"missing file", "none.ini", ERROR_FILE_NOT_FOUND},
    {"a trailing backslash", "sub\\", ERROR_FILE_NOT_FOUND},
};

TEST_F(ListingTest, FindFirstFileFailures) {
    int index = 0;
    for (const auto& row : kListingErrorCases) {
        SCOPED_ROW(index++, row);
        WIN32_FIND_DATAA data;
        SetLastError(0xdeadbeef);
        EXPECT_EQ(FindFirstFileA(Path(row.pattern).c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST_F(ListingTest, FindNextFileEndsWithNoMoreFiles) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(Path("b.ini").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    for (int call = 0; call < 2; ++call) {
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(FindNextFileA(find, &data)) << "call " << call;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << "call " << call;
    }
    EXPECT_TRUE(FindClose(find));
}

struct DeleteCase {
    const char* label;
    const char* name;
    BOOL ok;
    DWORD error;
    bool there_after;
};

constexpr DeleteCase kDeleteCases[] = {
    {"read-only file", "readonly.txt", FALSE, ERROR_ACCESS_DENIED, true},
    {"folder", "folder", FALSE, ERROR_ACCESS_DENIED, true},
    {"missing file", "missing.txt", FALSE, ERROR_FILE_NOT_FOUND, false},
    {"below a missing folder", "missing\\file.txt", FALSE, ERROR_PATH_NOT_FOUND, false},
    {"plain file", "plain.txt", TRUE, 0xdeadbeef, false},
};

TEST_F(FilesTest, DeleteFile) {
    MakeFile("plain.txt");
    MakeFile("readonly.txt");
    ASSERT_TRUE(SetFileAttributesA(Path("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    MakeFolder("folder");
    int index = 0;
    for (const auto& row : kDeleteCases) {
        SCOPED_ROW(index++, row);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(DeleteFileA(Path(row.name).c_str()), row.ok);
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_EQ(Exists(Path(row.name)), row.there_after);
    }
}

struct CopyCase {
    const char* label;
    const char* source;
    const char* target;
    BOOL fail_if_exists;
    BOOL ok;
    DWORD error;
    const char* target_after;  // the target's content afterwards; empty: no file there
};

constexpr CopyCase kCopyCases[] = {
    {"overwriting allowed", "source.txt", "target.txt", FALSE, TRUE, 0, "new"},
    {"refused when the target exists", "source.txt", "target.txt", TRUE, FALSE, ERROR_FILE_EXISTS, "old"},
    {"a new target", "source.txt", "fresh.txt", TRUE, TRUE, 0, "new"},
    {"missing source", "missing.txt", "fresh.txt", FALSE, FALSE, ERROR_FILE_NOT_FOUND, ""},
    {"target folder missing", "source.txt", "missing\\fresh.txt", FALSE, FALSE, ERROR_PATH_NOT_FOUND, ""},
    // row 5
    {"onto a folder", "source.txt", "folder", FALSE, FALSE, ERROR_ACCESS_DENIED, ""},
    {"from a folder", "folder", "fresh.txt", FALSE, FALSE, ERROR_ACCESS_DENIED, ""},
};

TEST_F(FilesTest, CopyFile) {
    MakeFile("source.txt", "new");
    MakeFolder("folder");
    int index = 0;
    for (const auto& row : kCopyCases) {
        SCOPED_ROW(index++, row);
        ASSERT_TRUE(WriteBytes(Path("target.txt"), "old"));
        DeleteFileA(Path("fresh.txt").c_str());
        SetLastError(0xdeadbeef);
        EXPECT_EQ(CopyFileA(Path(row.source).c_str(), Path(row.target).c_str(), row.fail_if_exists), row.ok);
        if (!row.ok) {
            EXPECT_EQ(GetLastError(), row.error);
        }
        EXPECT_EQ(ReadBytes(Path(row.target)), row.target_after);
    }
}

TEST_F(FilesTest, CopyFileRefusesAReadOnlyTarget) {
    SKIP_ON_WINE("a read-only file is guarded only by its Unix permission bits, which root passes");
    MakeFile("source.txt", "new");
    MakeFile("target.txt", "old");
    ASSERT_TRUE(SetFileAttributesA(Path("target.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA(Path("source.txt").c_str(), Path("target.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadBytes(Path("target.txt")), "old");
}

TEST_F(FilesTest, ACopyKeepsTheReadOnlyAttributeOfItsSource) {
    MakeFile("source.txt", "new");
    ASSERT_TRUE(SetFileAttributesA(Path("source.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFileA(Path("source.txt").c_str(), Path("copy.txt").c_str(), FALSE));
    const DWORD attributes = GetFileAttributesA(Path("copy.txt").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadBytes(Path("copy.txt")), "new");
}

struct FolderCase {
    const char* label;
    const char* name;
    BOOL ok;
    DWORD error;
};

constexpr FolderCase kRemoveFolderCases[] = {
    {"not empty", "full", FALSE, ERROR_DIR_NOT_EMPTY},
    {"a file", "file.txt", FALSE, ERROR_DIRECTORY},
    {"missing", "missing", FALSE, ERROR_FILE_NOT_FOUND},
    {"below a missing folder", "missing\\below", FALSE, ERROR_PATH_NOT_FOUND},
    {"empty", "empty", TRUE, 0xdeadbeef},
};

TEST_F(FilesTest, RemoveDirectory) {
    MakeFolder("full");
    MakeFile("full\\inside.txt");
    MakeFolder("empty");
    MakeFile("file.txt");
    int index = 0;
    for (const auto& row : kRemoveFolderCases) {
        SCOPED_ROW(index++, row);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(RemoveDirectoryA(Path(row.name).c_str()), row.ok);
        EXPECT_EQ(GetLastError(), row.error);
    }
    EXPECT_TRUE(Exists(Path("full\\inside.txt")));
    EXPECT_TRUE(Exists(Path("file.txt")));
    EXPECT_FALSE(Exists(Path("empty")));
}

TEST_F(FilesTest, RemoveDirectoryRefusesAReadOnlyFolder) {
    SKIP_ON_WINE("a folder does not keep the read-only attribute");
    MakeFolder("folder");
    ASSERT_TRUE(SetFileAttributesA(Path("folder").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(Path("folder").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RemoveDirectoryA(Path("folder").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesA(Path("folder").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(RemoveDirectoryA(Path("folder").c_str()));
}

constexpr FolderCase kCreateFolderCases[] = {
    {"an existing folder", "folder", FALSE, ERROR_ALREADY_EXISTS},
    {"an existing file", "file.txt", FALSE, ERROR_ALREADY_EXISTS},
    {"below a missing folder", "missing\\below", FALSE, ERROR_PATH_NOT_FOUND},
    {"a new folder", "new", TRUE, 0xdeadbeef},
    {"with a trailing backslash", "newer\\", TRUE, 0xdeadbeef},
};

TEST_F(FilesTest, CreateDirectory) {
    MakeFolder("folder");
    MakeFile("file.txt");
    int index = 0;
    for (const auto& row : kCreateFolderCases) {
        SCOPED_ROW(index++, row);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(CreateDirectoryA(Path(row.name).c_str(), nullptr), row.ok);
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_TRUE(GetFileAttributesA(Path(row.name).c_str()) != INVALID_FILE_ATTRIBUTES || !row.ok);
    }
    EXPECT_EQ(GetFileAttributesA(Path("newer").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FilesTest, AttributesOfFilesAndFolders) {
    MakeFile("file.txt");
    MakeFolder("folder");
    EXPECT_EQ(GetFileAttributesA(Path("file.txt").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA(Path("folder").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(Path("folder\\").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA(Path("FILE.TXT").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

    ASSERT_TRUE(SetFileAttributesA(Path("file.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesA(Path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesA(Path("file.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesA(Path("file.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

struct MissingCase {
    const char* label;
    const char* name;
    DWORD error;
};

constexpr MissingCase kMissingCases[] = {
    {"missing file", "missing.txt", ERROR_FILE_NOT_FOUND},
    {"below a missing folder", "missing\\file.txt", ERROR_PATH_NOT_FOUND},
    {"below a file", "file.txt\\below", ERROR_PATH_NOT_FOUND},
    {"below a folder name with a wildcard", "wild?\\file.txt", ERROR_INVALID_NAME},
};

TEST_F(FilesTest, AttributesOfMissingItems) {
    MakeFile("file.txt");
    int index = 0;
    for (const auto& row : kMissingCases) {
        SCOPED_ROW(index++, row);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(GetFileAttributesA(Path(row.name).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), row.error);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetFileAttributesA(Path(row.name).c_str(), FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(GetLastError(), row.error);
    }
}

struct AttributeCase {
    const char* label;
    DWORD set;
    DWORD read;
};

constexpr AttributeCase kAttributeCases[] = {
    {"FILE_ATTRIBUTE_NORMAL", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
    {"no attributes read as normal", 0, FILE_ATTRIBUTE_NORMAL},
    {"read-only alone", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
    {"hidden alone", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
    {"archive", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
    // row 5
    {"normal with others is dropped", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
};

TEST_F(FilesTest, AttributesReadBackAsSet) {
    SKIP_ON_WINE("every file reports FILE_ATTRIBUTE_ARCHIVE, so FILE_ATTRIBUTE_NORMAL reads back as 0x20");
    MakeFile("file.txt");
    int index = 0;
    for (const auto& row : kAttributeCases) {
        SCOPED_ROW(index++, row);
        ASSERT_TRUE(SetFileAttributesA(Path("file.txt").c_str(), row.set));
        EXPECT_EQ(GetFileAttributesA(Path("file.txt").c_str()), row.read);
    }
    ASSERT_TRUE(SetFileAttributesA(Path("file.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
}

// A path of exactly `length` characters: the scratch folder, a backslash and a long name.
std::string PathOfLength(const std::string& folder, std::size_t length) {
    return folder + "\\" + std::string(length - folder.size() - 1, 'a');
}

TEST_F(FilesTest, APathOf259CharactersWorks) {
    const std::string path = PathOfLength(root_, 259);
    ASSERT_TRUE(WriteBytes(path, "long"));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::strlen(data.cFileName), 259 - root_.size() - 1);
    FindClose(find);
    EXPECT_TRUE(CopyFileA(path.c_str(), Path("short.txt").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(Path("short.txt")), "long");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(Exists(path));
}

struct PathCall {
    const char* label;
    BOOL (*call)(const char* path, const char* short_path);
};

const PathCall kPathCalls[] = {
    {"GetFileAttributesA", [](const char* path, const char*) -> BOOL {
         return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
     }},
    {"SetFileAttributesA", [](const char* path, const char*) { return SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL); }},
    {"CreateFileA", [](const char* path, const char*) -> BOOL {
         HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
         if (file == INVALID_HANDLE_VALUE) return FALSE;
         CloseHandle(file);
         return TRUE;
     }},
    {"FindFirstFileA", [](const char* path, const char*) -> BOOL {
         WIN32_FIND_DATAA data;
         HANDLE find = FindFirstFileA(path, &data);
         if (find == INVALID_HANDLE_VALUE) return FALSE;
         FindClose(find);
         return TRUE;
     }},
    {"DeleteFileA", [](const char* path, const char*) { return DeleteFileA(path); }},
    // row 5
    {"CreateDirectoryA", [](const char* path, const char*) { return CreateDirectoryA(path, nullptr); }},
    {"RemoveDirectoryA", [](const char* path, const char*) { return RemoveDirectoryA(path); }},
    {"CopyFileA from it", [](const char* path, const char* short_path) { return CopyFileA(path, short_path, FALSE); }},
};

void ExpectEveryCallRefuses(const std::string& path, const std::string& short_path) {
    int index = 0;
    for (const auto& row : kPathCalls) {
        SCOPED_ROW(index++, row);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(row.call(path.c_str(), short_path.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    }
}

TEST_F(FilesTest, APathOf261CharactersIsRefused) {
    MakeFile("short.txt");
    ExpectEveryCallRefuses(PathOfLength(root_, 261), Path("short.txt"));
}

TEST_F(FilesTest, APathOf260CharactersIsRefused) {
    SKIP_ON_WINE("the ANSI functions take paths of 260 characters; Windows keeps a path and its zero within MAX_PATH");
    MakeFile("short.txt");
    ExpectEveryCallRefuses(PathOfLength(root_, 260), Path("short.txt"));
}

TEST_F(FilesTest, CreateDirectoryLeavesRoomForAnEightDotThreeName) {
    SKIP_ON_WINE("CreateDirectoryA takes any path within MAX_PATH; Windows keeps 12 characters free below the folder");
    const std::string fits = PathOfLength(root_, 247);
    EXPECT_TRUE(CreateDirectoryA(fits.c_str(), nullptr));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryA(PathOfLength(root_, 248).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
