// Paths at the Windows limit. For each operation that joins paths, a root,
// folder or name is chosen so that one join reaches 258, 259, 260 and 261
// characters. The system builds paths of at most 259 characters (MAX_PATH with
// its terminator): a longer join is never handed to Windows, and each row says
// what the operation does instead. The sanitizer build watches the fixed
// buffers for writes past their end; a buffer that the caller hands in carries
// sentinels beyond its size.
#include "fileutil_support.h"
#include "fixture.h"

#include "audioconfig/codec_settings.h"
#include "audioconfig/mixer_names.h"
#include "device/codec_table.h"
#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "fileutil/shortcut.h"
#include "fileutil/tree_copy.h"
#include "infcleanup/oem_inf_registry.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/setup_options.h"
#include "tessel64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using fileutil_testing::LongestPathUsed;
using fileutil_testing::PathOfLength;
using testing::IsEmpty;

constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kDriverCaps = "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default\\DriverCaps";
constexpr const char* kMediaClass = "{4d36e96c-e325-11ce-bfc1-08002be10318}";

class PathLimitsTest : public testing_support::MachineTest {
protected:
    void TearDown() override {
        panelapp::OptionsSection = 0;
        device::SelectedCodec = device::kNoCodec;
    }

    // A folder of its own for each row, `length` characters long.
    static std::string Folder(const char* name, std::size_t row, std::size_t length) {
        return PathOfLength("C:\\" + std::string(name) + std::to_string(row), length);
    }

    // Every row ends with nothing held and no file-system path of more than 259 characters used.
    void ExpectWithinTheLimit() {
        EXPECT_LE(LongestPathUsed(m), 259u);
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
};

// ---- Module context ----

TEST_F(PathLimitsTest, ModuleContextFromALibraryPathCutByTheSystem) {
    // GetModuleFileNameA gives at most 259 characters: the cut falls in the file name,
    // which is stripped off all the same
    const std::size_t rows[] = {258, 259, 260, 261};
    for (std::size_t length : rows) {
        SCOPED_TRACE(length);
        const std::string folder = Folder("M", length, length - std::strlen("\\Tessel64.dll"));
        ASSERT_EQ((folder + "\\Tessel64.dll").size(), length);
        LoadLibraryFrom(folder);
        EXPECT_EQ(std::string(entry::ModuleDir), folder);
        EXPECT_EQ(std::string(entry::PackageRoot), folder.substr(0, folder.rfind('\\')));
    }
}

TEST_F(PathLimitsTest, SystemFolderBuiltWithTheTextTheBufferHeld) {
    // the Windows folder + "\System\" + the held text, into the caller's 260 bytes
    struct Row {
        std::size_t length;
        std::size_t result;
    };
    const Row rows[] = {{258, 258}, {259, 259}, {260, 259}, {261, 259}};
    const std::string windows = "C:\\Windows";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        char buffer[MAX_PATH + 16];
        std::memset(buffer, 0xBD, sizeof buffer);
        const std::string held(row.length - windows.size() - std::strlen("\\System\\"), 'h');
        ASSERT_EQ((windows + "\\System\\" + held).size(), row.length);
        std::memcpy(buffer, held.c_str(), held.size() + 1);
        EXPECT_EQ(entry::ResolveFolder(CSIDL_SYSTEM, buffer), 1u);
        EXPECT_EQ(std::strlen(buffer), row.result);
        for (std::size_t i = MAX_PATH; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '\xBD') << i;
    }
}

// ---- Setup options file ----

TEST_F(PathLimitsTest, SetupOptionsFileBesideThePackageRoot) {
    // PackageRoot + "\qevudio.ini"
    struct Row {
        std::size_t length;
        LONG choice;
        LONG option;
    };
    const Row rows[] = {
        {258, 2, 1},
        {259, 2, 1},
        // a root without room for the file's name: the file counts as missing
        {260, -1, -1},
        {261, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string root = Folder("R", row.length, row.length - std::strlen("\\qevudio.ini"));
        ASSERT_EQ((root + "\\qevudio.ini").size(), row.length);
        m.write_file(root + "\\qevudio.ini", "[Install1A2B3C4D]\r\nRunAudioTarn=1\r\n");
        std::snprintf(entry::PackageRoot, MAX_PATH, "%s", root.c_str());
        EXPECT_EQ(panelapp::ChooseOptionsSection("1A2B3C4D"), row.choice);
        EXPECT_EQ(panelapp::ReadSetupOption("RunAudioTarn", "1A2B3C4D"), row.option);
        EXPECT_EQ(std::string(entry::PackageRoot), root);
        ExpectWithinTheLimit();
    }
}

// ---- Codec settings ----

TEST_F(PathLimitsTest, CodecSettingsIndexFile) {
    // folder + "\DrvCaps.ini"
    struct Row {
        std::size_t length;
        LONG result;
        bool written;
    };
    const Row rows[] = {{258, 1, true}, {259, 1, true}, {260, -1, false}, {261, -1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("C", row.length, row.length - std::strlen("\\DrvCaps.ini"));
        ASSERT_EQ((folder + "\\DrvCaps.ini").size(), row.length);
        m.write_file(folder + "\\DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\r\n");
        m.write_file(folder + "\\V.ini", "RegKey$Mode=4 1\r\n");
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kDriverCaps);
        EXPECT_EQ(
            audioconfig::ImportCodecIni(kHardwareId, folder.c_str(), "DrvCaps.ini",
                                        "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps"),
            row.result);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDriverCaps, "Mode").has_value(), row.written);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, CodecSettingsValueFile) {
    // folder + "\" + the value file that an index line names
    struct Row {
        std::size_t length;
        bool written;
    };
    const Row rows[] = {
        {258, true},
        {259, true},
        // such a file cannot be opened: the line is passed over and the index still read to its end
        {260, false},
        {261, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("V", row.length, 200);
        const std::string name = std::string(row.length - folder.size() - 1 - 4, 'v') + ".ini";
        ASSERT_EQ((folder + "\\" + name).size(), row.length);
        m.write_file(folder + "\\DrvCaps.ini", "SID=0000 DEV=0000 FILE=" + name + "\r\n");
        m.write_file(folder + "\\" + name, "RegKey$Mode=4 1\r\n");
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kDriverCaps);
        EXPECT_EQ(
            audioconfig::ImportCodecIni(kHardwareId, folder.c_str(), "DrvCaps.ini",
                                        "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default\\DriverCaps"),
            1);
        EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, kDriverCaps, "Mode").has_value(), row.written);
        ExpectWithinTheLimit();
    }
}

// ---- Mixer names ----

TEST_F(PathLimitsTest, MixerNamesFile) {
    // folder + "\MixNamMd.ini"
    const std::string category = "SYSTEM\\ControlSet001\\Control\\MediaCategories\\{AUX}";
    struct Row {
        std::size_t length;
        LONG result;
        bool renamed;
    };
    const Row rows[] = {{258, 1, true}, {259, 1, true}, {260, -1, false}, {261, -1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("N", row.length, row.length - std::strlen("\\MixNamMd.ini"));
        ASSERT_EQ((folder + "\\MixNamMd.ini").size(), row.length);
        m.write_file(folder + "\\MixNamMd.ini", "Aux Input-->Side Input\r\n");
        m.set_string(HKEY_LOCAL_MACHINE, category, "Name", "Aux Input");
        EXPECT_EQ(audioconfig::ApplyMixerNames(folder.c_str()), row.result);
        EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, category, "Name"), row.renamed ? "Side Input" : "Aux Input");
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, MixerCategoryKeys) {
    // "SYSTEM\" + a control set + "\Control\MediaCategories\" + a category; the join is
    // longest through CurrentControlSet, four characters more than through ControlSet001,
    // which comes first
    constexpr std::size_t kThroughCurrent =
        std::string_view("SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\").size();
    struct Row {
        std::size_t length;
        LONG result;
    };
    const Row rows[] = {
        {258, 1},
        {259, 1},
        // renamed through ControlSet001; the longer key through CurrentControlSet does not open
        {260, -1},
        {261, -1},
    };
    m.write_file("C:\\Mix\\MixNamMd.ini", "Aux Input-->Side Input\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        m.delete_key_tree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\MediaCategories");
        const std::string category =
            "SYSTEM\\ControlSet001\\Control\\MediaCategories\\" + std::string(row.length - kThroughCurrent, 'c');
        ASSERT_EQ(category.size() + std::strlen("Current") - std::strlen("001"), row.length);
        m.set_string(HKEY_LOCAL_MACHINE, category, "Name", "Aux Input");
        EXPECT_EQ(audioconfig::ApplyMixerNames("C:\\Mix"), row.result);
        EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, category, "Name"), "Side Input");
        ExpectWithinTheLimit();
    }
}

// ---- File and folder helpers ----

TEST_F(PathLimitsTest, TreeDeleteOfAnEntry) {
    // folder + "\" + an entry's name
    struct Row {
        std::size_t length;
        bool deleted;
    };
    const Row rows[] = {
        {258, true},
        {259, true},
        // the entry is left as one whose attributes cannot be read, and so is its folder
        {260, false},
        {261, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("T", row.length, row.length - std::strlen("\\e.txt"));
        ASSERT_EQ((folder + "\\e.txt").size(), row.length);
        m.write_file(folder + "\\e.txt", "e");
        EXPECT_EQ(fileutil::DeleteTree(folder.c_str()), 0u);
        EXPECT_EQ(m.exists(folder + "\\e.txt"), !row.deleted);
        EXPECT_EQ(m.exists(folder), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, TreeDeleteListingPattern) {
    // folder + "\*.*"; the entry itself, folder + "\a", fits in every row
    struct Row {
        std::size_t length;
        bool deleted;
    };
    const Row rows[] = {
        {258, true},
        {259, true},
        // nothing is listed, so nothing inside goes and the folder stays
        {260, false},
        {261, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("P", row.length, row.length - std::strlen("\\*.*"));
        ASSERT_EQ((folder + "\\*.*").size(), row.length);
        m.write_file(folder + "\\a", "a");
        EXPECT_EQ(fileutil::DeleteTree(folder.c_str()), 0u);
        EXPECT_EQ(m.exists(folder + "\\a"), !row.deleted);
        EXPECT_EQ(m.exists(folder), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, FolderCreation) {
    // the folders above the last exist; the last one's path is the join. CreateDirectoryA keeps
    // 12 characters free below a folder, so no folder of more than 247 characters can be made.
    struct Row {
        std::size_t length;
        SetupStatus status;
    };
    const Row rows[] = {
        {247, 0},
        {248, fileutil::kFolderNotCreated},
        {258, fileutil::kFolderNotCreated},
        {259, fileutil::kFolderNotCreated},
        // never handed to Windows
        {260, fileutil::kFolderNotCreated},
        {261, fileutil::kFolderNotCreated},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string path = Folder("F", row.length, row.length);
        ASSERT_EQ(path.size(), row.length);
        m.make_folders(path.substr(0, path.rfind('\\')));
        EXPECT_EQ(fileutil::MakeDirTree(0, path.c_str()), row.status);
        EXPECT_EQ(m.exists(path), row.status == 0);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, ExistenceBelowASpecialFolder) {
    // the Program Files folder + "\" + a relative path
    const std::string program_files = "C:\\Program Files (x86)";
    struct Row {
        std::size_t length;
        DWORD exists;
    };
    const Row rows[] = {{258, 1}, {259, 1}, {260, 0}, {261, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string full = PathOfLength(program_files + "\\E" + std::to_string(row.length), row.length);
        ASSERT_EQ(full.size(), row.length);
        m.write_file(full, "x");
        EXPECT_EQ(fileutil::PathExistsUnder(CSIDL_PROGRAM_FILES, full.substr(program_files.size() + 1).c_str()),
                  row.exists);
        ExpectWithinTheLimit();
    }
}

// ---- Tree copy ----

struct CopyRow {
    std::size_t length;
    SetupStatus status;
    bool copied;
};

TEST_F(PathLimitsTest, TreeCopyOfANamedFileFromTheSource) {
    // source + "\" + the listed name
    const CopyRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // counts as a file that is not there
        {260, fileutil::kCopyMissing, false},
        {261, fileutil::kCopyMissing, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string source = Folder("S", row.length, row.length - std::strlen("\\f.ini"));
        ASSERT_EQ((source + "\\f.ini").size(), row.length);
        const std::string destination = "C:\\Dst" + std::to_string(row.length);
        m.write_file(source + "\\f.ini", "f");
        const char* const list[] = {"f.ini", nullptr};
        EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), source.c_str(), list, fileutil::kCopyExactNames),
                  row.status);
        EXPECT_EQ(m.exists(destination + "\\f.ini"), row.copied);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, TreeCopyOfANamedFileIntoTheDestination) {
    // destination + "\" + the listed name
    const CopyRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        {260, fileutil::kCopyMissing, false},
        {261, fileutil::kCopyMissing, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string destination = Folder("D", row.length, 240);
        const std::string name = std::string(row.length - destination.size() - 1 - 4, 'n') + ".ini";
        ASSERT_EQ((destination + "\\" + name).size(), row.length);
        m.write_file("C:\\Src\\" + name, "f");
        const char* const list[] = {name.c_str(), nullptr};
        EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), "C:\\Src", list, fileutil::kCopyExactNames), row.status);
        EXPECT_EQ(m.exists(destination + "\\" + name), row.copied);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, TreeCopyOfAPattern) {
    // source + "\" + the listed pattern (and the file it finds, of the same length)
    const CopyRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // counts as a pattern that yields nothing
        {260, fileutil::kCopyMissing, false},
        {261, fileutil::kCopyMissing, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string source = Folder("W", row.length, row.length - std::strlen("\\*.ini"));
        ASSERT_EQ((source + "\\*.ini").size(), row.length);
        const std::string destination = "C:\\Pat" + std::to_string(row.length);
        m.write_file(source + "\\a.ini", "a");
        const char* const list[] = {"*.ini", nullptr};
        EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), source.c_str(), list, fileutil::kCopyPatterns),
                  row.status);
        EXPECT_EQ(m.exists(destination + "\\a.ini"), row.copied);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, TreeCopyOfASubfolder) {
    // source + "\" + a subfolder + "\*.*", the listing of the subfolder's own files
    const CopyRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // the subfolder is made in the destination, but its files cannot be listed
        {260, fileutil::kCopyNoList, false},
        {261, fileutil::kCopyNoList, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string source = Folder("U", row.length, 200);
        const std::string subfolder(row.length - source.size() - 1 - std::strlen("\\*.*"), 's');
        ASSERT_EQ((source + "\\" + subfolder + "\\*.*").size(), row.length);
        const std::string destination = "C:\\Tree" + std::to_string(row.length);
        m.write_file(source + "\\" + subfolder + "\\f", "f");
        EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), source.c_str(), nullptr, fileutil::kCopyWholeTree),
                  row.status);
        EXPECT_TRUE(m.exists(destination + "\\" + subfolder));
        EXPECT_EQ(m.exists(destination + "\\" + subfolder + "\\f"), row.copied);
        ExpectWithinTheLimit();
    }
}

// ---- Shortcuts ----

TEST_F(PathLimitsTest, ShortcutFile) {
    // shortcut folder + "\" + name + ".lnk"
    struct Row {
        std::size_t length;
        SetupStatus status;
        bool saved;
    };
    const Row rows[] = {
        {258, 0, true},
        {259, 0, true},
        {260, fileutil::kLinkNotSaved, false},
        {261, fileutil::kLinkNotSaved, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder = Folder("L", row.length, 240);
        m.make_folders(folder);
        const std::string name(row.length - folder.size() - 1 - std::strlen(".lnk"), 'l');
        ASSERT_EQ((folder + "\\" + name + ".lnk").size(), row.length);
        EXPECT_EQ(fileutil::CreateShortcut(0, folder.c_str(), "C:\\App", "A.exe", name.c_str()), row.status);
        EXPECT_EQ(m.exists(folder + "\\" + name + ".lnk"), row.saved);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, ShortcutTarget) {
    // target folder + "\" + program
    struct Row {
        std::size_t length;
        SetupStatus status;
    };
    const Row rows[] = {
        {258, 0},
        {259, 0},
        // refused as the shell refuses such a target; the shortcut is saved without one
        {260, fileutil::kLinkNotFilledIn},
        {261, fileutil::kLinkNotFilledIn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string target = Folder("A", row.length, row.length - std::strlen("\\HTarn.exe"));
        ASSERT_EQ((target + "\\HTarn.exe").size(), row.length);
        const std::string folder = "C:\\Links" + std::to_string(row.length);
        EXPECT_EQ(fileutil::CreateShortcut(0, folder.c_str(), target.c_str(), "HTarn.exe", "HD ATarn"), row.status);
        EXPECT_TRUE(m.exists(folder + "\\HD ATarn.lnk"));
        ExpectWithinTheLimit();
    }
}

// ---- OEM INF removal ----

TEST_F(PathLimitsTest, InfScanOfAFile) {
    // the Windows folder + "\inf\" + a listed name
    struct Row {
        std::size_t length;
        bool deleted;
    };
    const Row rows[] = {
        {258, true},
        {259, true},
        // the file is passed over
        {260, false},
        {261, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string windows = Folder("Win", row.length, row.length - std::strlen("\\inf\\oem12345.inf"));
        m.set_windows_folder(windows);
        m.set_special_folder(CSIDL_WINDOWS, windows);
        const std::string inf = windows + "\\inf\\oem12345.inf";
        ASSERT_EQ(inf.size(), row.length);
        m.write_file(inf, std::string("%Codec% = Install, ") + kHardwareId + "\r\n");
        EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"), 0);
        EXPECT_EQ(m.exists(inf), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(PathLimitsTest, InfScanOfTheDeepestFolder) {
    // the Windows folder + "\inf\internet" + "\oem*.inf"; the file found there is as long
    struct Row {
        std::size_t length;
        bool deleted;
    };
    const Row rows[] = {
        {258, true},
        {259, true},
        // the folder is not listed
        {260, false},
        {261, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string windows = Folder("Win", row.length, row.length - std::strlen("\\inf\\internet\\oem*.inf"));
        m.set_windows_folder(windows);
        m.set_special_folder(CSIDL_WINDOWS, windows);
        const std::string inf = windows + "\\inf\\internet\\oem1.inf";
        ASSERT_EQ((windows + "\\inf\\internet\\oem*.inf").size(), row.length);
        m.write_file(inf, std::string("%Codec% = Install, ") + kHardwareId + "\r\n");
        EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"), 0);
        EXPECT_EQ(m.exists(inf), !row.deleted);
        ExpectWithinTheLimit();
    }
}

struct RegistryRow {
    std::size_t length;
    SetupStatus status;
    bool deleted;
};

class InfRegistryLimitsTest : public PathLimitsTest {
protected:
    // A device key below Enum, named "HDAUDIO\" + `device`, whose instance `instance`
    // leads to a driver key `driver` that names oem7.inf; with the INF files in place.
    void AddDevice(const std::string& device, const std::string& instance, const std::string& driver) {
        m.delete_key_tree(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\HDAUDIO");
        m.delete_key_tree(HKEY_LOCAL_MACHINE, std::string("SYSTEM\\ControlSet001\\Control\\Class\\") + kMediaClass);
        m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\HDAUDIO\\" + device + "\\" + instance, "Driver",
                     driver);
        m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Class\\" + driver, "InfPath", "oem7.inf");
        m.write_file(m.windows_folder() + "\\INF\\oem7.inf", "inf");
        m.write_file(m.windows_folder() + "\\INF\\oem7.pnf", "pnf");
    }
    bool InfFilesLeft() const {
        return m.exists(m.windows_folder() + "\\INF\\oem7.inf") || m.exists(m.windows_folder() + "\\INF\\oem7.pnf");
    }
    static constexpr std::size_t kEnum = std::string_view("SYSTEM\\CurrentControlSet\\Enum\\HDAUDIO\\").size();
    const std::string driver_ = std::string(kMediaClass) + "\\0005";
};

TEST_F(InfRegistryLimitsTest, DeviceKey) {
    // "SYSTEM\CurrentControlSet\Enum\" + the device key name; no instance below it fits then
    const RegistryRow rows[] = {
        {258, infcleanup::kInfRegistryLookup | ERROR_NO_MORE_ITEMS, false},
        {259, infcleanup::kInfRegistryLookup | ERROR_NO_MORE_ITEMS, false},
        // a name too long for a key path names no key
        {260, infcleanup::kInfRegistryLookup | ERROR_FILE_NOT_FOUND, false},
        {261, infcleanup::kInfRegistryLookup | ERROR_FILE_NOT_FOUND, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string device(row.length - kEnum, 'd');
        ASSERT_EQ(std::strlen("SYSTEM\\CurrentControlSet\\Enum\\HDAUDIO\\") + device.size(), row.length);
        AddDevice(device, "0001", driver_);
        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(("HDAUDIO\\" + device).c_str()), row.status);
        EXPECT_EQ(InfFilesLeft(), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(InfRegistryLimitsTest, InstanceKey) {
    // the device key path + "\" + an instance name
    const RegistryRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // the instance is passed over like one without a "Driver" value; there is no other
        {260, infcleanup::kInfRegistryLookup | ERROR_NO_MORE_ITEMS, false},
        {261, infcleanup::kInfRegistryLookup | ERROR_NO_MORE_ITEMS, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string device(row.length - kEnum - std::strlen("\\0001"), 'd');
        ASSERT_EQ(std::strlen("SYSTEM\\CurrentControlSet\\Enum\\HDAUDIO\\") + device.size() + std::strlen("\\0001"),
                  row.length);
        AddDevice(device, "0001", driver_);
        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(("HDAUDIO\\" + device).c_str()), row.status);
        EXPECT_EQ(InfFilesLeft(), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(InfRegistryLimitsTest, DriverKey) {
    // "SYSTEM\CurrentControlSet\Control\Class\" + the instance's "Driver" text
    constexpr std::size_t kClass = std::string_view("SYSTEM\\CurrentControlSet\\Control\\Class\\").size();
    const RegistryRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // names no key
        {260, infcleanup::kInfRegistryLookup | ERROR_FILE_NOT_FOUND, false},
        {261, infcleanup::kInfRegistryLookup | ERROR_FILE_NOT_FOUND, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string driver =
            std::string(kMediaClass) + "\\" + std::string(row.length - kClass - std::strlen(kMediaClass) - 1, '5');
        ASSERT_EQ(kClass + driver.size(), row.length);
        AddDevice("DEV_0262", "0001", driver);
        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry("HDAUDIO\\DEV_0262"), row.status);
        EXPECT_EQ(InfFilesLeft(), !row.deleted);
        ExpectWithinTheLimit();
    }
}

TEST_F(InfRegistryLimitsTest, InfFiles) {
    // the Windows folder + "\INF\" + the name from "InfPath" + ".INF" (and ".PNF")
    const RegistryRow rows[] = {
        {258, 0, true},
        {259, 0, true},
        // not deleted; the "InfPath" value was read, so the result is still 0
        {260, 0, false},
        {261, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        m.set_windows_folder(Folder("Win", row.length, row.length - std::strlen("\\INF\\OEM7.INF")));
        ASSERT_EQ((m.windows_folder() + "\\INF\\OEM7.INF").size(), row.length);
        AddDevice("DEV_0262", "0001", driver_);
        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry("HDAUDIO\\DEV_0262"), row.status);
        EXPECT_EQ(InfFilesLeft(), !row.deleted);
        ExpectWithinTheLimit();
    }
}

// ---- The sequences ----

constexpr const char* kInstalledTool = "C:\\Program Files (x86)\\QEV\\HDASetup\\PkgStage64.exe";

class SequenceLimitsTest : public PathLimitsTest {
protected:
    void SetUp() override {
        PathLimitsTest::SetUp();
        m.add_device({{kHardwareId}});
        m.register_program(kInstalledTool, Tool());
        m.set_tick_step(100);
    }

    // The library loaded from `root`\QEVHDAud, with the package's installer tool beside it.
    std::string PackageAt(const std::string& root) {
        LoadLibraryFrom(root + "\\QEVHDAud");
        const std::string tool = root + "\\QEVHDAud\\PkgStage64.exe";
        m.register_program(tool, Tool());
        return tool;
    }

    // The installer tool: an install run reports success.
    static winsim::Program Tool() {
        return [](winsim::Machine& machine, const winsim::ProcessStart& start) -> DWORD {
            if (start.command_line.ends_with(" 1"))
                machine.set_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services\\QEV HD Audio Codec Default",
                                  "UpDrvErr", 1);
            return 0;
        };
    }

    std::size_t StartsOf(const std::string& program) const {
        std::size_t starts = 0;
        for (const auto& start : m.processes()) starts += start.program == program ? 1 : 0;
        return starts;
    }
};

// PackageRoot + "\QEVHDAud\PkgStage64.exe"; the library's own path is two characters shorter
constexpr std::size_t kInstallerToolJoin = std::string_view("\\QEVHDAud\\PkgStage64.exe").size();

TEST_F(SequenceLimitsTest, InstallerToolOfTheInstall) {
    struct Row {
        std::size_t length;
        LONG result;
        std::size_t starts;
    };
    const Row rows[] = {
        {258, 0, 1},
        {259, 0, 1},
        // Windows starts no program of a longer path: the tool does not start
        {260, -1, 0},
        {261, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string tool = PackageAt(Folder("Pkg", row.length, row.length - kInstallerToolJoin));
        ASSERT_EQ(tool.size(), row.length);
        EXPECT_EQ(InstallAudio(nullptr, 0, 0), row.result);
        EXPECT_EQ(StartsOf(tool), row.starts);
        EXPECT_TRUE(m.redirection_enabled());
        ExpectWithinTheLimit();
    }
}

TEST_F(SequenceLimitsTest, InstallerToolOfTheUninstall) {
    struct Row {
        std::size_t length;
        std::size_t package_starts;
        std::size_t installed_starts;
    };
    const Row rows[] = {
        {258, 1, 0},
        {259, 1, 0},
        // the package's copy does not start: the installed copy runs instead
        {260, 0, 1},
        {261, 0, 1},
    };
    std::size_t installed_before = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string tool = PackageAt(Folder("Pkg", row.length, row.length - kInstallerToolJoin));
        ASSERT_EQ(tool.size(), row.length);
        m.register_program(kInstalledTool, Tool());
        EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);
        EXPECT_EQ(StartsOf(tool), row.package_starts);
        EXPECT_EQ(StartsOf(kInstalledTool) - installed_before, row.installed_starts);
        installed_before = StartsOf(kInstalledTool);
        EXPECT_TRUE(m.redirection_enabled());
        ExpectWithinTheLimit();
    }
}

}  // namespace
