#include "fileutil/file_helpers.h"

#include "fileutil_support.h"
#include "fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using fileutil_testing::LongestPathUsed;
using fileutil_testing::PathOfLength;
using testing_support::MachineTest;
using testing_support::Subjects;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Journal = std::vector<std::string>;

namespace {

// ---- DeleteFileForced ----

class DeleteFileForcedTest : public MachineTest {};

TEST_F(DeleteFileForcedTest, Cases) {
    m.write_file("C:\\D\\plain.txt", "p");
    // Attributes 0x1 and 0x2 together make 0x3; clearing only the read-only bit leaves the 0x2
    // expected in the journal. The bit has to go first because DeleteFileA refuses a read-only
    // file.
    m.write_file("C:\\D\\ro.txt", "r", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    m.write_file("C:\\D\\busy.txt", "b");
    m.set_file_access("C:\\D\\busy.txt", winsim::Access::ReadOnly);  // in use: sharing violation
    m.make_folders("C:\\D\\Sub");
    struct Case {
        const char* label;
        const char* path;
        SetupStatus status;
        Journal journal;
    };
    // The last two statuses carry the Windows error in their low bits: 0x05 is access denied and
    // 0x20, decimal 32, is a sharing violation. A missing file has a status of its own instead.
    // The rows that fail expect an empty journal, so no attributes may have been changed on the
    // way.
    const Case cases[] = {
        {"a plain file", "C:\\D\\plain.txt", 0, {"delete file C:\\D\\plain.txt"}},
        {"read-only and hidden: only the read-only bit goes",
         "C:\\D\\ro.txt",
         0,
         {"set attributes C:\\D\\ro.txt 0x2", "delete file C:\\D\\ro.txt"}},
        {"a missing file", "C:\\D\\none.txt", fileutil::kDeleteNoFile, {}},
        {"a folder: access denied", "C:\\D\\Sub", 0xE6010005, {}},
        {"a file in use: sharing violation", "C:\\D\\busy.txt", 0xE6010020, {}},  // 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Keeps the deletions of earlier rows out of this row's comparison.
        m.clear_journal();
        EXPECT_EQ(fileutil::DeleteFileForced(c.path), c.status);
        EXPECT_EQ(m.journal_text(), c.journal);
    }
    EXPECT_TRUE(m.exists("C:\\D\\Sub"));
    EXPECT_TRUE(m.exists("C:\\D\\busy.txt"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

// ---- DeleteTree ----

class DeleteTreeTest : public MachineTest {
protected:
    // Covers what the delete must cope with: an empty folder, two nested levels, read-only files
    // that carry a second attribute, and a hidden file that is not read-only. The names also fix
    // the expected order, as entries are met by name without regard to case: a.txt, Empty, Sub,
    // z.txt.
    void MakeTree() {
        m.write_file("C:\\T\\a.txt", "a", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        m.make_folders("C:\\T\\Empty");
        m.write_file("C:\\T\\Sub\\b.txt", "b", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
        m.write_file("C:\\T\\Sub\\Deeper\\c.txt", "c");
        m.write_file("C:\\T\\z.txt", "z", FILE_ATTRIBUTE_HIDDEN);
    }
};

TEST_F(DeleteTreeTest, RemovesNestedReadOnlyTreesDepthFirst) {
    MakeTree();
    EXPECT_EQ(fileutil::DeleteTree("C:\\T"), 0u);
    EXPECT_EQ(m.journal_text(), (Journal{
                                    "set attributes C:\\T\\a.txt 0x20",
                                    "delete file C:\\T\\a.txt",
                                    "remove folder C:\\T\\Empty",
                                    "set attributes C:\\T\\Sub\\b.txt 0x4",
                                    "delete file C:\\T\\Sub\\b.txt",
                                    "delete file C:\\T\\Sub\\Deeper\\c.txt",
                                    "remove folder C:\\T\\Sub\\Deeper",
                                    "remove folder C:\\T\\Sub",
                                    "delete file C:\\T\\z.txt",
                                    "remove folder C:\\T",
                                }));
    // two working buffers for each folder: T, Empty, Sub, Deeper
    EXPECT_EQ(Subjects(m, "LocalAlloc"), Journal(8, "261"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(DeleteTreeTest, WhatCannotBeDeletedStaysWithTheFoldersAboveIt) {
    struct Case {
        const char* label;
        std::function<void(winsim::Machine&)> obstacle;
        // What m.tree lists below C:\T afterwards. C:\T itself is not in the list, though it stays
        // too because it is not empty.
        Journal left;
    };
    // In the first row c.txt goes but locked.dll stays, which keeps Deeper, Sub and C:\T. In the
    // second row Deeper is emptied, yet the folder itself cannot be removed, with the same effect
    // on those above it.
    const Case cases[] = {
        {"a file in use",
         [](winsim::Machine& m) {
             m.write_file("C:\\T\\Sub\\Deeper\\locked.dll", "x");
             m.set_file_access("C:\\T\\Sub\\Deeper\\locked.dll", winsim::Access::ReadOnly);
         },
         {"C:\\T\\Sub", "C:\\T\\Sub\\Deeper", "C:\\T\\Sub\\Deeper\\locked.dll"}},
        // only files have their read-only bit cleared
        {"a read-only folder",
         [](winsim::Machine& m) { m.set_attributes("C:\\T\\Sub\\Deeper", FILE_ATTRIBUTE_READONLY); },
         {"C:\\T\\Sub", "C:\\T\\Sub\\Deeper"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove("C:\\T");
        // The tree comes before the obstacle, because the second row sets an attribute on a folder
        // that MakeTree creates.
        MakeTree();
        c.obstacle(m);
        // The status is 0 although entries remain: a failure on a single entry is not reported, so
        // a caller cannot take 0 to mean that the tree is gone.
        EXPECT_EQ(fileutil::DeleteTree("C:\\T"), 0u);
        EXPECT_EQ(m.tree("C:\\T"), c.left);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(DeleteTreeTest, AMissingPathIsReportedAndNothingIsTaken) {
    EXPECT_EQ(fileutil::DeleteTree("C:\\Nowhere"), fileutil::kTreeNoPath);
    // The path is checked before the working buffers are allocated.
    EXPECT_THAT(m.calls_of("LocalAlloc"), IsEmpty());
    EXPECT_THAT(m.journal_text(), IsEmpty());
}

TEST_F(DeleteTreeTest, AFileGivenAsTheFolderStays) {
    m.write_file("C:\\T\\file.txt", "f");
    // Unlike a missing path, this gives 0, and the file is neither deleted nor has its attributes
    // changed.
    EXPECT_EQ(fileutil::DeleteTree("C:\\T\\file.txt"), 0u);
    EXPECT_EQ(m.file("C:\\T\\file.txt"), "f");
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(DeleteTreeTest, WithoutItsBuffersItDeletesNothing) {
    // The number picks which LocalAlloc call fails. Both buffers of the top folder are needed
    // before the first deletion, so either failure must leave the tree whole. When the second
    // fails, the first must still be freed, which the open_resources check covers.
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth == 1 ? "the pattern buffer" : "the entry buffer");
        m.clear_faults();
        m.remove("C:\\T");
        MakeTree();
        const auto before = m.tree("C:\\T");
        m.fail({"LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, nth, ""});
        // The same status as for a missing path, so callers cannot tell the two apart.
        EXPECT_EQ(fileutil::DeleteTree("C:\\T"), fileutil::kTreeNoPath);
        EXPECT_THAT(m.journal_text(), IsEmpty());
        EXPECT_EQ(m.tree("C:\\T"), before);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

// A junction in a staging folder must never lead the delete into its target,
// which may be anyone's files.
class DeleteTreeJunctionTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.write_file("C:\\Users\\Victim\\Documents\\secret.txt", "s");
        m.write_file("C:\\Users\\Victim\\Documents\\Sub\\deep.txt", "d", FILE_ATTRIBUTE_READONLY);
        victim_ = m.tree("C:\\Users\\Victim");
    }
    void ExpectVictimUntouched() {
        EXPECT_EQ(m.tree("C:\\Users\\Victim"), victim_);
        EXPECT_EQ(m.attributes("C:\\Users\\Victim\\Documents\\Sub\\deep.txt"), FILE_ATTRIBUTE_READONLY);
        for (const auto& subject : Subjects(m, "FindFirstFileA"))
            EXPECT_THAT(subject, ::testing::Not(::testing::HasSubstr("Link")));
    }
    Journal victim_;
};

TEST_F(DeleteTreeJunctionTest, LinksBelowTheTreeAreRemovedAsLinks) {
    m.write_file("C:\\Windows\\Temp\\Stage\\a.txt", "a");
    m.make_file_link("C:\\Windows\\Temp\\Stage\\flink", "C:\\Users\\Victim\\Documents\\secret.txt");
    m.make_junction("C:\\Windows\\Temp\\Stage\\Link", "C:\\Users\\Victim\\Documents");
    // Link2 sits one folder down and points above the target of Link, so links have to be
    // recognised at each level and not just in the top folder.
    m.make_junction("C:\\Windows\\Temp\\Stage\\Inner\\Link2", "C:\\Users\\Victim");
    EXPECT_EQ(fileutil::DeleteTree("C:\\Windows\\Temp\\Stage"), 0u);
    // The file link goes through the file deletion and the junctions through the folder removal,
    // and neither is followed. Inner can only be removed once Link2 has gone from it.
    EXPECT_EQ(m.journal_text(), (Journal{
                                    "delete file C:\\Windows\\Temp\\Stage\\a.txt",
                                    "delete file C:\\Windows\\Temp\\Stage\\flink (link)",
                                    "remove folder C:\\Windows\\Temp\\Stage\\Inner\\Link2 (junction)",
                                    "remove folder C:\\Windows\\Temp\\Stage\\Inner",
                                    "remove folder C:\\Windows\\Temp\\Stage\\Link (junction)",
                                    "remove folder C:\\Windows\\Temp\\Stage",
                                }));
    // two working buffers each for Stage and Inner: no link is entered
    EXPECT_EQ(m.calls_of("LocalAlloc").size(), 4u);
    ExpectVictimUntouched();
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(DeleteTreeJunctionTest, ALinkGivenAsTheFolderIsRemovedAsALink) {
    struct Case {
        const char* label;
        // Both functions that make links have this signature, so one loop can run either through
        // the pointer.
        void (winsim::Machine::*make)(std::string_view, std::string_view);
        const char* target;
        const char* journal;
    };
    const Case cases[] = {
        {"a junction", &winsim::Machine::make_junction, "C:\\Users\\Victim\\Documents",
         "remove folder C:\\Windows\\Temp\\Stage (junction)"},
        {"a file link", &winsim::Machine::make_file_link, "C:\\Users\\Victim\\Documents\\secret.txt",
         "delete file C:\\Windows\\Temp\\Stage (link)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        (m.*c.make)("C:\\Windows\\Temp\\Stage", c.target);
        m.clear_journal();
        EXPECT_EQ(fileutil::DeleteTree("C:\\Windows\\Temp\\Stage"), 0u);
        EXPECT_EQ(m.journal_text(), Journal{c.journal});
        EXPECT_FALSE(m.exists("C:\\Windows\\Temp\\Stage"));
        // The folder here is called Stage, which the "Link" check in ExpectVictimUntouched would
        // not match. Requiring no listing at all shows that the link is recognised before the
        // first FindFirstFileA.
        EXPECT_THAT(m.calls_of("FindFirstFileA"), IsEmpty());
        ExpectVictimUntouched();
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(DeleteTreeTest, PathsBeyondTheLimitAreNeverUsed) {
    struct Case {
        const char* label;
        std::size_t folder_length;
        bool short_deleted;
        // Entries expected in the folder afterwards. The folder stays in both rows because it is
        // not empty.
        std::size_t left;
    };
    // In the first row short.txt comes to 240 + 1 + 9 = 250 characters, within the 259 allowed, so
    // it is deleted although its neighbour is skipped.
    const Case cases[] = {
        // 240 + 1 + 25 characters: the long entry is left, like one that cannot be read
        {"an entry too long", 240, true, 1},
        // 256 + "\*.*" is 260 characters: nothing is listed
        {"a listing pattern too long", 256, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = PathOfLength("C:\\L", c.folder_length);
        // The folder built by PathOfLength lies below C:\L, so this clears the whole chain left by
        // the row before.
        m.remove("C:\\L");
        m.write_file(folder + "\\short.txt", "s");
        m.write_file(folder + "\\" + std::string(25, 'n'), "l");
        m.clear_journal();
        // An entry skipped for its length does not change the status, like one that cannot be
        // deleted.
        EXPECT_EQ(fileutil::DeleteTree(folder.c_str()), 0u);
        EXPECT_EQ(m.journal_text(), c.short_deleted ? Journal{"delete file " + folder + "\\short.txt"} : Journal{});
        EXPECT_EQ(m.list(folder).size(), c.left);
        EXPECT_LE(LongestPathUsed(m), 259u);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

// ---- MakeDirTree ----

class MakeDirTreeTest : public MachineTest {};

TEST_F(MakeDirTreeTest, WalksEachFolderOfThePathInOrder) {
    EXPECT_EQ(fileutil::MakeDirTree(0, "C:\\A\\B\\C"), 0u);
    EXPECT_THAT(Subjects(m, "GetFileAttributesA"), ElementsAre("C:", "C:\\A", "C:\\A\\B", "C:\\A\\B\\C"));
    EXPECT_EQ(m.journal_text(),
              (Journal{"create folder C:\\A", "create folder C:\\A\\B", "create folder C:\\A\\B\\C"}));

    m.clear_journal();
    EXPECT_EQ(fileutil::MakeDirTree(0, "C:\\A\\B\\C"), 0u);
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(MakeDirTreeTest, AFailedCreationIsReportedAndTheWalkGoesOn) {
    struct Case {
        const char* label;
        std::function<void(winsim::Machine&)> obstacle;
        Journal tried;
        Journal journal;
    };
    const Case cases[] = {
        // the file counts as existing and is left as it is
        {"a file where a folder should be",
         [](winsim::Machine& m) { m.write_file("C:\\A", "file"); },
         {"C:\\A\\B", "C:\\A\\B\\C"},
         {}},
        {"a creation refused",
         [](winsim::Machine& m) { m.fail({"CreateDirectoryA", ERROR_ACCESS_DENIED, 1, "C:\\A\\B"}); },
         {"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"},
         {"create folder C:\\A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove("C:\\A");
        m.clear_faults();
        c.obstacle(m);
        const auto before = m.calls_of("CreateDirectoryA").size();
        m.clear_journal();
        EXPECT_EQ(fileutil::MakeDirTree(0, "C:\\A\\B\\C"), fileutil::kFolderNotCreated);
        EXPECT_EQ(m.journal_text(), c.journal);
        const auto tried = Subjects(m, "CreateDirectoryA");
        EXPECT_EQ(Journal(tried.begin() + before, tried.end()), c.tried);
    }
}

TEST_F(MakeDirTreeTest, IdentifierAndBackslashCases) {
    m.make_folders("C:\\Work");
    // With identifier 0 the path "\X\Y" becomes the relative "X\Y", which lands below the current
    // folder. Setting that folder makes the result predictable.
    m.set_current_folder("C:\\Work");
    struct Case {
        const char* label;
        int csidl;
        const char* path;
        Journal journal;
    };
    const Journal below_program_files = {"create folder C:\\Program Files (x86)\\X",
                                         "create folder C:\\Program Files (x86)\\X\\Y"};
    // Empty components are skipped, so doubled and trailing backslashes create nothing extra. A
    // path with no component at all is no error: the status is 0 and nothing is created.
    const Case cases[] = {
        {"below a special folder, leading backslash", CSIDL_PROGRAM_FILES, "\\X\\Y", below_program_files},
        {"below a special folder, no leading backslash", CSIDL_PROGRAM_FILES, "X\\Y", below_program_files},
        {"doubled and trailing backslashes", CSIDL_PROGRAM_FILES, "X\\\\Y\\", below_program_files},
        {"identifier 0 loses the leading backslash", 0, "\\X\\Y",
         {"create folder C:\\Work\\X", "create folder C:\\Work\\X\\Y"}},
        {"no component", CSIDL_PROGRAM_FILES, "\\\\", {}},  // 5
        {"an empty path", 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both places a row may create in are cleared, otherwise a later row would find X there
        // and journal nothing.
        m.remove("C:\\Program Files (x86)\\X");
        m.remove("C:\\Work\\X");
        m.clear_journal();
        EXPECT_EQ(fileutil::MakeDirTree(c.csidl, c.path), 0u);
        EXPECT_EQ(m.journal_text(), c.journal);
    }
}

TEST_F(MakeDirTreeTest, AFolderTheShellDoesNotGive) {
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, std::nullopt);
    EXPECT_EQ(fileutil::MakeDirTree(CSIDL_COMMON_PROGRAMS, "X"), fileutil::kFolderUnresolved);
    EXPECT_THAT(m.journal_text(), IsEmpty());
    // the folders that can be built from the Windows folder are
    m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
    EXPECT_EQ(fileutil::MakeDirTree(CSIDL_PROGRAM_FILES, "X"), 0u);
    // Shows that the fallback was used: the shell's own answer in the test above is C:\Program
    // Files (x86), while the built one has no suffix.
    EXPECT_EQ(m.journal_text(), Journal{"create folder C:\\Program Files\\X"});
}

TEST_F(MakeDirTreeTest, AFolderBeyondTheLimitIsNotCreated) {
    // The first 240 characters fit and are created. The next component brings the path to 240 + 1
    // + 25 = 266, over the limit of 259, and \k lies further still.
    const std::string first = PathOfLength("C:", 240);
    const std::string beyond = first + "\\" + std::string(25, 'n');  // 266 characters
    EXPECT_EQ(fileutil::MakeDirTree(0, (beyond + "\\k").c_str()), fileutil::kFolderNotCreated);
    EXPECT_TRUE(m.exists(first));
    // The last folder tried is the 240-character one, so neither longer path reached
    // CreateDirectoryA. What was created before the limit stays.
    EXPECT_EQ(m.calls_of("CreateDirectoryA").back().subject, first);
    EXPECT_LE(LongestPathUsed(m), 259u);
}

// ---- PathExistsUnder ----

class PathExistsUnderTest : public MachineTest {};

TEST_F(PathExistsUnderTest, Cases) {
    m.write_file("C:\\D\\f.txt", "f");
    m.make_folders("C:\\Program Files (x86)\\App");
    struct Case {
        const char* label;
        int csidl;
        std::string path;
        DWORD result;
        const char* tested;  // the path whose attributes are read; null: none
    };
    const Case cases[] = {
        {"a file", 0, "C:\\D\\f.txt", 1, "C:\\D\\f.txt"},
        {"a folder", 0, "C:\\D", 1, "C:\\D"},
        {"missing", 0, "C:\\D\\none", 0, "C:\\D\\none"},
        {"below a special folder, leading backslash", CSIDL_PROGRAM_FILES, "\\App", 1,
         "C:\\Program Files (x86)\\App"},
        {"below a special folder, no leading backslash", CSIDL_PROGRAM_FILES, "App", 1,
         "C:\\Program Files (x86)\\App"},  // 5
        {"missing below a special folder", CSIDL_PROGRAM_FILES, "None", 0, "C:\\Program Files (x86)\\None"},
        {"beyond the limit once joined", CSIDL_PROGRAM_FILES, std::string(240, 'x'), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto before = m.calls_of("GetFileAttributesA").size();
        EXPECT_EQ(fileutil::PathExistsUnder(c.csidl, c.path.c_str()), c.result);
        const auto tested = Subjects(m, "GetFileAttributesA");
        if (c.tested)
            EXPECT_THAT(std::vector<std::string>(tested.begin() + before, tested.end()), ElementsAre(c.tested));
        else
            EXPECT_EQ(tested.size(), before);
    }
    EXPECT_THAT(m.journal_text(), IsEmpty());
}

TEST_F(PathExistsUnderTest, AFolderTheShellDoesNotGive) {
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, std::nullopt);
    EXPECT_EQ(fileutil::PathExistsUnder(CSIDL_COMMON_PROGRAMS, "X"), fileutil::kFolderUnresolved);
    m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
    // The folder is made where the fallback points, without the (x86) suffix, so a result of 1
    // shows that the path was built from the Windows folder, as in MakeDirTree.
    m.make_folders("C:\\Program Files\\App");
    EXPECT_EQ(fileutil::PathExistsUnder(CSIDL_PROGRAM_FILES, "App"), 1u);
}

}  // namespace
