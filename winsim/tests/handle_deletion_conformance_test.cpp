// Acting on an entry through its own handle: the path the system gives for the handle, the
// attributes and the deletion set through it, and a link opened as itself.
#include "conformance.h"

#include <cstring>
#include <string>

namespace {

using conformance::WriteBytes;

constexpr DWORD kEntryAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

// An entry held open for deletion for the test's scope.
class Entry {
public:
    explicit Entry(const std::string& path, DWORD access = kEntryAccess)
        : handle_(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              kEntryFlags, nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~Entry() { close(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD error() const { return error_; }
    HANDLE get() const { return handle_; }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // The error of the call, 0 when it succeeds.
    DWORD SetAttributes(DWORD attributes) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        SetLastError(0xdeadbeef);
        return SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic) ? 0 : GetLastError();
    }
    DWORD Dispose(bool wanted = true) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = wanted ? TRUE : FALSE;
        SetLastError(0xdeadbeef);
        return SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition)
                   ? 0
                   : GetLastError();
    }
    std::string FinalPath() const {
        char path[MAX_PATH + 8];
        const DWORD length = GetFinalPathNameByHandleA(handle_, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        return length && length < sizeof path ? std::string(path, length) : std::string("(error ") +
                                                                                std::to_string(GetLastError()) + ")";
    }

private:
    HANDLE handle_;
    DWORD error_;
};

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// The bits that the deletions reset; Wine keeps a file's archive bit through FileBasicInfo.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
DWORD KeptBits(const std::string& path) { return GetFileAttributesA(path.c_str()) & kKeptBits; }

class HandleDeletionTest : public conformance::ScratchFolderTest {
protected:
    HandleDeletionTest() : ScratchFolderTest("HandleDeletion") {}
    void SetUp() override {
        ScratchFolderTest::SetUp();
        ASSERT_TRUE(CreateDirectoryA(Path("Folder").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(Path("Folder\\Inside.txt"), "inside"));
        ASSERT_TRUE(WriteBytes(Path("File.txt"), "file"));
    }
    std::string Local(std::string_view name) const { return "\\\\?\\" + Path(name); }
};

TEST_F(HandleDeletionTest, TheFinalPathIsTheEntrysOwnWithItsStoredCase) {
    struct Case {
        const char* label;
        std::string opened_as;
        std::string final_path;
    };
    const Case cases[] = {
        {"a file", Path("File.txt"), Local("File.txt")},
        {"a folder", Path("Folder"), Local("Folder")},
        {"a file in a folder, named in other case", Path("FOLDER\\inside.TXT"), Local("Folder\\Inside.txt")},
        {"a path with a dot component", Path("Folder\\.\\Inside.txt"), Local("Folder\\Inside.txt")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_ROW(i, row);
        Entry entry(row.opened_as, FILE_READ_ATTRIBUTES);
        ASSERT_TRUE(entry.opened()) << "error " << entry.error();
        EXPECT_EQ(entry.FinalPath(), row.final_path);
    }
}

TEST_F(HandleDeletionTest, AFinalPathThatDoesNotFitIsNotWritten) {
    Entry entry(Path("File.txt"), FILE_READ_ATTRIBUTES);
    ASSERT_TRUE(entry.opened());
    const std::size_t length = Local("File.txt").size();
    char buffer[MAX_PATH];
    std::memset(buffer, 0xbd, sizeof buffer);
    // Windows asks for the size with the terminator, Wine for the length: both more than was given
    const DWORD needed = GetFinalPathNameByHandleA(entry.get(), buffer, static_cast<DWORD>(length), 0);
    EXPECT_GE(needed, length);
    for (std::size_t i = length; i < sizeof buffer; ++i) ASSERT_EQ(static_cast<unsigned char>(buffer[i]), 0xbd) << i;
    EXPECT_EQ(GetFinalPathNameByHandleA(entry.get(), buffer, static_cast<DWORD>(length + 1), 0), length);
    EXPECT_EQ(std::string(buffer), Local("File.txt"));
}

TEST_F(HandleDeletionTest, AttributesSetThroughTheHandle) {
    Entry entry(Path("File.txt"));
    ASSERT_TRUE(entry.opened());
    EXPECT_EQ(entry.SetAttributes(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_EQ(KeptBits(Path("File.txt")), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY});
    // 0 leaves them as they are
    EXPECT_EQ(entry.SetAttributes(0), 0u);
    EXPECT_EQ(KeptBits(Path("File.txt")), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(entry.SetAttributes(FILE_ATTRIBUTE_NORMAL), 0u);
    EXPECT_EQ(KeptBits(Path("File.txt")), 0u);
}

// Windows' documentation: FileBasicInfo needs FILE_WRITE_ATTRIBUTES (docs/real-windows-checks.md).
TEST_F(HandleDeletionTest, AttributesNeedTheRightToWriteThem) {
    SKIP_ON_WINE("Wine sets attributes through a handle opened without the right to write them");
    Entry entry(Path("File.txt"), FILE_READ_ATTRIBUTES | DELETE);
    ASSERT_TRUE(entry.opened());
    EXPECT_EQ(entry.SetAttributes(FILE_ATTRIBUTE_HIDDEN), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(Attributes(Path("File.txt")), DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

TEST_F(HandleDeletionTest, AFileGoesWhenItsHandleCloses) {
    Entry entry(Path("File.txt"));
    ASSERT_TRUE(entry.opened());
    EXPECT_EQ(entry.Dispose(), 0u);
    entry.close();
    EXPECT_EQ(Attributes(Path("File.txt")), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HandleDeletionTest, ADeletionTakenBackLeavesTheFile) {
    Entry entry(Path("File.txt"));
    ASSERT_TRUE(entry.opened());
    EXPECT_EQ(entry.Dispose(), 0u);
    EXPECT_EQ(entry.Dispose(false), 0u);
    entry.close();
    EXPECT_EQ(Attributes(Path("File.txt")), DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

TEST_F(HandleDeletionTest, DeletionNeedsTheRightToDelete) {
    Entry entry(Path("File.txt"), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    ASSERT_TRUE(entry.opened());
    EXPECT_EQ(entry.Dispose(), DWORD{ERROR_ACCESS_DENIED});
    entry.close();
    EXPECT_NE(Attributes(Path("File.txt")), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HandleDeletionTest, AReadOnlyFileGoesOnlyOnceItsBitIsCleared) {
    ASSERT_TRUE(SetFileAttributesA(Path("File.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    Entry entry(Path("File.txt"));
    ASSERT_TRUE(entry.opened()) << "a read-only file opens for deletion: error " << entry.error();
    EXPECT_EQ(entry.Dispose(), DWORD{ERROR_ACCESS_DENIED});
    EXPECT_EQ(entry.SetAttributes(FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_EQ(entry.Dispose(), 0u);
    entry.close();
    EXPECT_EQ(Attributes(Path("File.txt")), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HandleDeletionTest, AFolderGoesOnlyOnceItIsEmpty) {
    Entry folder(Path("Folder"));
    ASSERT_TRUE(folder.opened()) << "error " << folder.error();
    EXPECT_EQ(folder.Dispose(), DWORD{ERROR_DIR_NOT_EMPTY});
    {
        Entry inside(Path("Folder\\Inside.txt"));
        ASSERT_TRUE(inside.opened());
        EXPECT_EQ(inside.Dispose(), 0u);
    }
    EXPECT_EQ(folder.Dispose(), 0u);
    EXPECT_NE(Attributes(Path("Folder")), INVALID_FILE_ATTRIBUTES) << "not before its handle closes";
    folder.close();
    EXPECT_EQ(Attributes(Path("Folder")), INVALID_FILE_ATTRIBUTES);
}

// The error of a listing of the folder, 0 when it opens.
DWORD ListingError(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return GetLastError();
    FindClose(listing);
    return 0;
}

TEST_F(HandleDeletionTest, AFolderHeldWithTheRightToDeleteCannotBeListed) {
    {
        Entry held(Path("Folder"), FILE_READ_ATTRIBUTES | SYNCHRONIZE);
        ASSERT_TRUE(held.opened());
        EXPECT_EQ(ListingError(Path("Folder")), 0u) << "held for its attributes only";
    }
    Entry held(Path("Folder"));
    ASSERT_TRUE(held.opened());
    EXPECT_EQ(ListingError(Path("Folder")), DWORD{ERROR_SHARING_VIOLATION});
}

TEST_F(HandleDeletionTest, AFolderOpensOnlyWithTheBackupFlag) {
    HANDLE folder = CreateFileA(Path("Folder").c_str(), kEntryAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_EQ(folder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
}

// Windows' documentation: with the reparse-point flag the link itself is opened, so its final
// path is its own, its attributes say it is a link, and its deletion leaves what it leads to.
// Wine 8's CreateSymbolicLinkA makes nothing, and Wine opens what a link leads to even with the
// flag (docs/real-windows-checks.md).
TEST_F(HandleDeletionTest, ALinkOpenedWithTheReparsePointFlagIsTheLinkItself) {
    if (!CreateSymbolicLinkA(Path("Link").c_str(), Path("Folder").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        Attributes(Path("Link")) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no link through CreateSymbolicLinkA (Wine 8 succeeds and makes nothing)";
    {
        Entry through(Path("Link\\Inside.txt"), FILE_READ_ATTRIBUTES);
        ASSERT_TRUE(through.opened());
        EXPECT_EQ(through.FinalPath(), Local("Folder\\Inside.txt")) << "a path through a link ends where it leads";
    }
    Entry link(Path("Link"));
    ASSERT_TRUE(link.opened()) << "error " << link.error();
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(link.get(), &info));
    EXPECT_EQ(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
              DWORD{FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY});
    EXPECT_EQ(link.FinalPath(), Local("Link"));
    EXPECT_EQ(link.Dispose(), 0u) << "a link to a folder that is not empty is itself empty";
    link.close();
    EXPECT_EQ(Attributes(Path("Link")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Attributes(Path("Folder\\Inside.txt")), DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

}  // namespace
