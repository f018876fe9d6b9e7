// Paths at the Windows limit. Windows takes paths of at most 259 characters
// (MAX_PATH with its terminator), and CreateDirectoryA makes no folder of more
// than 247 (it keeps 12 characters free below a folder). Each place where the
// library joins a path, a join site, lays out a fresh machine so that its join
// is 247, 248 or 258 to 261 characters long, and says what its operation does
// at that length. A join of more than 259 characters is never handed to
// Windows, and every run ends with nothing held. The sanitizer build watches
// the fixed buffers for writes past their end; a buffer that the caller hands
// in carries sentinels beyond its size.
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
#include "names.h"
#include "panelapp/setup_options.h"
#include "tessel64.h"

#include <winsim/machine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using fileutil_testing::LongestPathUsed;
using fileutil_testing::PathOfLength;
using testing_support::kInstalledTool;
using testing_support::LoadLibraryFrom;
using testing::IsEmpty;

constexpr std::size_t kLongestPath = MAX_PATH - 1;
constexpr std::size_t kLongestFolder = kLongestPath - 12;
// each join site is run at each of these lengths, around the two limits
constexpr std::size_t kLengths[] = {247, 248, 258, 259, 260, 261};

constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kMediaClass = "{4d36e96c-e325-11ce-bfc1-08002be10318}";

bool Fits(std::size_t join) { return join <= kLongestPath; }

// A folder `length` characters long.
std::string Folder(std::size_t length) { return PathOfLength("C:\\L", length); }

// A fresh machine with the library loaded from the package, as testing_support::MachineTest has it;
// the choices that the library keeps between calls are forgotten with it.
struct LoadedMachine {
    LoadedMachine() { LoadLibraryFrom(m, testing_support::kModuleDir); }
    ~LoadedMachine() { entry::ResetProcessState(); }
    LoadedMachine(const LoadedMachine&) = delete;
    LoadedMachine& operator=(const LoadedMachine&) = delete;

    winsim::Machine m;
};

// ---- OEM INF removal through the registry ----

constexpr std::size_t kEnum = std::string_view(names::kEnumRoot).size() + std::string_view("HDAUDIO\\").size();
constexpr std::size_t kClass = std::string_view(names::kClassRoot).size();
const std::string kDriver = std::string(kMediaClass) + "\\0005";

// A device key below Enum, named "HDAUDIO\" + `device`, whose instance 0001 leads to the
// driver key `driver` that names oem7.inf; with the INF files in place.
void AddDevice(winsim::Machine& m, const std::string& device, const std::string& driver) {
    // below the roots as stored; the lengths measured are of the library's paths through CurrentControlSet
    m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum\\HDAUDIO\\" + device + "\\0001", "Driver", driver);
    m.set_string(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Class\\" + driver, "InfPath", "oem7.inf");
    m.write_file(m.windows_folder() + "\\INF\\oem7.inf", "inf");
    m.write_file(m.windows_folder() + "\\INF\\oem7.pnf", "pnf");
}

bool InfFilesLeft(const winsim::Machine& m) {
    return m.exists(m.windows_folder() + "\\INF\\oem7.inf") || m.exists(m.windows_folder() + "\\INF\\oem7.pnf");
}

// ---- The sequences ----

// PackageRoot + "\QEVHDAud\PkgStage64.exe"; the library's own path is two characters shorter
constexpr std::size_t kInstallerToolJoin = std::string_view("\\QEVHDAud\\PkgStage64.exe").size();

// The installer tool: an install run reports success.
winsim::Program InstallerTool() {
    return [](winsim::Machine& machine, const winsim::ProcessStart& start) -> DWORD {
        if (start.command_line.ends_with(" 1"))
            machine.set_dword(HKEY_LOCAL_MACHINE, testing_support::kServiceKey, "UpDrvErr", 1);
        return 0;
    };
}

// The codec device, the installed copy of the installer tool, and the library loaded from
// `root`\QEVHDAud with the package's own copy beside it, which is returned.
std::string PackageAt(winsim::Machine& m, const std::string& root) {
    m.add_device({{kHardwareId}});
    m.register_program(kInstalledTool, InstallerTool());
    m.set_tick_step(100);
    LoadLibraryFrom(m, root + "\\QEVHDAud");
    const std::string tool = root + "\\QEVHDAud\\PkgStage64.exe";
    m.register_program(tool, InstallerTool());
    return tool;
}

std::size_t StartsOf(const winsim::Machine& m, const std::string& program) {
    std::size_t starts = 0;
    for (const auto& start : m.processes()) starts += start.program == program ? 1 : 0;
    return starts;
}

// ---- The join sites ----

struct JoinSite {
    const char* label;
    // Lays `m` out so that the site's join is `length` characters, runs the operation and
    // checks what it finds.
    void (*run)(winsim::Machine& m, std::size_t length);
};

const JoinSite kJoinSites[] = {
    // ---- Module context ----

    // GetModuleFileNameA gives at most 259 characters: the cut falls in the file name,
    // which is stripped off all the same
    {"module context from a library path cut by the system",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(length - std::strlen("\\Tessel64.dll"));
         ASSERT_EQ((folder + "\\Tessel64.dll").size(), length);
         LoadLibraryFrom(m, folder);
         EXPECT_EQ(std::string(entry::ModuleDir), folder);
         EXPECT_EQ(std::string(entry::PackageRoot), folder.substr(0, folder.rfind('\\')));
     }},
    // the Windows folder + "\System\" + the held text, into the caller's 260 bytes
    {"system folder built with the text the buffer held",
     [](winsim::Machine&, std::size_t length) {
         const std::string windows = "C:\\Windows";
         char buffer[MAX_PATH + 16];
         std::memset(buffer, 0xBD, sizeof buffer);
         const std::string held(length - windows.size() - std::strlen("\\System\\"), 'h');
         ASSERT_EQ((windows + "\\System\\" + held).size(), length);
         std::memcpy(buffer, held.c_str(), held.size() + 1);
         EXPECT_EQ(entry::ResolveFolder(CSIDL_SYSTEM, buffer), 1u);
         EXPECT_EQ(std::strlen(buffer), std::min(length, kLongestPath));
         for (std::size_t i = MAX_PATH; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '\xBD') << i;
     }},

    // ---- Setup options file ----

    // PackageRoot + "\qevudio.ini"; beyond the limit the root has no room for the file's
    // name, and the file counts as missing
    {"setup options file beside the package root",
     [](winsim::Machine& m, std::size_t length) {
         const std::string root = Folder(length - std::strlen("\\qevudio.ini"));
         ASSERT_EQ((root + "\\qevudio.ini").size(), length);
         m.write_file(root + "\\qevudio.ini", "[Install1A2B3C4D]\r\nRunAudioTarn=1\r\n");
         std::snprintf(entry::PackageRoot, MAX_PATH, "%s", root.c_str());
         EXPECT_EQ(panelapp::ChooseOptionsSection("1A2B3C4D"), Fits(length) ? 2 : -1);
         EXPECT_EQ(panelapp::ReadSetupOption("RunAudioTarn", "1A2B3C4D"), Fits(length) ? 1 : -1);
         EXPECT_EQ(std::string(entry::PackageRoot), root);
     }},

    // ---- Codec settings ----

    // folder + "\DrvCaps.ini"
    {"codec settings index file",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(length - std::strlen("\\DrvCaps.ini"));
         ASSERT_EQ((folder + "\\DrvCaps.ini").size(), length);
         m.write_file(folder + "\\DrvCaps.ini", "SID=0000 DEV=0000 FILE=V.ini\r\n");
         m.write_file(folder + "\\V.ini", "RegKey$Mode=4 1\r\n");
         EXPECT_EQ(audioconfig::ImportCodecIni(kHardwareId, folder.c_str(), "DrvCaps.ini", names::kDriverCapsKey),
                   Fits(length) ? 1 : -1);
         EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, testing_support::kDriverCapsKey, "Mode").has_value(), Fits(length));
     }},
    // folder + "\" + the value file that an index line names; beyond the limit such a file
    // cannot be opened: the line is passed over and the index still read to its end
    {"codec settings value file",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(200);
         const std::string name = std::string(length - folder.size() - 1 - 4, 'v') + ".ini";
         ASSERT_EQ((folder + "\\" + name).size(), length);
         m.write_file(folder + "\\DrvCaps.ini", "SID=0000 DEV=0000 FILE=" + name + "\r\n");
         m.write_file(folder + "\\" + name, "RegKey$Mode=4 1\r\n");
         EXPECT_EQ(audioconfig::ImportCodecIni(kHardwareId, folder.c_str(), "DrvCaps.ini", names::kDriverCapsKey), 1);
         EXPECT_EQ(m.dword(HKEY_LOCAL_MACHINE, testing_support::kDriverCapsKey, "Mode").has_value(), Fits(length));
     }},

    // ---- Mixer names ----

    // folder + "\MixNamMd.ini"
    {"mixer names file",
     [](winsim::Machine& m, std::size_t length) {
         const std::string category = testing_support::kCategoryKey;
         const std::string folder = Folder(length - std::strlen("\\MixNamMd.ini"));
         ASSERT_EQ((folder + "\\MixNamMd.ini").size(), length);
         m.write_file(folder + "\\MixNamMd.ini", "Aux Input-->Side Input\r\n");
         m.set_string(HKEY_LOCAL_MACHINE, category, "Name", "Aux Input");
         EXPECT_EQ(audioconfig::ApplyMixerNames(folder.c_str()), Fits(length) ? 1 : -1);
         EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, category, "Name"), Fits(length) ? "Side Input" : "Aux Input");
     }},
    // "SYSTEM\" + a control set + "\Control\MediaCategories\" + a category; the join is
    // longest through CurrentControlSet, four characters more than through ControlSet001,
    // which comes first. Beyond the limit the category is renamed through ControlSet001,
    // and the longer key through CurrentControlSet does not open.
    {"mixer category keys",
     [](winsim::Machine& m, std::size_t length) {
         constexpr std::size_t kThroughCurrent =
             std::string_view("SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\").size();
         const std::string category =
             std::string(testing_support::kCategoriesKey) + "\\" + std::string(length - kThroughCurrent, 'c');
         ASSERT_EQ(category.size() + std::strlen("Current") - std::strlen("001"), length);
         m.write_file("C:\\Mix\\MixNamMd.ini", "Aux Input-->Side Input\r\n");
         m.set_string(HKEY_LOCAL_MACHINE, category, "Name", "Aux Input");
         EXPECT_EQ(audioconfig::ApplyMixerNames("C:\\Mix"), Fits(length) ? 1 : -1);
         EXPECT_EQ(m.string(HKEY_LOCAL_MACHINE, category, "Name"), "Side Input");
     }},

    // ---- File and folder helpers ----

    // folder + "\" + an entry's name; beyond the limit the entry is left as one whose
    // attributes cannot be read, and so is its folder
    {"tree delete of an entry",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(length - std::strlen("\\e.txt"));
         ASSERT_EQ((folder + "\\e.txt").size(), length);
         m.write_file(folder + "\\e.txt", "e");
         EXPECT_EQ(fileutil::DeleteTree(folder.c_str()), 0u);
         EXPECT_EQ(m.exists(folder + "\\e.txt"), !Fits(length));
         EXPECT_EQ(m.exists(folder), !Fits(length));
     }},
    // folder + "\*.*"; the entry itself, folder + "\a", is shorter. Beyond the limit nothing
    // is listed, so nothing inside goes and the folder stays.
    {"tree delete listing pattern",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(length - std::strlen("\\*.*"));
         ASSERT_EQ((folder + "\\*.*").size(), length);
         m.write_file(folder + "\\a", "a");
         EXPECT_EQ(fileutil::DeleteTree(folder.c_str()), 0u);
         EXPECT_EQ(m.exists(folder + "\\a"), !Fits(length));
         EXPECT_EQ(m.exists(folder), !Fits(length));
     }},
    // the folders above the last exist; the last one's path is the join. CreateDirectoryA makes
    // no folder of more than 247 characters, and a join beyond the limit is never handed to it.
    {"folder creation",
     [](winsim::Machine& m, std::size_t length) {
         const std::string path = Folder(length);
         ASSERT_EQ(path.size(), length);
         m.make_folders(path.substr(0, path.rfind('\\')));
         const bool made = length <= kLongestFolder;
         EXPECT_EQ(fileutil::MakeDirTree(0, path.c_str()), made ? 0 : fileutil::kFolderNotCreated);
         EXPECT_EQ(m.exists(path), made);
     }},
    // the Program Files folder + "\" + a relative path
    {"existence below a special folder",
     [](winsim::Machine& m, std::size_t length) {
         const std::string program_files = "C:\\Program Files (x86)";
         const std::string full = PathOfLength(program_files + "\\E", length);
         ASSERT_EQ(full.size(), length);
         m.write_file(full, "x");
         EXPECT_EQ(fileutil::PathExistsUnder(CSIDL_PROGRAM_FILES, full.substr(program_files.size() + 1).c_str()),
                   Fits(length) ? 1u : 0u);
     }},

    // ---- Tree copy ----

    // source + "\" + the listed name; beyond the limit it counts as a file that is not there
    {"tree copy of a named file from the source",
     [](winsim::Machine& m, std::size_t length) {
         const std::string source = Folder(length - std::strlen("\\f.ini"));
         ASSERT_EQ((source + "\\f.ini").size(), length);
         m.write_file(source + "\\f.ini", "f");
         const char* const list[] = {"f.ini", nullptr};
         EXPECT_EQ(fileutil::CopyTree(0, "C:\\Dst", source.c_str(), list, fileutil::kCopyExactNames),
                   Fits(length) ? 0 : fileutil::kCopyMissing);
         EXPECT_EQ(m.exists("C:\\Dst\\f.ini"), Fits(length));
     }},
    // destination + "\" + the listed name
    {"tree copy of a named file into the destination",
     [](winsim::Machine& m, std::size_t length) {
         const std::string destination = Folder(240);
         const std::string name = std::string(length - destination.size() - 1 - 4, 'n') + ".ini";
         ASSERT_EQ((destination + "\\" + name).size(), length);
         m.write_file("C:\\Src\\" + name, "f");
         const char* const list[] = {name.c_str(), nullptr};
         EXPECT_EQ(fileutil::CopyTree(0, destination.c_str(), "C:\\Src", list, fileutil::kCopyExactNames),
                   Fits(length) ? 0 : fileutil::kCopyMissing);
         EXPECT_EQ(m.exists(destination + "\\" + name), Fits(length));
     }},
    // source + "\" + the listed pattern (and the file it finds, of the same length); beyond
    // the limit it counts as a pattern that yields nothing
    {"tree copy of a pattern",
     [](winsim::Machine& m, std::size_t length) {
         const std::string source = Folder(length - std::strlen("\\*.ini"));
         ASSERT_EQ((source + "\\*.ini").size(), length);
         m.write_file(source + "\\a.ini", "a");
         const char* const list[] = {"*.ini", nullptr};
         EXPECT_EQ(fileutil::CopyTree(0, "C:\\Pat", source.c_str(), list, fileutil::kCopyPatterns),
                   Fits(length) ? 0 : fileutil::kCopyMissing);
         EXPECT_EQ(m.exists("C:\\Pat\\a.ini"), Fits(length));
     }},
    // source + "\" + a subfolder + "\*.*", the listing of the subfolder's own files; beyond
    // the limit the subfolder is made in the destination, but its files cannot be listed
    {"tree copy of a subfolder",
     [](winsim::Machine& m, std::size_t length) {
         const std::string source = Folder(200);
         const std::string subfolder(length - source.size() - 1 - std::strlen("\\*.*"), 's');
         ASSERT_EQ((source + "\\" + subfolder + "\\*.*").size(), length);
         m.write_file(source + "\\" + subfolder + "\\f", "f");
         EXPECT_EQ(fileutil::CopyTree(0, "C:\\Tree", source.c_str(), nullptr, fileutil::kCopyWholeTree),
                   Fits(length) ? 0 : fileutil::kCopyNoList);
         EXPECT_TRUE(m.exists("C:\\Tree\\" + subfolder));
         EXPECT_EQ(m.exists("C:\\Tree\\" + subfolder + "\\f"), Fits(length));
     }},

    // ---- Shortcuts ----

    // shortcut folder + "\" + name + ".lnk"
    {"shortcut file",
     [](winsim::Machine& m, std::size_t length) {
         const std::string folder = Folder(240);
         m.make_folders(folder);
         const std::string name(length - folder.size() - 1 - std::strlen(".lnk"), 'l');
         ASSERT_EQ((folder + "\\" + name + ".lnk").size(), length);
         EXPECT_EQ(fileutil::CreateShortcut(0, folder.c_str(), "C:\\App", "A.exe", name.c_str()),
                   Fits(length) ? 0 : fileutil::kLinkNotSaved);
         EXPECT_EQ(m.exists(folder + "\\" + name + ".lnk"), Fits(length));
     }},
    // target folder + "\" + program; beyond the limit it is refused as the shell refuses such
    // a target, and the shortcut is saved without one
    {"shortcut target",
     [](winsim::Machine& m, std::size_t length) {
         const std::string target = Folder(length - std::strlen("\\HTarn.exe"));
         ASSERT_EQ((target + "\\HTarn.exe").size(), length);
         EXPECT_EQ(fileutil::CreateShortcut(0, "C:\\Links", target.c_str(), "HTarn.exe", "HD ATarn"),
                   Fits(length) ? 0 : fileutil::kLinkNotFilledIn);
         EXPECT_TRUE(m.exists("C:\\Links\\HD ATarn.lnk"));
     }},

    // ---- OEM INF removal ----

    // the Windows folder + "\inf\" + a listed name; beyond the limit the file is passed over
    {"INF scan of a file",
     [](winsim::Machine& m, std::size_t length) {
         const std::string windows = Folder(length - std::strlen("\\inf\\oem12345.inf"));
         m.set_windows_folder(windows);
         m.set_special_folder(CSIDL_WINDOWS, windows);
         const std::string inf = windows + "\\inf\\oem12345.inf";
         ASSERT_EQ(inf.size(), length);
         m.write_file(inf, std::string("%Codec% = Install, ") + kHardwareId + "\r\n");
         EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"), 0);
         EXPECT_EQ(m.exists(inf), !Fits(length));
     }},
    // the Windows folder + "\inf\internet" + "\oem*.inf", and the file found there is as long;
    // beyond the limit the folder is not listed
    {"INF scan of the deepest folder",
     [](winsim::Machine& m, std::size_t length) {
         const std::string windows = Folder(length - std::strlen("\\inf\\internet\\oem*.inf"));
         m.set_windows_folder(windows);
         m.set_special_folder(CSIDL_WINDOWS, windows);
         const std::string inf = windows + "\\inf\\internet\\oem1.inf";
         ASSERT_EQ((windows + "\\inf\\internet\\oem*.inf").size(), length);
         m.write_file(inf, std::string("%Codec% = Install, ") + kHardwareId + "\r\n");
         EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262"), 0);
         EXPECT_EQ(m.exists(inf), !Fits(length));
     }},
    // "SYSTEM\CurrentControlSet\Enum\" + the device key name; its instance 0001 fits below it up
    // to 254. Then no instance fits, and beyond the limit a name too long for a key path names no key.
    {"INF registry: device key",
     [](winsim::Machine& m, std::size_t length) {
         const std::string device(length - kEnum, 'd');
         ASSERT_EQ(kEnum + device.size(), length);
         AddDevice(m, device, kDriver);
         const bool instance_fits = Fits(length + std::strlen("\\0001"));
         const DWORD error = Fits(length) ? ERROR_NO_MORE_ITEMS : ERROR_FILE_NOT_FOUND;
         EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(("HDAUDIO\\" + device).c_str()),
                   instance_fits ? 0 : infcleanup::kInfRegistryLookup | error);
         EXPECT_EQ(InfFilesLeft(m), !instance_fits);
     }},
    // the device key path + "\" + an instance name; beyond the limit the instance is passed
    // over like one without a "Driver" value, and there is no other
    {"INF registry: instance key",
     [](winsim::Machine& m, std::size_t length) {
         const std::string device(length - kEnum - std::strlen("\\0001"), 'd');
         ASSERT_EQ(kEnum + device.size() + std::strlen("\\0001"), length);
         AddDevice(m, device, kDriver);
         EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(("HDAUDIO\\" + device).c_str()),
                   Fits(length) ? 0 : infcleanup::kInfRegistryLookup | ERROR_NO_MORE_ITEMS);
         EXPECT_EQ(InfFilesLeft(m), !Fits(length));
     }},
    // "SYSTEM\CurrentControlSet\Control\Class\" + the instance's "Driver" text; beyond the
    // limit it names no key
    {"INF registry: driver key",
     [](winsim::Machine& m, std::size_t length) {
         const std::string driver =
             std::string(kMediaClass) + "\\" + std::string(length - kClass - std::strlen(kMediaClass) - 1, '5');
         ASSERT_EQ(kClass + driver.size(), length);
         AddDevice(m, "DEV_0262", driver);
         EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry("HDAUDIO\\DEV_0262"),
                   Fits(length) ? 0 : infcleanup::kInfRegistryLookup | ERROR_FILE_NOT_FOUND);
         EXPECT_EQ(InfFilesLeft(m), !Fits(length));
     }},
    // the Windows folder + "\INF\" + the name from "InfPath" + ".INF" (and ".PNF"); beyond the
    // limit they are not deleted, but the "InfPath" value was read, so the result is still 0
    {"INF registry: INF files",
     [](winsim::Machine& m, std::size_t length) {
         m.set_windows_folder(Folder(length - std::strlen("\\INF\\OEM7.INF")));
         ASSERT_EQ((m.windows_folder() + "\\INF\\OEM7.INF").size(), length);
         AddDevice(m, "DEV_0262", kDriver);
         EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry("HDAUDIO\\DEV_0262"), 0u);
         EXPECT_EQ(InfFilesLeft(m), !Fits(length));
     }},

    // ---- The sequences ----

    // beyond the limit Windows starts no program of such a path: the tool does not start
    {"installer tool of the install",
     [](winsim::Machine& m, std::size_t length) {
         const std::string tool = PackageAt(m, Folder(length - kInstallerToolJoin));
         ASSERT_EQ(tool.size(), length);
         EXPECT_EQ(InstallAudio(nullptr, 0, 0), Fits(length) ? 0 : -1);
         EXPECT_EQ(StartsOf(m, tool), Fits(length) ? 1u : 0u);
         EXPECT_TRUE(m.redirection_enabled());
     }},
    // beyond the limit the package's copy does not start: the installed copy runs instead
    {"installer tool of the uninstall",
     [](winsim::Machine& m, std::size_t length) {
         const std::string tool = PackageAt(m, Folder(length - kInstallerToolJoin));
         ASSERT_EQ(tool.size(), length);
         EXPECT_EQ(UnInstallAudio(nullptr, 0, 0), 0);
         EXPECT_EQ(StartsOf(m, tool), Fits(length) ? 1u : 0u);
         EXPECT_EQ(StartsOf(m, kInstalledTool), Fits(length) ? 0u : 1u);
         EXPECT_TRUE(m.redirection_enabled());
     }},
};

TEST(PathLimitsTest, EachJoinSiteAtEachLengthDoesWhatItsEntrySays) {
    for (const JoinSite& site : kJoinSites) {
        for (std::size_t length : kLengths) {
            SCOPED_TRACE(std::string(site.label) + " at " + std::to_string(length));
            LoadedMachine loaded;
            site.run(loaded.m, length);
            EXPECT_LE(LongestPathUsed(loaded.m), kLongestPath);
            EXPECT_THAT(loaded.m.open_resources(), IsEmpty());
        }
    }
}

}  // namespace
