// The shell-link object as the shortcut creation uses it: a saved shortcut
// reads back with the target, working folder and description that were set,
// and with nothing else filled in.
#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <winsim/win32.h>
#endif

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr const char* kFolder = "C:\\TesselConformanceLink";
constexpr const char* kAppFolder = "C:\\TesselConformanceLink\\App";
constexpr const char* kProgram = "C:\\TesselConformanceLink\\App\\A.exe";
constexpr const char* kShortcut = "C:\\TesselConformanceLink\\S.lnk";

template <typename T>
void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The fixture makes the folders and the program file, and removes them and
// the shortcut at the end, so that the one machine (or prefix) is left clean.
class ShellLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(CreateDirectoryA(kAppFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        HANDLE file = CreateFileA(kProgram, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "MZ", 2, &written, nullptr);
        CloseHandle(file);
        initialised_ = CoInitialize(nullptr);
        ASSERT_TRUE(SUCCEEDED(initialised_));
    }
    void TearDown() override {
        Release(persist_);
        Release(link_);
        if (SUCCEEDED(initialised_)) CoUninitialize();
        DeleteFileA(kShortcut);
        DeleteFileA(kProgram);
        RemoveDirectoryA(kAppFolder);
        EXPECT_TRUE(RemoveDirectoryA(kFolder)) << GetLastError();
    }
    // A fresh shell-link object and its IPersistFile.
    void NewLink() {
        Release(persist_);
        Release(link_);
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link_)),
                  S_OK);
        ASSERT_EQ(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist_)), S_OK);
    }

    HRESULT initialised_ = E_FAIL;
    IShellLinkA* link_ = nullptr;
    IPersistFile* persist_ = nullptr;
};

TEST_F(ShellLink, ASavedShortcutReadsBack) {
    WCHAR wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, kShortcut, -1, wide, MAX_PATH), 0);

    NewLink();
    EXPECT_TRUE(SUCCEEDED(link_->SetPath(kProgram)));
    EXPECT_TRUE(SUCCEEDED(link_->SetWorkingDirectory(kAppFolder)));
    EXPECT_TRUE(SUCCEEDED(link_->SetDescription("S")));
    ASSERT_EQ(persist_->Save(wide, TRUE), S_OK);
    EXPECT_NE(GetFileAttributesA(kShortcut), INVALID_FILE_ATTRIBUTES);

    NewLink();
    ASSERT_EQ(persist_->Load(wide, STGM_READ), S_OK);
    // sentinels show what each call wrote
    char text[MAX_PATH];
    std::memset(text, 0xBD, sizeof text);
    EXPECT_TRUE(SUCCEEDED(link_->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)));
    EXPECT_STREQ(text, kProgram);
    std::memset(text, 0xBD, sizeof text);
    EXPECT_EQ(link_->GetWorkingDirectory(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, kAppFolder);
    std::memset(text, 0xBD, sizeof text);
    EXPECT_EQ(link_->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "S");
    std::memset(text, 0xBD, sizeof text);
    EXPECT_EQ(link_->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "");
    // no icon location: the shell takes the program's own icon
    std::memset(text, 0xBD, sizeof text);
    int icon = -1;
    EXPECT_EQ(link_->GetIconLocation(text, MAX_PATH, &icon), S_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(icon, 0);
    int show = -1;
    EXPECT_EQ(link_->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, SW_SHOWNORMAL);
}

TEST_F(ShellLink, SavingIntoAMissingFolderFails) {
    WCHAR wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, "C:\\TesselConformanceLink\\None\\S.lnk", -1, wide, MAX_PATH), 0);
    NewLink();
    EXPECT_TRUE(SUCCEEDED(link_->SetPath(kProgram)));
    EXPECT_TRUE(FAILED(persist_->Save(wide, TRUE)));
    EXPECT_EQ(GetFileAttributesA("C:\\TesselConformanceLink\\None"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ShellLink, SavingWhereAFileStandsForTheFolderFails) {
    WCHAR wide[MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, "C:\\TesselConformanceLink\\App\\A.exe\\S.lnk", -1, wide, MAX_PATH), 0);
    NewLink();
    EXPECT_TRUE(SUCCEEDED(link_->SetPath(kProgram)));
    EXPECT_TRUE(FAILED(persist_->Save(wide, TRUE)));
}

}  // namespace
