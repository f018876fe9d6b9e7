#include "fixture.h"

#include "entry/module_context.h"

#include <gmock/gmock.h>

#include <cstring>

using testing_support::MachineTest;
using ::testing::IsEmpty;

namespace {

class ModuleContextTest : public MachineTest {};

TEST_F(ModuleContextTest, ProcessAttachRecordsTheLibraryFolderAndThePackageRoot) {
    LoadLibraryFrom("D:\\Pkg\\QEVHDAud");
    EXPECT_STREQ(entry::ModuleDir, "D:\\Pkg\\QEVHDAud");
    EXPECT_STREQ(entry::PackageRoot, "D:\\Pkg");
}

TEST_F(ModuleContextTest, OtherNotificationsDoNothing) {
    m.set_library_path("E:\\Other\\Dir\\Tessel64.dll");
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
        EXPECT_EQ(DllMain(m.library_module(), reason, nullptr), TRUE);
    EXPECT_STREQ(entry::ModuleDir, testing_support::kModuleDir);
}

TEST_F(ModuleContextTest, ALibraryAtADriveRootGivesTheDriveForBothFolders) {
    LoadLibraryFrom("D:");
    EXPECT_STREQ(entry::ModuleDir, "D:");
    EXPECT_STREQ(entry::PackageRoot, "D:");  // no parent part: left as copied
}

struct StripCase {
    const char* path;
    DWORD capacity;
    SetupStatus status;
    const char* result;
    DWORD size;
};

TEST(StripLastComponent, Cases) {
    const StripCase cases[] = {
        {"C:\\a\\b", 260, 0, "C:\\a", 4},
        {"C:\\a\\b\\", 260, 0, "C:\\a\\", 5},
        {"C:\\", 260, 0, "", 0},
        {"name", 260, entry::kStripNoParent, "name", 0xFFFFFFFF},
        {"", 260, entry::kStripNoParent, "", 0xFFFFFFFF},  // 5
        {"\\\\", 260, entry::kStripNoParent, "\\\\", 0xFFFFFFFF},
        {"C:\\a\\\\b", 260, 0, "C:\\a\\", 5},
        {"C:\\a\\b", 4, entry::kStripNoParent, "C:\\a\\b", 4},  // no room for the terminator
        {"C:\\a\\b", 5, 0, "C:\\a", 4},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(row);
        char buffer[300];
        std::memset(buffer, 0xBD, sizeof buffer);
        std::strcpy(buffer, c.path);
        const char beyond = buffer[c.capacity];
        DWORD size = c.capacity;
        EXPECT_EQ(entry::StripLastComponent(buffer, &size), c.status);
        EXPECT_STREQ(buffer, c.result);
        EXPECT_EQ(size, c.size);
        if (c.status == 0) {
            for (DWORD i = size; i < c.capacity; ++i) ASSERT_EQ(buffer[i], 0) << i;  // zero-filled to the capacity
            EXPECT_EQ(buffer[c.capacity], beyond);                                  // and not one byte more
        }
    }
}

TEST(StripLastComponent, LongestPathsStayInsideTheirBuffer) {
    for (std::size_t length : {258u, 259u}) {
        SCOPED_TRACE(length);
        char buffer[MAX_PATH] = {};
        std::string path = "C:\\" + std::string(length - 5, 'x') + "\\y";
        ASSERT_EQ(path.size(), length);
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        DWORD size = MAX_PATH;
        EXPECT_EQ(entry::StripLastComponent(buffer, &size), 0u);
        EXPECT_EQ(size, length - 2);
    }
}

class ResolveFolderTest : public MachineTest {};

TEST_F(ResolveFolderTest, BuildsFoldersFromTheWindowsFolder) {
    m.set_windows_folder("E:\\WINNT");
    char buffer[MAX_PATH] = {};
    EXPECT_EQ(entry::ResolveFolder(CSIDL_PROGRAM_FILES, buffer), 1u);
    EXPECT_STREQ(buffer, "E:\\Program Files");
    EXPECT_EQ(entry::ResolveFolder(CSIDL_WINDOWS, buffer), 1u);
    EXPECT_STREQ(buffer, "E:\\WINNT");
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(entry::ResolveFolder(CSIDL_SYSTEM, buffer), 1u);
    EXPECT_STREQ(buffer, "E:\\WINNT\\System\\");
    std::strcpy(buffer, "extra");
    EXPECT_EQ(entry::ResolveFolder(CSIDL_SYSTEM, buffer), 1u);
    EXPECT_STREQ(buffer, "E:\\WINNT\\System\\extra");
}

TEST_F(ResolveFolderTest, LeavesOtherIdentifiersAlone) {
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY, 0}) {
        char buffer[MAX_PATH] = "untouched";
        EXPECT_EQ(entry::ResolveFolder(csidl, buffer), 0u);
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST_F(ResolveFolderTest, ALongHeldTextIsCutAtTheBuffer) {
    char buffer[MAX_PATH + 8];
    std::memset(buffer, 'q', sizeof buffer);
    buffer[MAX_PATH - 1] = '\0';
    EXPECT_EQ(entry::ResolveFolder(CSIDL_SYSTEM, buffer), 1u);
    EXPECT_EQ(std::strlen(buffer), MAX_PATH - 1u);
    EXPECT_EQ(buffer[MAX_PATH], 'q');
}

TEST_F(ResolveFolderTest, SpecialFolderFallsBackOnlyWhenAsked) {
    m.set_special_folder(CSIDL_PROGRAM_FILES, std::nullopt);
    EXPECT_EQ(entry::SpecialFolder(nullptr, CSIDL_PROGRAM_FILES, true), "C:\\Program Files");
    EXPECT_EQ(entry::SpecialFolder(nullptr, CSIDL_PROGRAM_FILES, false), std::nullopt);
    EXPECT_EQ(entry::SpecialFolder(nullptr, CSIDL_SYSTEM, false), "C:\\Windows\\system32");
    m.set_special_folder(CSIDL_COMMON_PROGRAMS, std::nullopt);
    EXPECT_EQ(entry::SpecialFolder(nullptr, CSIDL_COMMON_PROGRAMS, true), std::nullopt);
}

class WaitMsTest : public MachineTest {};

TEST_F(WaitMsTest, PausesForAtLeastTheTicksAsked) {
    m.set_ticks(5000);
    m.set_tick_step(7);
    entry::WaitMs(3000);
    EXPECT_GE(m.ticks() - 5000, 3000u);
    EXPECT_LE(m.ticks() - 5000, 3000u + 2 * 7);
}

TEST_F(WaitMsTest, ReturnsAtOnceForZeroAndForAWrappingEnd) {
    for (DWORD start : {5000u, 0xFFFFFF00u}) {
        m.set_ticks(start);
        entry::WaitMs(start == 5000 ? 0 : 0x200);
        EXPECT_EQ(m.calls_of("GetTickCount").size(), start == 5000 ? 1u : 2u);
    }
}

class RegKeyExistsTest : public MachineTest {};

TEST_F(RegKeyExistsTest, TellsWhetherTheKeyOpensForReading) {
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Here");
    EXPECT_EQ(entry::RegKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Here"), 1u);
    EXPECT_EQ(entry::RegKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Gone"), 0u);
    m.set_key_access(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Here", winsim::Access::None);
    EXPECT_EQ(entry::RegKeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Here"), 0u);
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(RegKeyExistsTest, LooksBelowSoftwareInTheThirtyTwoBitView) {
    m.create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Only64");
    m.create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Only32");
    EXPECT_EQ(entry::RegKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Only64"), 0u);
    EXPECT_EQ(entry::RegKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Only32"), 1u);
}

}  // namespace
