// SetupUninstallOEMInfA on INF files of the Windows INF folder, without devices.
//
// What Wine 8 shows of it, and winsim does the same: with SUOI_FORCEDELETE the .inf is deleted and
// the call returns TRUE; a missing file or no name is refused; a read-only file is refused as
// DeleteFileA refuses it; a name with a folder in it is taken as it stands. Wine has no driver
// store and installs no devices from INF files, so what the call does about devices installed with
// the INF and about packages in the store cannot be shown here: winsim models those from Windows'
// documentation (tests/device_test.cpp, DriverStoreModel) and docs/real-windows-checks.md lists
// them for a real Windows.
#include "conformance.h"

#ifdef _WIN32
#include <setupapi.h>
#endif

#include <string>

namespace {

using conformance::Exists;
using conformance::WriteBytes;

// Files of unusual numbers in the INF folder, removed before and after each test.
class InfUninstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        char windows[MAX_PATH] = {};
        ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
        inf_ = std::string(windows) + "\\inf";
        CreateDirectoryA(inf_.c_str(), nullptr);
        CreateDirectoryA((inf_ + "\\other").c_str(), nullptr);
        Clean();
    }
    void TearDown() override { Clean(); }

    std::string Path(const std::string& name) const { return inf_ + "\\" + name; }
    ::testing::AssertionResult Put(const std::string& name) {
        return WriteBytes(Path(name), "[Version]\r\nSignature=\"$Windows NT$\"\r\n");
    }

private:
    void Clean() {
        for (const char* name : {"oem9901.inf", "oem9901.pnf", "oem9902.inf", "oem9903.inf", "other\\oem9904.inf",
                                 "oem9905.inf", "oem9905.pnf"}) {
            SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(Path(name).c_str());
        }
    }
    std::string inf_;
};

struct Row {
    const char* label;
    const char* file;  // written first; nullptr: none
    DWORD attributes;
    const char* name;  // passed to the call
    BOOL result;
    DWORD error;       // when the call fails
    bool file_left;
};

TEST_F(InfUninstallTest, ForcedOnFilesOfTheInfFolder) {
    const Row rows[] = {
        {"a plain name", "oem9901.inf", FILE_ATTRIBUTE_NORMAL, "oem9901.inf", TRUE, 0, false},
        {"the name in another case", "oem9902.inf", FILE_ATTRIBUTE_NORMAL, "OEM9902.INF", TRUE, 0, false},
        {"no such file", nullptr, 0, "oem9902.inf", FALSE, ERROR_FILE_NOT_FOUND, false},
        {"no name", nullptr, 0, nullptr, FALSE, ERROR_INVALID_PARAMETER, false},
        {"a read-only file", "oem9903.inf", FILE_ATTRIBUTE_READONLY, "oem9903.inf", FALSE, ERROR_ACCESS_DENIED, true},
        // the caller must pass a plain name: a folder in it is followed
        {"a name with a folder in it", "other\\oem9904.inf", FILE_ATTRIBUTE_NORMAL, "other\\oem9904.inf", TRUE, 0, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_ROW(i, row);
        if (row.file) {
            ASSERT_TRUE(Put(row.file));
            SetFileAttributesA(Path(row.file).c_str(), row.attributes);
        }
        SetLastError(0xdeadbeef);
        const BOOL result = SetupUninstallOEMInfA(row.name, SUOI_FORCEDELETE, nullptr);
        const DWORD error = GetLastError();
        EXPECT_EQ(result, row.result);
        if (!row.result) {
            EXPECT_EQ(error, row.error);
        }
        if (row.file) {
            EXPECT_EQ(Exists(Path(row.file)), row.file_left);
        }
    }
}

// Windows' documentation: the call uninstalls the .inf and its .pnf, and without the force flag it
// refuses only while a device is installed with the INF (here none is).
TEST_F(InfUninstallTest, TheInfGoesWithItsPnfAndWithoutTheForceFlagWhenNoDeviceUsesIt) {
    SKIP_ON_WINE("Wine 8 leaves the .pnf, and without SUOI_FORCEDELETE returns TRUE and deletes nothing");
    ASSERT_TRUE(Put("oem9901.inf"));
    ASSERT_TRUE(Put("oem9901.pnf"));
    ASSERT_TRUE(Put("oem9905.inf"));
    ASSERT_TRUE(Put("oem9905.pnf"));
    EXPECT_TRUE(SetupUninstallOEMInfA("oem9901.inf", SUOI_FORCEDELETE, nullptr));
    EXPECT_TRUE(SetupUninstallOEMInfA("oem9905.inf", 0, nullptr));
    for (const char* name : {"oem9901.inf", "oem9901.pnf", "oem9905.inf", "oem9905.pnf"})
        EXPECT_FALSE(Exists(Path(name))) << name;
}

}  // namespace
