#include "fileutil/tree_copy.h"

#include "fileutil/file_helpers.h"
#include "fileutil_support.h"
#include "fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using fileutil_testing::LongestPathUsed;
using fileutil_testing::PathOfLength;
using testing_support::MachineTest;
using testing_support::Subjects;
using ::testing::Contains;
using ::testing::IsEmpty;
using Journal = std::vector<std::string>;
using List = std::vector<const char*>;

namespace {

// One small source tree for every mode: files (one hidden), a subfolder named
// like an INI file, empty subfolders at two levels, and a read-only file in the
// destination that every copy must replace.
class CopyTreeTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write_file("C:\\Src\\a.ini", "a");
        m.write_file("C:\\Src\\b.ini", "b");
        m.write_file("C:\\Src\\c.txt", "c", FILE_ATTRIBUTE_HIDDEN);
        m.make_folders("C:\\Src\\Empty");
        m.write_file("C:\\Src\\Nested\\deep.ini", "deep");
        m.make_folders("C:\\Src\\Nested\\Hollow");
        m.write_file("C:\\Src\\x.ini\\inner.txt", "inner");
        ResetDestination();
    }
    void ResetDestination() {
        m.clear_faults();
        m.remove("C:\\Dst");
        m.write_file("C:\\Dst\\a.ini", "old", FILE_ATTRIBUTE_READONLY);
        m.clear_journal();
    }
    // The list with its terminating null entry.
    static List Terminated(List list) {
        list.push_back(nullptr);
        return list;
    }
};

struct ListCase {
    const char* label;
    List list;
    SetupStatus status;
    Journal journal;
};

const char* const kReplaceA[] = {"set attributes C:\\Dst\\a.ini 0x80", "copy file C:\\Dst\\a.ini from C:\\Src\\a.ini"};

TEST_F(CopyTreeTest, ExactNamesKeepTheLastFailure) {
    const ListCase cases[] = {
        {"present names", {"a.ini", "c.txt"}, 0,
         {kReplaceA[0], kReplaceA[1], "copy file C:\\Dst\\c.txt from C:\\Src\\c.txt"}},
        {"one absent", {"a.ini", "none.ini"}, fileutil::kCopyMissing, {kReplaceA[0], kReplaceA[1]}},
        {"a later success keeps the failure", {"none.ini", "b.ini"}, fileutil::kCopyMissing,
         {"copy file C:\\Dst\\b.ini from C:\\Src\\b.ini"}},
        {"a pattern is a plain name", {"*.ini"}, fileutil::kCopyMissing, {}},
        {"a folder does not copy", {"x.ini"}, fileutil::kCopyFailed, {}},  // 5
        {"absent after a failed copy", {"x.ini", "none.ini"}, fileutil::kCopyMissing, {}},
        {"a failed copy after an absent one", {"none.ini", "x.ini"}, fileutil::kCopyFailed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDestination();
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", Terminated(c.list).data(), fileutil::kCopyExactNames),
                  c.status);
        EXPECT_EQ(m.journal_text(), c.journal);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(CopyTreeTest, PatternsCopyWhatTheListingYields) {
    const ListCase cases[] = {
        // x.ini is a folder: tried, fails, and the result stays 0
        {"two files and a folder match", {"*.ini"}, 0,
         {kReplaceA[0], kReplaceA[1], "copy file C:\\Dst\\b.ini from C:\\Src\\b.ini"}},
        {"a pattern without matches", {"*.ini", "*.none"}, fileutil::kCopyMissing,
         {kReplaceA[0], kReplaceA[1], "copy file C:\\Dst\\b.ini from C:\\Src\\b.ini"}},
        {"a later match keeps the failure", {"*.none", "c.*"}, fileutil::kCopyMissing,
         {"copy file C:\\Dst\\c.txt from C:\\Src\\c.txt"}},
        {"a single-character wildcard", {"?.txt"}, 0, {"copy file C:\\Dst\\c.txt from C:\\Src\\c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDestination();
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", Terminated(c.list).data(), fileutil::kCopyPatterns),
                  c.status);
        EXPECT_EQ(m.journal_text(), c.journal);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
    ResetDestination();
    fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", Terminated({"*.ini"}).data(), fileutil::kCopyPatterns);
    EXPECT_THAT(Subjects(m, "CopyFileA"), Contains("C:\\Src\\x.ini -> C:\\Dst\\x.ini"));
    EXPECT_EQ(m.file("C:\\Dst\\a.ini"), "a");
}

TEST_F(CopyTreeTest, AllFilesCopiesTheFilesOfOneLevel) {
    EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", nullptr, fileutil::kCopyAllFiles), 0u);
    EXPECT_EQ(m.journal_text(), (Journal{kReplaceA[0], kReplaceA[1], "copy file C:\\Dst\\b.ini from C:\\Src\\b.ini",
                                         "copy file C:\\Dst\\c.txt from C:\\Src\\c.txt"}));
    EXPECT_EQ(m.file("C:\\Dst\\a.ini"), "a");
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(CopyTreeTest, WholeTreeReproducesTheStructure) {
    EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", nullptr, fileutil::kCopyWholeTree), 0u);
    EXPECT_EQ(m.tree("C:\\Dst"), (Journal{
                                     "C:\\Dst\\a.ini",
                                     "C:\\Dst\\b.ini",
                                     "C:\\Dst\\c.txt",
                                     "C:\\Dst\\Empty",
                                     "C:\\Dst\\Nested",
                                     "C:\\Dst\\Nested\\deep.ini",
                                     "C:\\Dst\\Nested\\Hollow",
                                     "C:\\Dst\\x.ini",
                                     "C:\\Dst\\x.ini\\inner.txt",
                                 }));
    EXPECT_EQ(m.file("C:\\Dst\\a.ini"), "a");
    EXPECT_EQ(m.file("C:\\Dst\\x.ini\\inner.txt"), "inner");
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(CopyTreeTest, WholeTreeReportsTheLastSubfolder) {
    struct Case {
        const char* label;
        const char* refused;  // the destination folder whose creation fails
        SetupStatus status;
    };
    // listing order: Empty, Nested, x.ini
    const Case cases[] = {
        {"the last subfolder fails", "C:\\Dst\\x.ini", fileutil::kCopyNoDestination},
        {"an earlier failure is overwritten", "C:\\Dst\\Empty", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResetDestination();
        m.fail({"CreateDirectoryA", ERROR_ACCESS_DENIED, 0, c.refused});
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", "C:\\Src", nullptr, fileutil::kCopyWholeTree), c.status);
        EXPECT_FALSE(m.exists(c.refused));
        EXPECT_TRUE(m.exists("C:\\Dst\\Nested\\Hollow"));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(CopyTreeTest, ASourceThatCannotBeListed) {
    for (int mode : {fileutil::kCopyAllFiles, fileutil::kCopyWholeTree}) {
        SCOPED_TRACE(mode);
        m.remove("C:\\Out");
        m.clear_journal();
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Out", "C:\\Missing", nullptr, mode), fileutil::kCopyNoList);
        EXPECT_EQ(m.journal_text(), Journal{"create folder C:\\Out"});
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(CopyTreeTest, ATrailingBackslashDoublesInThePrefix) {
    EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst\\", "C:\\Src", Terminated({"b.ini"}).data(), fileutil::kCopyExactNames),
              0u);
    EXPECT_THAT(Subjects(m, "CopyFileA"), ::testing::ElementsAre("C:\\Src\\b.ini -> C:\\Dst\\\\b.ini"));
    EXPECT_EQ(m.file("C:\\Dst\\b.ini"), "b");
}

TEST_F(CopyTreeTest, ModesThatNeedAListGetNone) {
    struct Case {
        const char* label;
        int mode;
        bool list_given;  // a list holding only its terminating null
    };
    const Case cases[] = {
        {"exact names, no list", 0, false},
        {"exact names, empty list", 0, true},
        {"patterns, no list", 1, false},
        {"patterns, empty list", 1, true},
        {"an undefined mode with the bit of 2 clear", 4, false},  // 5
    };
    const char* const empty[] = {nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Out", "C:\\Src", c.list_given ? empty : nullptr, c.mode),
                  fileutil::kCopyNoList);
    }
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.calls_of("GetFileAttributesA"), IsEmpty());
}

TEST_F(CopyTreeTest, AnUndefinedModeCreatesTheDestinationOnly) {
    struct Case {
        const char* label;
        int mode;
        bool list_given;
    };
    const Case cases[] = {
        {"mode 3", 3, false},
        {"mode 5 with a list", 5, true},
        {"mode 7", 7, false},
        {"mode 8 with a list", 8, true},
        {"every bit set", -1, false},  // 5
    };
    const auto list = Terminated({"a.ini"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove("C:\\Out");
        m.clear_journal();
        EXPECT_EQ(fileutil::CopyTree(0, "C:\\Out", "C:\\Src", c.list_given ? list.data() : nullptr, c.mode),
                  fileutil::kCopyBadMode);
        EXPECT_EQ(m.journal_text(), Journal{"create folder C:\\Out"});
    }
}

TEST_F(CopyTreeTest, ADestinationThatCannotBeMade) {
    m.write_file("C:\\Blocked", "file");
    EXPECT_EQ(fileutil::CopyTree(0, "C:\\Blocked\\Out", "C:\\Src", Terminated({"a.ini"}).data(),
                                 fileutil::kCopyExactNames),
              fileutil::kCopyNoDestination);
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.calls_of("CopyFileA"), IsEmpty());
}

TEST_F(CopyTreeTest, BelowASpecialFolder) {
    for (const char* destination : {"\\App", "App"}) {
        SCOPED_TRACE(destination);
        m.remove("C:\\Program Files (x86)\\App");
        m.clear_journal();
        EXPECT_EQ(fileutil::CopyTree(CSIDL_PROGRAM_FILES, destination, "C:\\Src", Terminated({"a.ini"}).data(),
                                     fileutil::kCopyExactNames),
                  0u);
        EXPECT_EQ(m.journal_text(), (Journal{"create folder C:\\Program Files (x86)\\App",
                                             "copy file C:\\Program Files (x86)\\App\\a.ini from C:\\Src\\a.ini"}));
    }
}

TEST_F(CopyTreeTest, ASpecialFolderThatCannotBeHad) {
    const auto list = Terminated({"a.ini"});
    // the folder creation finds no folder
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, std::nullopt);
    EXPECT_EQ(fileutil::CopyTree(CSIDL_COMMON_PROGRAMS, "App", "C:\\Src", list.data(), fileutil::kCopyExactNames),
              fileutil::kCopyNoDestination);
    EXPECT_THAT(m.journal_text(), IsEmpty());

    // the folder is there for the creation but gone for the prefix
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
    m.fail({"SHGetSpecialFolderPathA", ERROR_ACCESS_DENIED, 2, ""});
    EXPECT_EQ(fileutil::CopyTree(CSIDL_COMMON_PROGRAMS, "App", "C:\\Src", list.data(), fileutil::kCopyExactNames),
              fileutil::kFolderUnresolved);
    EXPECT_EQ(m.journal_text(),
              Journal{"create folder C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\App"});
}

TEST_F(CopyTreeTest, ItemsBeyondTheLimitCountAsMissing) {
    // 245 + 1 + 9 characters fit; 245 + 1 + 30 do not
    const std::string destination = PathOfLength("C:\\Long", 245);
    const std::string long_name = "a-name-that-is-long-enough.txt";
    m.write_file("C:\\LSrc\\short.txt", "s");
    m.write_file("C:\\LSrc\\" + long_name, "l");
    m.write_file("C:\\LSrc\\Sub-with-a-long-enough-name\\f.txt", "f");
    struct Case {
        const char* label;
        int mode;
        List list;
        SetupStatus status;
    };
    const Case cases[] = {
        {"exact names", fileutil::kCopyExactNames, {long_name.c_str(), "short.txt"}, fileutil::kCopyMissing},
        {"patterns", fileutil::kCopyPatterns, {"*.txt"}, 0},
        {"all files", fileutil::kCopyAllFiles, {}, 0},
        // the one subfolder does not fit: the status of a source that cannot be listed
        {"whole tree", fileutil::kCopyWholeTree, {}, fileutil::kCopyNoList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove(destination);
        m.make_folders(destination);
        m.clear_journal();
        const auto list = Terminated(c.list);
        EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), "C:\\LSrc", c.list.empty() ? nullptr : list.data(),
                                     c.mode),
                  c.status);
        EXPECT_EQ(m.journal_text(), Journal{"copy file " + destination + "\\short.txt from C:\\LSrc\\short.txt"});
        EXPECT_LE(LongestPathUsed(m), 259u);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
