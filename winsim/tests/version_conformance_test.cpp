// Version resources of files: GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA "\".
#include "conformance.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::WriteBytes;

// A system library: it has a version on Windows, under Wine and in winsim.
std::string Kernel32() {
    char path[MAX_PATH] = {};
    // The module handle is borrowed: GetModuleHandleA adds no reference, so there is nothing to
    // free.
    GetModuleFileNameA(GetModuleHandleA("kernel32"), path, MAX_PATH);
    return path;
}

// The order is fixed: the size call tells how large the block must be, the second call fills it,
// and the query then finds the fixed part inside it.
TEST(VersionResources, ASystemLibraryCarriesAFixedFileVersion) {
    const std::string path = Kernel32();
    // A non-zero start shows that the call itself sets the handle to 0.
    DWORD handle = 0xdeadbeef;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << path << ": error " << GetLastError();
    EXPECT_EQ(handle, 0u);
    // Sixteen bytes beyond the size passed in reveal a write past the end.
    std::vector<BYTE> block(size + 16, 0xbd);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    for (std::size_t i = size; i < block.size(); ++i) ASSERT_EQ(block[i], 0xbd) << i;

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* begin = static_cast<const BYTE*>(value);
    // The query returns a pointer into the block, not a copy, so it is valid only while the block
    // lives.
    ASSERT_TRUE(begin >= block.data() && begin + sizeof(VS_FIXEDFILEINFO) <= block.data() + size);
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    // The high word is the major version: 0x000A0000 gives 10.
    EXPECT_GE(HIWORD(info.dwFileVersionMS), 5);  // any Windows of this century
}

// A buffer one byte short still counts as success, and the last byte, outside the length given,
// keeps its filling.
TEST(VersionResources, AShortBufferGetsTheStartOfTheBlock) {
    const std::string path = Kernel32();
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 1u);
    std::vector<BYTE> block(size, 0xbd);
    EXPECT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(block[size - 1], 0xbd);
}

class VersionlessFileTest : public conformance::ScratchFolderTest {
protected:
    VersionlessFileTest() : ScratchFolderTest("Version") {}
};

struct VersionlessCase {
    const char* label;
    const char* name;
    DWORD error;
};

constexpr VersionlessCase kVersionlessCases[] = {
    {"a text file", "plain.txt", ERROR_RESOURCE_DATA_NOT_FOUND},
    {"a missing file", "missing.dll", ERROR_FILE_NOT_FOUND},
    {"below a missing folder", "missing\\missing.dll", ERROR_PATH_NOT_FOUND},
};

TEST_F(VersionlessFileTest, AFileWithoutAVersionHasNoVersionSize) {
    // Only this file is created, so the other two rows fail on a missing name and a missing
    // folder.
    ASSERT_TRUE(WriteBytes(Path("plain.txt"), "hello"));
    int index = 0;
    for (const auto& row : kVersionlessCases) {
        SCOPED_ROW(index++, row);
        DWORD handle = 0xdeadbeef;
        // Set beforehand so that an error left by an earlier call cannot pass for this one's.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(GetFileVersionInfoSizeA(Path(row.name).c_str(), &handle), 0u);
        EXPECT_EQ(GetLastError(), row.error);
        BYTE block[64];
        EXPECT_FALSE(GetFileVersionInfoA(Path(row.name).c_str(), 0, sizeof block, block));
    }
}

}  // namespace
