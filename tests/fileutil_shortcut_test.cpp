/*
 * Runs fileutil::CreateShortcut against the simulated machine m and checks the returned status,
 * the changes made, the calls avoided and the COM state left behind. Tests arrange folders and
 * faults through m, call CreateShortcut directly or through Create, then compare the journal and
 * the files. The journal holds changes that took effect, while the call record keeps growing
 * through a test, so table rows compare call counts with one taken just before. One status rule
 * runs through the tests: the last failing step decides, and a later success does not clear it.
 */
#include "fileutil/shortcut.h"

#include "fileutil/file_helpers.h"
#include "fileutil_support.h"
#include "fixture.h"
#include "platform/handles.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

using fileutil_testing::LongestPathUsed;
using fileutil_testing::PathOfLength;
using testing_support::MachineTest;
using ::testing::IsEmpty;
using Journal = std::vector<std::string>;

namespace {

struct ShortcutFields {
    std::string target, directory, description, arguments, icon;
};

// Reads a saved shortcut back through the shell-link object.
std::optional<ShortcutFields> ReadShortcut(const std::string& path) {
    // Declared first so that it is destroyed last: both interface pointers are gone before this
    // object is.
    const platform::ScopedComInit com;
    platform::ComPtr<IShellLinkA> link;
    platform::ComPtr<IPersistFile> persist;
    // The || stops at a failed CoCreateInstance, so QueryInterface is not called through an empty
    // link.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.put_void())))
        return std::nullopt;
    // Copies one char to one UTF-16 unit with no code page conversion, which is right for ASCII
    // paths such as C:\F\S.lnk and for nothing beyond them.
    const std::u16string wide(path.begin(), path.end());
    if (FAILED(persist->Load(wide.c_str(), STGM_READ))) return std::nullopt;
    // Zero-filled, so a getter that writes nothing reads back as an empty string; the getters'
    // results are not checked.
    char text[5][MAX_PATH] = {};
    int icon_index = -1;
    // SLGP_RAWPATH asks for the path as stored, without environment variables being expanded.
    link->GetPath(text[0], MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(text[1], MAX_PATH);
    link->GetDescription(text[2], MAX_PATH);
    link->GetArguments(text[3], MAX_PATH);
    link->GetIconLocation(text[4], MAX_PATH, &icon_index);
    return ShortcutFields{text[0], text[1], text[2], text[3], text[4]};
}

class CreateShortcutTest : public MachineTest {
protected:
    // The link is S.lnk in the given folder and points to C:\App\A.exe. Identifier 0 means the
    // folder is not below a special folder.
    SetupStatus Create(const char* folder = "C:\\F") {
        return fileutil::CreateShortcut(0, folder, "C:\\App", "A.exe", "S");
    }
    // Pass the apartment the thread had before the call. The initialisation count must be 0 in
    // either case, because an apartment set by the test through set_apartment does not add to it.
    void ExpectComBalanced(winsim::Machine::Apartment apartment = winsim::Machine::Apartment::None) {
        EXPECT_EQ(m.apartment(), apartment);
        EXPECT_EQ(m.com_init_count(), 0);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
};

TEST_F(CreateShortcutTest, SavesAShortcutThatReadsBack) {
    EXPECT_EQ(Create(), 0u);
    EXPECT_EQ(m.journal_text(), (Journal{"create folder C:\\F", "write file C:\\F\\S.lnk shortcut to C:\\App\\A.exe"}));
    ExpectComBalanced();
    const auto shortcut = ReadShortcut("C:\\F\\S.lnk");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->target, "C:\\App\\A.exe");
    EXPECT_EQ(shortcut->directory, "C:\\App");
    EXPECT_EQ(shortcut->description, "S");
    EXPECT_EQ(shortcut->arguments, "");
    EXPECT_EQ(shortcut->icon, "");  // the program's own icon
}

TEST_F(CreateShortcutTest, CreatesEveryMissingFolderBeforeTheSave) {
    EXPECT_EQ(Create("C:\\Deep\\Er\\F"), 0u);
    EXPECT_EQ(m.journal_text(), (Journal{
                                    "create folder C:\\Deep",
                                    "create folder C:\\Deep\\Er",
                                    "create folder C:\\Deep\\Er\\F",
                                    "write file C:\\Deep\\Er\\F\\S.lnk shortcut to C:\\App\\A.exe",
                                }));
    ExpectComBalanced();
}

TEST_F(CreateShortcutTest, AFileWhereTheFolderShouldBe) {
    m.write_file("C:\\F", "file");
    // C:\F is the file itself and counts as existing; C:\F\Sub would have to be made below a file,
    // which fails. Both end in the same status, since the save fails afterwards.
    for (const char* folder : {"C:\\F", "C:\\F\\Sub"}) {
        SCOPED_TRACE(folder);  // the folder creation reports 0, then a failure: the save decides
        EXPECT_EQ(Create(folder), fileutil::kLinkNotSaved);
        // Still empty after the write_file above: changes the test makes through m are not
        // journaled.
        EXPECT_THAT(m.journal_text(), IsEmpty());
        EXPECT_EQ(m.file("C:\\F"), "file");
        ExpectComBalanced();
    }
}

TEST_F(CreateShortcutTest, AFolderFailureStaysWhenTheSaveSucceeds) {
    // another process makes the folder between the test and the creation
    m.make_folders("C:\\F");
    // The faked "not found" sends the code on to create a folder that is already there, so the
    // creation fails. The link is then saved into the existing folder, and that success leaves the
    // folder status in place.
    m.fail({"GetFileAttributesA", ERROR_FILE_NOT_FOUND, 0, "C:\\F"});
    EXPECT_EQ(Create(), fileutil::kFolderNotCreated);
    EXPECT_TRUE(m.file("C:\\F\\S.lnk"));
    ExpectComBalanced();
}

TEST_F(CreateShortcutTest, EachStepThatFailsHasItsStatus) {
    struct Case {
        const char* label;
        std::vector<winsim::Fault> faults;
        SetupStatus status;
        // Whether S.lnk exists afterwards. It does after a refused setting, so a nonzero status
        // does not mean that there is no shortcut.
        bool saved;
    };
    const Case cases[] = {
        {"no shell-link object", {{"CoCreateInstance", ERROR_ACCESS_DENIED, 0, ""}}, fileutil::kLinkNotCreated, false},
        // a failed initialisation is not balanced, and the object then cannot be had
        {"COM not initialised", {{"CoInitialize", ERROR_NOT_ENOUGH_MEMORY, 0, ""}}, fileutil::kLinkNotCreated, false},
        {"no IPersistFile", {{"IShellLinkA::QueryInterface", ERROR_ACCESS_DENIED, 0, ""}}, fileutil::kLinkNoPersist,
         false},
        // the steps after a refused setting still run
        {"target refused", {{"IShellLinkA::SetPath", ERROR_ACCESS_DENIED, 0, ""}}, fileutil::kLinkNotFilledIn, true},
        {"working folder refused", {{"IShellLinkA::SetWorkingDirectory", ERROR_ACCESS_DENIED, 0, ""}},
         fileutil::kLinkNotFilledIn, true},  // 5
        {"description refused", {{"IShellLinkA::SetDescription", ERROR_ACCESS_DENIED, 0, ""}},
         fileutil::kLinkNotFilledIn, true},
        {"save refused", {{"IPersistFile::Save", ERROR_ACCESS_DENIED, 0, ""}}, fileutil::kLinkNotSaved, false},
        {"path not converted", {{"MultiByteToWideChar", ERROR_INVALID_PARAMETER, 0, ""}}, fileutil::kLinkNotSaved,
         false},
        {"a later failure replaces an earlier one",
         {{"IShellLinkA::SetPath", ERROR_ACCESS_DENIED, 0, ""}, {"IPersistFile::Save", ERROR_ACCESS_DENIED, 0, ""}},
         fileutil::kLinkNotSaved, false},
        // the folder is made by another process meanwhile, as above
        {"a folder failure is replaced",
         {{"GetFileAttributesA", ERROR_FILE_NOT_FOUND, 0, "C:\\F"},
          {"IShellLinkA::SetDescription", ERROR_ACCESS_DENIED, 0, ""}},
         fileutil::kLinkNotFilledIn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Faults and files outlive a row. Removing C:\F also removes the S.lnk of the row before,
        // which would spoil the check of saved. The folder is made again because the last row
        // needs it present while its attribute check says it is missing: the creation fails first,
        // then SetDescription, and the later status is returned.
        m.clear_faults();
        m.remove("C:\\F");
        m.make_folders("C:\\F");
        for (const auto& fault : c.faults) m.fail(fault);
        EXPECT_EQ(Create(), c.status);
        EXPECT_EQ(m.file("C:\\F\\S.lnk").has_value(), c.saved);
        ExpectComBalanced();
    }
}

TEST_F(CreateShortcutTest, WithoutIPersistFileNothingIsFilledIn) {
    // IPersistFile is asked for before the first setter, so a refusal here must leave SetPath
    // uncalled as well as Save.
    m.fail({"IShellLinkA::QueryInterface", ERROR_ACCESS_DENIED, 0, ""});
    EXPECT_EQ(Create(), fileutil::kLinkNoPersist);
    EXPECT_THAT(m.calls_of("IShellLinkA::SetPath"), IsEmpty());
    EXPECT_THAT(m.calls_of("IPersistFile::Save"), IsEmpty());
}

TEST_F(CreateShortcutTest, ComIsBalancedWhateverTheCallerInitialised) {
    using Apartment = winsim::Machine::Apartment;
    struct Case {
        const char* label;
        Apartment apartment;
        // CoUninitialize calls expected from one CreateShortcut. S_FALSE is a success and needs
        // its own CoUninitialize; a refused CoInitialize must not get one, or the caller's own
        // initialisation would be undone. The shortcut is still made then, as the thread already
        // has COM.
        std::size_t uninitialisations;
    };
    const Case cases[] = {
        {"no apartment", Apartment::None, 1},
        {"the caller's single-threaded apartment", Apartment::SingleThreaded, 1},  // S_FALSE, balanced
        {"the caller's multithreaded apartment", Apartment::MultiThreaded, 0},     // refused, left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.set_apartment(c.apartment);
        m.remove("C:\\F");
        const auto before = m.calls_of("CoUninitialize").size();
        EXPECT_EQ(Create(), 0u);
        EXPECT_TRUE(m.file("C:\\F\\S.lnk"));
        EXPECT_EQ(m.calls_of("CoUninitialize").size() - before, c.uninitialisations);
        ExpectComBalanced(c.apartment);
    }
}

TEST_F(CreateShortcutTest, BelowASpecialFolder) {
    for (const char* folder : {"\\Sub", "Sub"}) {
        SCOPED_TRACE(folder);
        // Without this the second spelling would find the link left by the first and prove
        // nothing.
        m.remove("C:\\Users\\Public\\Desktop\\Sub");
        EXPECT_EQ(fileutil::CreateShortcut(CSIDL_COMMON_DESKTOPDIRECTORY, folder, "C:\\App", "A.exe", "S"), 0u);
        EXPECT_TRUE(m.file("C:\\Users\\Public\\Desktop\\Sub\\S.lnk"));
    }
    m.set_special_folder(CSIDL_COMMON_DESKTOPDIRECTORY, std::nullopt);
    m.clear_journal();
    // An unresolved special folder must end the call before COM is touched, so the count of
    // CoInitialize calls may not grow.
    const auto initialised = m.calls_of("CoInitialize").size();
    EXPECT_EQ(fileutil::CreateShortcut(CSIDL_COMMON_DESKTOPDIRECTORY, "Sub", "C:\\App", "A.exe", "S"),
              fileutil::kFolderUnresolved);
    EXPECT_THAT(m.journal_text(), IsEmpty());
    EXPECT_EQ(m.calls_of("CoInitialize").size(), initialised);
}

TEST_F(CreateShortcutTest, PathsBeyondTheLimitAreNeverUsed) {
    struct Case {
        const char* label;
        std::string folder, target_folder, name;
        SetupStatus status;
        // The function that would have been handed the overlong path, and so must not be called in
        // that row.
        const char* not_called;
    };
    // The limit is 259 characters, MAX_PATH less the terminating null. The link path is 4 + 1 +
    // 252 + 4 = 261, the target 250 + 1 + 18 = 269 and the folder itself 270. In the last row not
    // even the parents that would fit are created.
    const Case cases[] = {
        {"the shortcut file", "C:\\F", "C:\\App", std::string(252, 'n'), fileutil::kLinkNotSaved,
         "IPersistFile::Save"},
        {"the target", "C:\\F", PathOfLength("C:\\T", 250), "S", fileutil::kLinkNotFilledIn, "IShellLinkA::SetPath"},
        {"the shortcut folder", PathOfLength("C:\\L", 270), "C:\\App", "S", fileutil::kLinkNotSaved,
         "CreateDirectoryA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m.remove("C:\\F");
        const auto before = m.calls_of(c.not_called).size();
        EXPECT_EQ(fileutil::CreateShortcut(0, c.folder.c_str(), c.target_folder.c_str(), "A-long-program.exe",
                                           c.name.c_str()),
                  c.status);
        EXPECT_EQ(m.calls_of(c.not_called).size(), before);
        // Looks at the calls of the whole test so far, so an overlong path in an earlier row would
        // show here too.
        EXPECT_LE(LongestPathUsed(m), 259u);
        ExpectComBalanced();
    }
}

}  // namespace
