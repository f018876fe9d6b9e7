// The system32 redirection of a 32-bit process and its per-thread switch.
#include "conformance.h"

#include <cstring>
#include <string>

namespace {

using conformance::Exists;
using conformance::WriteBytes;

using RedirectionSwitch = BOOLEAN(WINAPI*)(BOOLEAN);

// The switch as the system finds it: looked up in kernel32 by name.
RedirectionSwitch FindSwitch() {
    // The result is null when kernel32 exports no function of that name; SetUp checks for this
    // before the pointer is called.
    return reinterpret_cast<RedirectionSwitch>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "Wow64EnableWow64FsRedirection")));
}

std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

class RedirectionTest : public ::testing::Test {
protected:
    // The lookup comes before Clean because Clean calls through the pointer. A failed assertion
    // leaves SetUp at once, so Clean does not run with a null switch.
    void SetUp() override {
        redirect_ = FindSwitch();
        ASSERT_NE(redirect_, nullptr);
        Clean();
    }
    void TearDown() override {
        // TearDown still runs after a fatal failure in SetUp, when there may be no switch to call.
        if (!redirect_) return;
        Clean();
        redirect_(TRUE);
    }
    // Removes the test's files from both physical folders.
    void Clean() {
        // With redirection on, both spellings would reach SysWOW64 and a file left in the real
        // System32 would survive. Files that do not exist make DeleteFileA fail, which is ignored.
        redirect_(FALSE);
        for (const auto& path : {System32(kName), SysWow64(kName), System32(kEtcName), SysWow64(kEtcName)})
            DeleteFileA(path.c_str());
        // Tests start redirected, so those that write first need no switch call of their own.
        redirect_(TRUE);
    }
    std::string System32(const char* name) const { return windows_ + "\\System32\\" + name; }
    std::string SysWow64(const char* name) const { return windows_ + "\\SysWOW64\\" + name; }

    static constexpr const char* kName = "TesselConformance.txt";
    static constexpr const char* kEtcName = "drivers\\etc\\TesselConformance.txt";
    RedirectionSwitch redirect_ = nullptr;
    const std::string windows_ = WindowsFolder();
};

TEST_F(RedirectionTest, AFileWrittenToSystem32LandsInSysWow64) {
    ASSERT_TRUE(WriteBytes(System32(kName), "32-bit"));
    EXPECT_TRUE(Exists(System32(kName)));
    EXPECT_TRUE(Exists(SysWow64(kName)));
    // From here the same System32 path names the 64-bit folder, where nothing was written.
    ASSERT_TRUE(redirect_(FALSE));
    EXPECT_FALSE(Exists(System32(kName)));
    EXPECT_TRUE(Exists(SysWow64(kName)));
}

TEST_F(RedirectionTest, SwitchedOffSystem32IsThe64BitFolder) {
    ASSERT_TRUE(redirect_(FALSE));
    ASSERT_TRUE(WriteBytes(System32(kName), "64-bit"));
    EXPECT_FALSE(Exists(SysWow64(kName)));
    ASSERT_TRUE(redirect_(TRUE));
    // The marker proves that the error code read below was set by the failing call.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetFileAttributesA(System32(kName).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RedirectionTest, SwitchingOnAgainRestoresTheRedirection) {
    ASSERT_TRUE(WriteBytes(System32(kName), "32-bit"));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(redirect_(FALSE), TRUE);
    EXPECT_EQ(redirect_(FALSE), TRUE);  // switching twice is harmless
    // A successful switch leaves the thread's last error as it was.
    EXPECT_EQ(GetLastError(), 0xdeadbeef);
    EXPECT_FALSE(Exists(System32(kName)));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(redirect_(TRUE), TRUE);
    EXPECT_EQ(redirect_(TRUE), TRUE);
    EXPECT_EQ(GetLastError(), 0xdeadbeef);
    EXPECT_TRUE(Exists(System32(kName)));
}

TEST_F(RedirectionTest, DriversEtcIsNotRedirected) {
    ASSERT_TRUE(WriteBytes(System32(kEtcName), "hosts"));
    // The file was written with redirection on, so finding it now shows that the write went
    // straight to the real System32.
    ASSERT_TRUE(redirect_(FALSE));
    EXPECT_TRUE(Exists(System32(kEtcName)));
    EXPECT_FALSE(Exists(SysWow64(kEtcName)));
}

TEST_F(RedirectionTest, TheSystemFolderIsNamedSystem32) {
    char system[MAX_PATH];
    // The fill holds no zero, so the terminator that strlen finds comes from the call.
    std::memset(system, 0xbd, sizeof system);
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(length, std::strlen(system));
    EXPECT_EQ(lstrcmpiA(system, (windows_ + "\\system32").c_str()), 0) << system;
}

}  // namespace
