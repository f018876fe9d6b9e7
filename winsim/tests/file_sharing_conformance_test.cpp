// Files that another program holds open, and files with more than one name (hard links).
#include "conformance.h"

#include "platform/text_pieces.h"

#include <string>

namespace {

using conformance::ReadBytes;
using conformance::WriteBytes;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle held for the test's scope, as another program would hold the file.
class Held {
public:
    // A failed open is not reported here, so a test asks opened() before it relies on the holder.
    Held(const std::string& path, DWORD access, DWORD share)
        : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    // Runs at the end of the holder's scope and so before TearDown, which could not delete a file
    // still held without FILE_SHARE_DELETE.
    ~Held() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The error of an open of `path` for reading with `share`; 0 when it opens.
DWORD ReadOpenError(const std::string& path, DWORD share) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return 0;
}

// The number of names of the file at `path`; 0 when it does not open.
DWORD LinkCount(const std::string& path) {
    // Asking for attributes alone keeps this open out of the sharing check. The flags let it open
    // a folder, and a link itself instead of its target.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return read ? info.nNumberOfLinks : 0;
}

class FileSharingTest : public conformance::ScratchFolderTest {
protected:
    FileSharingTest() : ScratchFolderTest("FileSharing") {}
    void SetUp() override {
        // The base goes first: it empties and creates the folder that options.ini is written to.
        ScratchFolderTest::SetUp();
        ASSERT_TRUE(WriteBytes(Path("options.ini"), "[Install]\r\nOption=1\r\n"));
    }
};

struct OpenCase {
    // SCOPED_ROW prints this member by name.
    const char* label;
    DWORD held_access, held_share;  // what the other program asked for
    DWORD share;                    // what our read shares
    DWORD error;                    // 0: the read opens
};

// Sharing is checked both ways. In the first row the holder allows reading, but the read does not
// share the writing that the holder already has, so it fails; adding FILE_SHARE_WRITE in the
// second row lets it open.
const OpenCase kOpenCases[] = {
    {"held for writing, a read that shares reading only", GENERIC_WRITE, FILE_SHARE_READ, FILE_SHARE_READ,
     ERROR_SHARING_VIOLATION},
    {"held for writing, a read that shares writing too", GENERIC_WRITE, FILE_SHARE_READ,
     FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
    {"held for writing, a read that shares everything", GENERIC_WRITE, FILE_SHARE_READ, kShareAll, 0},
    {"held for reading, a read that shares reading", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
     FILE_SHARE_READ, 0},
    {"held with nothing shared: no read opens", GENERIC_WRITE, 0, kShareAll, ERROR_SHARING_VIOLATION},
};

TEST_F(FileSharingTest, AnOpenSucceedsWhereTheHoldersSharingAllowsIt) {
    for (std::size_t i = 0; i < std::size(kOpenCases); ++i) {
        const OpenCase& row = kOpenCases[i];
        SCOPED_ROW(i, row);
        const Held held(Path("options.ini"), row.held_access, row.held_share);
        // Without a holder, the rows that expect 0 would pass without testing anything.
        ASSERT_TRUE(held.opened());
        EXPECT_EQ(ReadOpenError(Path("options.ini"), row.share), row.error);
    }
}

TEST_F(FileSharingTest, OurTextReaderReadsAFileHeldOpenForWriting) {
    const Held held(Path("options.ini"), GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(held.opened());
    platform::TextPieces pieces(Path("options.ini").c_str(), 80);
    ASSERT_TRUE(pieces.opened());
    // The file has CR LF here, while the piece ends in LF alone.
    EXPECT_EQ(pieces.next().value_or(""), "[Install]\n");
    EXPECT_EQ(platform::FileHoldsBytes(Path("options.ini").c_str(), "Option=1"), true);
}

TEST_F(FileSharingTest, TheProfileReaderSharesWritingAndTheWriterDoesNot) {
    const Held held(Path("options.ini"), GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(held.opened());
    char value[16] = {};
    // The result counts the characters copied without the closing null: 1 for "1".
    EXPECT_EQ(GetPrivateProfileStringA("Install", "Option", "", value, sizeof value, Path("options.ini").c_str()), 1u);
    EXPECT_STREQ(value, "1");
    // A marker value, so that an error left by an earlier call cannot pass for this one's.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WritePrivateProfileStringA("Install", "Option", "2", Path("options.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(FileSharingTest, ADeletionNeedsEveryHolderToShareDeleting) {
    {
        const Held held(Path("options.ini"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(DeleteFileA(Path("options.ini").c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    {
        const Held held(Path("options.ini"), GENERIC_READ, kShareAll);
        EXPECT_TRUE(DeleteFileA(Path("options.ini").c_str()));
    }
    // Checked after the holder has closed, since a deleted file's name can last until its last
    // handle is gone.
    EXPECT_EQ(GetFileAttributesA(Path("options.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileSharingTest, AHardLinkIsTheSameFileUnderASecondName) {
    ASSERT_TRUE(WriteBytes(Path("target.txt"), "one"));
    EXPECT_EQ(LinkCount(Path("target.txt")), 1u);
    ASSERT_TRUE(CreateHardLinkA(Path("link.txt").c_str(), Path("target.txt").c_str(), nullptr));
    EXPECT_EQ(LinkCount(Path("target.txt")), 2u);
    EXPECT_EQ(LinkCount(Path("link.txt")), 2u);

    // the attributes belong to the file: set through one name, they are read through the other
    // (Wine reports the archive bit on every file, so only these two bits are compared)
    constexpr DWORD kBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesA(Path("target.txt").c_str(), kBits));
    EXPECT_EQ(GetFileAttributesA(Path("link.txt").c_str()) & kBits, kBits);
    // This also clears the way for the steps below: CREATE_ALWAYS in WriteBytes is refused on a
    // hidden or read-only file, and DeleteFileA on a read-only one.
    ASSERT_TRUE(SetFileAttributesA(Path("link.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(Path("target.txt").c_str()) & kBits, 0u);

    // so does the content; deleting one name leaves the file under the other
    ASSERT_TRUE(WriteBytes(Path("link.txt"), "two"));
    EXPECT_EQ(ReadBytes(Path("target.txt")), "two");
    EXPECT_TRUE(DeleteFileA(Path("link.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("target.txt")), "two");
    EXPECT_EQ(LinkCount(Path("target.txt")), 1u);
}

TEST_F(FileSharingTest, HardLinkFailures) {
    ASSERT_TRUE(WriteBytes(Path("target.txt"), "one"));
    ASSERT_TRUE(WriteBytes(Path("taken.txt"), "two"));
    SetLastError(0xdeadbeef);
    // The new name comes first, the existing file second.
    EXPECT_FALSE(CreateHardLinkA(Path("taken.txt").c_str(), Path("target.txt").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateHardLinkA(Path("new.txt").c_str(), Path("missing.txt").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ReadBytes(Path("taken.txt")), "two");
}

}  // namespace
