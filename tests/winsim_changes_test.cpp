// winsim's changes between two calls: a hook runs once, just before the call it waits for, and
// an exchange swaps two entries at once while the handles open on them keep their entries.
#include <winsim/machine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

class ChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m.write_file("C:\\Tree\\Sub\\a.txt", "a");
        m.write_file("C:\\Tree\\Sub\\b.txt", "b");
        m.write_file("C:\\Victim\\a.txt", "victim");
        m.make_junction("C:\\Elsewhere\\Link", "C:\\Victim");
    }
    // The exchange that a race makes: the folder becomes the link, the link's place the folder.
    static void Swap(winsim::Machine& machine) { machine.exchange("C:\\Tree\\Sub", "C:\\Elsewhere\\Link"); }

    winsim::Machine m;
};

TEST_F(ChangesTest, AHookRunsOnceJustBeforeTheNthCall) {
    const std::uint64_t first = m.faultable_calls();
    m.before_call(first + 1, Swap);
    EXPECT_NE(GetFileAttributesA("C:\\Tree\\Sub\\b.txt"), INVALID_FILE_ATTRIBUTES) << "before the swap";
    EXPECT_EQ(GetFileAttributesA("C:\\Tree\\Sub\\b.txt"), INVALID_FILE_ATTRIBUTES) << "after it: the victim's folder";
    EXPECT_TRUE(m.exists("C:\\Elsewhere\\Link\\b.txt"));
    EXPECT_EQ(GetFileAttributesA("C:\\Tree\\Sub") & FILE_ATTRIBUTE_REPARSE_POINT, DWORD{FILE_ATTRIBUTE_REPARSE_POINT});
    // once only: a second swap would have put the folder back
    EXPECT_EQ(GetFileAttributesA("C:\\Tree\\Sub\\b.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ChangesTest, AHookBelowAFolderWaitsForTheFirstCallOnAPathInIt) {
    m.before_call_below("C:\\TREE\\Sub", Swap);
    GetFileAttributesA("C:\\Tree\\Subway");  // a name that only begins like it
    GetFileAttributesA("C:\\Tree");
    EXPECT_EQ(m.file("C:\\Tree\\Sub\\a.txt"), "a");
    EXPECT_EQ(GetFileAttributesA("C:\\Tree\\Sub\\a.txt"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
    EXPECT_EQ(m.file("C:\\Tree\\Sub\\a.txt"), "victim") << "swapped just before that call";
}

TEST_F(ChangesTest, AHandleKeepsItsEntryWhereverTheEntryIsMoved) {
    HANDLE file = CreateFileA("C:\\Tree\\Sub\\a.txt", DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Swap(m);
    char path[MAX_PATH];
    ASSERT_GT(GetFinalPathNameByHandleA(file, path, sizeof path, 0), 0u);
    EXPECT_STREQ(path, "\\\\?\\C:\\Elsewhere\\Link\\a.txt");
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition));
    CloseHandle(file);
    EXPECT_EQ(m.file("C:\\Victim\\a.txt"), "victim");
    EXPECT_THAT(m.list("C:\\Elsewhere\\Link"), ElementsAre("b.txt"));
    EXPECT_THAT(m.journal_text(), ElementsAre("delete file C:\\Elsewhere\\Link\\a.txt"));
}

TEST_F(ChangesTest, ADeletionWaitsForTheLastHandle) {
    m.hold_file("C:\\Tree\\Sub\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    HANDLE file = CreateFileA("C:\\Tree\\Sub\\a.txt", DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition));
    CloseHandle(file);
    EXPECT_TRUE(m.exists("C:\\Tree\\Sub\\a.txt")) << "the other program holds it still";
    m.release_held_files();
    EXPECT_FALSE(m.exists("C:\\Tree\\Sub\\a.txt"));
}

}  // namespace
