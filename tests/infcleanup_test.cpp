/*
 * Checks the code that clears a sound device's OEM INF files from Windows: a text search in one
 * INF, a scan of the INF folders for files that name the device, and a lookup that follows the
 * device's registry keys to one INF name. The tests build a simulated machine from files, keys,
 * folders and injected failures, call one routine, and compare its result and the journal of
 * changes with the expected ones. The last part runs both removal routes again with driver
 * packages present, to tell a removal through SetupAPI from a direct one. The routines must also
 * leave no resource open, in failing cases as well.
 */
#include "fixture.h"

#include "infcleanup/oem_inf_registry.h"
#include "infcleanup/oem_inf_scan.h"
#include "infcleanup/oem_inf_store.h"
#include "names.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using testing_support::MachineTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// 58 characters long, of which kStem is the first 33. The padding and the expected counts in the
// InfContains rows are worked out from these two lengths, so a change to either string means
// recalculating them.
constexpr const char* kHardwareId = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";  // what the uninstall searches for

// Every call of `function` fails with `error`, or only its `nth` call.
winsim::Fault Failing(const char* function, DWORD error, int nth = 0) {
    winsim::Fault fault;
    fault.function = function;
    fault.error = error;
    fault.nth = nth;
    return fault;
}

// An INF file whose model section names `id`, with CR-LF line ends as Windows writes them.
std::string InfNaming(const std::string& id) {
    // With each line end counted as one, the text before `id` counts 106: 77 up to the end of the
    // section line and 29 for the start of the model line. With kHardwareId the model line
    // therefore ends at 106 + 58 + 1 = 165. `id` goes in with its case kept, which the lower-case
    // rows rely on.
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\nProvider=%Qev%\r\n\r\n"
           "[QEV.NTamd64]\r\n%Codec.Desc% = CodecInstall, " +
           id + "\r\n\r\n[Strings]\r\nQev=\"QEV\"\r\n";
}

std::string Utf16(const std::string& text) {
    // The byte order mark of little-endian UTF-16.
    std::string out = "\xFF\xFE";
    // A zero byte after each character is correct UTF-16 for ASCII text only, which is all the
    // tests pass. The braces matter: they make a string of two characters, while parentheses would
    // take `c` as a repeat count.
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

// A line of `length` characters counting its line end as one, written with CR-LF.
std::string Line(std::size_t length, const std::string& body) {
    // `body` may have at most `length` - 1 characters, or the subtraction wraps round. Line(10,
    // "one") is 3 characters, 6 dots and the line end: 10 by count, though 11 bytes in the file.
    return body + std::string(length - 1 - body.size(), '.') + "\r\n";
}

// ---- InfContains ----

struct ContainsCase {
    const char* label;
    std::optional<std::string> content;  // nullopt: no such file
    winsim::Access access;
    const char* text;
    // A count of characters as in `result`: lines that end at or before it are passed over.
    LONG offset;
    // The count up to the end of the matching piece of text, its line end included as one; 0 when
    // nothing matches and -1 when the file cannot be opened.
    LONG result;
    std::string line;  // what the line buffer holds after a match
};

class InfContainsTest : public MachineTest {};

TEST_F(InfContainsTest, Cases) {
    // The lines end at counts 10, 30 and 60. Offset 59 is still below the end of the third line,
    // so that line is searched; offset 60 is not, so the search starts after it.
    const std::string three_lines = Line(10, "one") + Line(20, "two") + Line(30, "three MATCH");
    // A fourth line ending at 60 + 40 = 100 gives offset 60 something to find, and shows that the
    // match in the third line is not reported again.
    const std::string four_lines = three_lines + Line(40, "four MATCH");
    // The rest of the hardware ID after kStem. With 222 characters before it, kStem ends exactly
    // at 222 + 33 = 255, so this tail and the line end fall into the next piece and neither the
    // count nor the buffer includes them.
    const std::string long_tail = std::string("&SUBSYS_1A2B3C4D&REV_1001\r\n");
    // Long lines are read in pieces of at most 255 characters, each searched by itself. After 240
    // semicolons only 15 characters of the ID fit into the first piece, so the split ID is not
    // found. After 255 semicolons it lies whole in the second piece, which ends at 255 + 58 + 1 =
    // 314. A last line without a line end adds nothing for one: 4 + 58 = 62. A line with a zero
    // byte counts only what stands before it: 2, then 6 for MATCH and its line end, makes 8.
    const ContainsCase cases[] = {
        {"empty file", "", winsim::Access::Full, kStem, 0, 0, ""},
        {"third line after lines of 10 and 20", three_lines, winsim::Access::Full, "MATCH", 0, 60,
         Line(30, "three MATCH").substr(0, 29) + "\n"},
        {"offset 59 still searches the third line", three_lines, winsim::Access::Full, "MATCH", 59, 60,
         Line(30, "three MATCH").substr(0, 29) + "\n"},
        {"offset 60 searches only the lines after it", four_lines, winsim::Access::Full, "MATCH", 60, 100,
         Line(40, "four MATCH").substr(0, 39) + "\n"},
        {"offset 60 with no later match", three_lines, winsim::Access::Full, "MATCH", 60, 0, ""},  // 5
        {"full ID on a model line", InfNaming(kHardwareId), winsim::Access::Full, kStem, 0, 165,
         std::string("%Codec.Desc% = CodecInstall, ") + kHardwareId + "\n"},
        {"ID in lower case only", InfNaming("hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d&rev_1001"),
         winsim::Access::Full, kStem, 0, 0, ""},
        {"ID ending a full 255-character piece", std::string(222, ';') + kStem + long_tail, winsim::Access::Full,
         kStem, 0, 255, std::string(222, ';') + kStem},
        {"ID split at the 255-character boundary", std::string(240, ';') + kHardwareId + "\r\n",
         winsim::Access::Full, kStem, 0, 0, ""},
        {"ID wholly in the second piece of a long line", std::string(255, ';') + kHardwareId + "\r\n",  // 10
         winsim::Access::Full, kStem, 0, 314, std::string(kHardwareId) + "\n"},
        {"ID on a last line without a line end", "[X]\r\n" + std::string(kHardwareId), winsim::Access::Full, kStem,
         0, 62, kHardwareId},
        {"UTF-16 file", Utf16(InfNaming(kHardwareId)), winsim::Access::Full, kStem, 0, 0, ""},
        {"ID after a zero byte on its line", std::string("%Codec.Desc% = \0", 16) + kHardwareId + "\r\n",
         winsim::Access::Full, kStem, 0, 0, ""},
        {"a zero byte ends the text of its line in the count", std::string("ab\0cd\r\nMATCH\r\n", 14),  // 15
         winsim::Access::Full, "MATCH", 0, 8, "MATCH\n"},
        {"file that cannot be opened", InfNaming(kHardwareId), winsim::Access::None, kStem, 0, -1, ""},
        {"missing file", std::nullopt, winsim::Access::Full, kStem, 0, -1, ""},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << row << ": " << c.label);
        // A path of its own for each row, because the rows share one machine: the row for a
        // missing file must not find the file of an earlier row.
        const std::string path = "C:\\Cases\\case" + std::to_string(row) + ".inf";
        if (c.content) {
            m.write_file(path, *c.content);
            m.set_file_access(path, c.access);
        }
        // Larger than kInfLineBuffer on purpose. The extra bytes keep the fill value unless the
        // function writes past the size it promises, which the loop below detects.
        char buffer[300];
        std::memset(buffer, 0xBD, sizeof buffer);
        EXPECT_EQ(infcleanup::InfContains(path.c_str(), c.text, buffer, c.offset), c.result);
        // Without a match the buffer's content is not specified here, so the empty `line` of those
        // rows is not compared.
        if (c.result > 0) {
            EXPECT_STREQ(buffer, c.line.c_str());
        }
        for (std::size_t i = infcleanup::kInfLineBuffer; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '\xBD') << "written past the line buffer at " << i;
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
    // The search only reads, so no row may add a change to the journal.
    EXPECT_THAT(m.journal(), IsEmpty());
}

// ---- RemoveOemInfsByScan ----

class OemInfScanTest : public MachineTest {};

TEST_F(OemInfScanTest, DeletesTheOemInfsThatNameTheDeviceInAllThreeFolders) {
    // The pattern in the call below has lower-case letters and the expected paths have mixed case:
    // names must match without regard to case, while the text inside a file must match exactly.
    const std::string inf = "C:\\Windows\\INF\\";
    m.write_file(inf + "oem3.inf", InfNaming(kHardwareId));
    m.write_file(inf + "oem3.PNF", InfNaming(kHardwareId));
    // The only read-only file. Windows refuses to delete such a file, so the journal must show its
    // attributes going from 0x21 to 0x20 before the deletion.
    m.write_file(inf + "OEM12.INF", InfNaming(kHardwareId), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // The same vendor with another device number: it shares the start of kStem but not the whole,
    // so the file must stay.
    m.write_file(inf + "oem4.inf", InfNaming("HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0888&SUBSYS_1A2B3C4D"));
    m.write_file(inf + "oem5.inf", InfNaming("hdaudio\\func_01&ven_7a3c&dev_0262&subsys_1a2b3c4d&rev_1001"));
    // The ID crosses the 255-character boundary, so the search misses it and the file stays, as do
    // the lower-case oem5.inf and the UTF-16 oem7.inf.
    m.write_file(inf + "oem6.inf", std::string(240, ';') + kHardwareId + "\r\n");
    m.write_file(inf + "oem7.inf", Utf16(InfNaming(kHardwareId)));
    m.write_file(inf + "oem8.inf", InfNaming(kHardwareId));
    // A file that cannot be opened is left in place and does not stop the scan: the files in the
    // two subfolders are still deleted and the result is still 0.
    m.set_file_access(inf + "oem8.inf", winsim::Access::None);
    // Names the device but does not fit the pattern oem*.inf, so the name alone keeps it from
    // deletion.
    m.write_file(inf + "hdaudio.inf", InfNaming(kHardwareId));
    m.write_file(inf + "Drivers\\oem9.inf", InfNaming(kHardwareId));  // below the folders scanned
    m.write_file(inf + "other\\oem20.inf", InfNaming(kHardwareId));
    m.write_file(inf + "internet\\oem21.inf", InfNaming(kHardwareId));
    // Empties the journal after the set-up, so that what it holds below comes from the call under
    // test.
    m.clear_journal();

    EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem), 0);

    EXPECT_THAT(m.journal_text(), ElementsAre("set attributes C:\\Windows\\INF\\OEM12.INF 0x20",
                                              "delete file C:\\Windows\\INF\\OEM12.INF",
                                              "delete file C:\\Windows\\INF\\oem3.inf",
                                              // SetupAPI takes the .pnf with the .inf
                                              "delete file C:\\Windows\\INF\\oem3.PNF",
                                              "delete file C:\\Windows\\INF\\other\\oem20.inf",
                                              "delete file C:\\Windows\\INF\\internet\\oem21.inf"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

struct ScanCase {
    const char* label;
    const char* shell_folder;  // nullptr: the shell gives none
    // The Windows folder the system itself reports, used when the shell gives none.
    const char* system_folder;
    std::vector<std::string> files;  // each names the device
    std::vector<std::string> journal;
};

TEST(OemInfScan, FoldersAndWhereTheWindowsFolderComesFrom) {
    const std::string shell_windows = "D:\\ShellWin";
    // With 240 characters, \inf\other\oem2.inf makes 240 + 19 = 259 and just fits.
    // \inf\internet\oem3.inf makes 262 and the long name directly in \inf makes 269, so both of
    // those files stay.
    const std::string longest = "C:\\" + std::string(237, 'w');  // 240 characters
    // Where the shell's and the system's folder differ, the same file name lies in both, so the
    // journal shows which folder was scanned. A folder that does not exist is no error: the result
    // is 0 in every row.
    const ScanCase cases[] = {
        {"no other or internet subfolder", "C:\\Windows", "C:\\Windows", {"C:\\Windows\\INF\\oem3.inf"},
         {"delete file C:\\Windows\\INF\\oem3.inf"}},
        {"no inf folder at all", "E:\\Win", "E:\\Win", {"E:\\Other\\oem3.inf"}, {}},
        {"the shell's folder first", "D:\\ShellWin", "C:\\Windows",
         {"C:\\Windows\\INF\\oem3.inf", "D:\\ShellWin\\inf\\oem3.inf"}, {"delete file D:\\ShellWin\\inf\\oem3.inf"}},
        {"the system's folder when the shell gives none", nullptr, "C:\\Windows",
         {"C:\\Windows\\INF\\oem3.inf", "D:\\ShellWin\\inf\\oem3.inf"}, {"delete file C:\\Windows\\INF\\oem3.inf"}},
        // inf\internet\oem*.inf and inf\oem12345678901234567.inf would be longer than 259 characters
        {"paths over 259 characters are never used", longest.c_str(), longest.c_str(),
         {longest + "\\inf\\oem1.inf", longest + "\\inf\\oem12345678901234567.inf", longest + "\\inf\\other\\oem2.inf",
          longest + "\\inf\\internet\\oem3.inf"},
         {"delete file " + longest + "\\inf\\oem1.inf", "delete file " + longest + "\\inf\\other\\oem2.inf"}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << row << ": " << c.label);
        // A new machine for each row, as the folders and files of one row would change the outcome
        // of the next.
        winsim::Machine m;
        m.set_windows_folder(c.system_folder);
        // The null pointer has to be turned into an empty optional first, because a std::string
        // must not be built from a null pointer.
        m.set_special_folder(CSIDL_WINDOWS, c.shell_folder ? std::optional<std::string>(c.shell_folder) : std::nullopt);
        for (const auto& file : c.files) m.write_file(file, InfNaming(kHardwareId));
        m.clear_journal();

        EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem), 0);

        EXPECT_THAT(m.journal_text(), ElementsAreArray(c.journal));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

TEST_F(OemInfScanTest, AnEmptyWindowsFolderScansNothing) {
    // with no folder the scan would run in \inf of the current drive
    m.set_special_folder(CSIDL_WINDOWS, std::nullopt);
    // The shell's answer is already taken away above, so with this failure neither source gives a
    // folder.
    m.fail(Failing("GetWindowsDirectoryA", ERROR_INVALID_FUNCTION));
    m.write_file("C:\\inf\\oem3.inf", InfNaming(kHardwareId));
    m.clear_journal();

    EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem), 0);

    // An empty journal would not be enough, since a search that finds nothing leaves it empty too.
    // No search may be started at all.
    EXPECT_THAT(m.calls_of("FindFirstFileA"), IsEmpty());
    EXPECT_THAT(m.journal(), IsEmpty());
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

// ---- RemoveOemInfsByRegistry ----

// The keys as the library opens them: the device's through its full hardware ID.
const std::string kDeviceKey = std::string(names::kEnumRoot) + kHardwareId;
constexpr const char* kClassRoot = names::kClassRoot;
// A "Driver" value is this name, a backslash and a four-digit number. Appended to kClassRoot it
// gives the path of the driver key.
constexpr const char* kMedia = "{4d36e96c-e325-11ce-bfc1-08002be10318}";

// Without `driver` the instance key exists but has no "Driver" value, which is different from an
// empty one.
void AddInstance(winsim::Machine& m, const std::string& instance, std::optional<std::string> driver) {
    m.create_key(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\" + instance);
    if (driver) m.set_string(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\" + instance, "Driver", *driver);
}

// `driver` is the same text that the instance's "Driver" value holds; the two must agree or the
// lookup finds no key. Without `inf_path` the key exists but lacks the "InfPath" value.
void AddDriverKey(winsim::Machine& m, const std::string& driver, std::optional<std::string> inf_path) {
    m.create_key(HKEY_LOCAL_MACHINE, kClassRoot + driver);
    if (inf_path) m.set_string(HKEY_LOCAL_MACHINE, kClassRoot + driver, "InfPath", *inf_path);
}

// One instance whose driver key's "InfPath" holds `inf_path`.
void DeviceWithInfPath(winsim::Machine& m, const std::string& inf_path) {
    const std::string driver = std::string(kMedia) + "\\0005";
    AddInstance(m, "4&2a3b4c5d&0&0001", driver);
    AddDriverKey(m, driver, inf_path);
}

// The OEM files of the INF folder that the rows delete or must leave alone.
void AddInfFiles(winsim::Machine& m) {
    const std::string inf = "C:\\Windows\\INF\\";
    m.write_file(inf + "oem7.inf", InfNaming(kHardwareId));
    // Read-only, yet the expected journal has no attribute change for it, as SetupAPI removes it
    // together with the .inf.
    m.write_file(inf + "oem7.PNF", "PNF", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    // The oem8 and hdaudio files are there to be noticed: a row that takes the wrong instance or
    // accepts a name not starting with "oem" would delete them and show it in the journal.
    m.write_file(inf + "oem8.inf", InfNaming(kHardwareId));
    m.write_file(inf + "oem8.PNF", "PNF");
    m.write_file(inf + "hdaudio.inf", InfNaming(kHardwareId));
    m.write_file(inf + "hdaudio.PNF", "PNF");
    // 3 + 28 = 31 characters before the extension, the longest "InfPath" that is accepted. The
    // next file has 32, so that accepting one character too many would show as a deletion.
    m.write_file(inf + "OEM" + std::string(28, 'X') + ".INF", "");
    m.write_file(inf + "OEM" + std::string(29, 'X') + ".INF", "");
}

// through SetupAPI, which takes the .pnf with the .inf
const std::vector<std::string> kOem7Deleted = {
    "delete file C:\\Windows\\INF\\oem7.inf",
    "delete file C:\\Windows\\INF\\oem7.PNF",
};

struct RegistryCase {
    const char* label;
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    void (*setup)(winsim::Machine&);
    // 0 or 0xE2660000 with a Win32 error in the low bits: an injected ERROR_ACCESS_DENIED, which
    // is 5, comes back as 0xE2660005.
    SetupStatus status;
    std::vector<std::string> journal;
};

TEST(OemInfRegistry, Statuses) {
    // "InfPath" is cut at its first dot after leading dots are skipped, and the extensions are
    // added again: "..oem7.inf" gives oem7, and a value without any extension works too. A value
    // with no name left, or one not starting with "oem", ends with status 0 and no deletion.
    const RegistryCase cases[] = {
        {"no device key", [](winsim::Machine&) {}, 0xE2660002, {}},
        {"device key that refuses opening",
         [](winsim::Machine& m) {
             DeviceWithInfPath(m, "oem7.inf");
             m.set_key_access(HKEY_LOCAL_MACHINE, kDeviceKey, winsim::Access::None);
         },
         0xE2660005, {}},
        {"no \"Driver\" anywhere",
         [](winsim::Machine& m) {
             // The enumeration runs out after three instances, so the status carries
             // ERROR_NO_MORE_ITEMS, 0x103.
             for (const char* instance : {"0000", "0001", "0002"}) AddInstance(m, instance, std::nullopt);
         },
         0xE2660103, {}},
        {"no \"Driver\" in the first 255 of 256 instances: the class root is read",
         [](winsim::Machine& m) {
             // Names from i1000 to i1255 have equal length, so their sorted and numeric order
             // agree. The walk stops after 255 without reaching the end of the enumeration, and
             // goes on with an empty driver name. That leads to the class root, which has no
             // "InfPath": status 2 instead of 0x103.
             for (int i = 0; i < 256; ++i) AddInstance(m, "i" + std::to_string(1000 + i), std::nullopt);
         },
         0xE2660002, {}},
        {"oem7.inf", [](winsim::Machine& m) { DeviceWithInfPath(m, "oem7.inf"); }, 0, kOem7Deleted},  // 5
        {"OeM7.inf", [](winsim::Machine& m) { DeviceWithInfPath(m, "OeM7.inf"); }, 0, kOem7Deleted},
        {"oem9.inf, neither file there", [](winsim::Machine& m) { DeviceWithInfPath(m, "oem9.inf"); }, 0, {}},
        {"hdaudio.inf", [](winsim::Machine& m) { DeviceWithInfPath(m, "hdaudio.inf"); }, 0, {}},
        {"empty \"InfPath\"", [](winsim::Machine& m) { DeviceWithInfPath(m, ""); }, 0, {}},
        {"\"InfPath\" of dots only", [](winsim::Machine& m) { DeviceWithInfPath(m, "..."); }, 0, {}},  // 10
        {"leading dots skipped", [](winsim::Machine& m) { DeviceWithInfPath(m, "..oem7.inf"); }, 0, kOem7Deleted},
        {"\"InfPath\" of 31 characters",
         [](winsim::Machine& m) { DeviceWithInfPath(m, "OEM" + std::string(28, 'X')); }, 0,
         {"delete file C:\\Windows\\INF\\OEM" + std::string(28, 'X') + ".INF"}},
        {"\"InfPath\" of 32 characters",
         [](winsim::Machine& m) { DeviceWithInfPath(m, "oem7" + std::string(24, 'x') + ".inf"); }, 0xE26600EA, {}},
        // stored without a terminator, 32 characters fill the buffer: too long, not cut to the 31 of
        // another file's name that the registry does not hold
        {"\"InfPath\" filling its buffer without a terminator",
         [](winsim::Machine& m) {
             DeviceWithInfPath(m, "");
             // Raw data of 3 + 29 = 32 bytes with no terminator replaces the value set above. It
             // fits the 32-byte buffer exactly, so the read itself succeeds and the missing
             // terminator has to be noticed separately.
             m.set_value(HKEY_LOCAL_MACHINE, std::string(kClassRoot) + kMedia + "\\0005", "InfPath", REG_SZ,
                         "OEM" + std::string(29, 'X'));
             m.write_file("C:\\Windows\\INF\\OEM" + std::string(28, 'X') + ".INF", "");
         },
         0xE26600EA, {}},
        {"no \"InfPath\"",  // 15
         [](winsim::Machine& m) {
             AddInstance(m, "0001", std::string(kMedia) + "\\0005");
             AddDriverKey(m, std::string(kMedia) + "\\0005", std::nullopt);
         },
         0xE2660002, {}},
        {"no driver key", [](winsim::Machine& m) { AddInstance(m, "0001", std::string(kMedia) + "\\0099"); },
         0xE2660002, {}},
        // too long to be read, as a value that does not fit: the instance has none, and the walk runs out
        {"\"Driver\" filling its buffer without a terminator",
         [](winsim::Machine& m) {
             AddInstance(m, "0001", std::nullopt);
             // 261 bytes fill the whole buffer for "Driver" and leave no room for a terminator.
             m.set_value(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\0001", "Driver", REG_SZ,
                         std::string(261, 'd'));
         },
         0xE2660103, {}},
        {"an instance that cannot be opened counts as one without \"Driver\"",
         [](winsim::Machine& m) {
             AddInstance(m, "0000", std::string(kMedia) + "\\0008");
             AddDriverKey(m, std::string(kMedia) + "\\0008", "oem8.inf");
             // Had this instance been read, oem8.inf would be deleted. Only the second one, with
             // oem7.inf, may count.
             m.set_key_access(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\0000", winsim::Access::None);
             AddInstance(m, "0001", std::string(kMedia) + "\\0007");
             AddDriverKey(m, std::string(kMedia) + "\\0007", "oem7.inf");
         },
         0, kOem7Deleted},
        {"an instance name that does not fit is passed over, not read as an empty name",
         [](winsim::Machine& m) {
             AddInstance(m, "0000", std::string(kMedia) + "\\0008");
             AddDriverKey(m, std::string(kMedia) + "\\0008", "oem8.inf");
             // an empty name would make the device key itself the instance
             m.set_string(HKEY_LOCAL_MACHINE, kDeviceKey, "Driver", std::string(kMedia) + "\\0008");
             AddInstance(m, "0001", std::string(kMedia) + "\\0007");
             AddDriverKey(m, std::string(kMedia) + "\\0007", "oem7.inf");
             // Only the first enumeration call fails, the one for instance 0000. ERROR_MORE_DATA
             // passes over one name and the walk goes on, so 0001 is still found.
             m.fail(Failing("RegEnumKeyA", ERROR_MORE_DATA, 1));
         },
         0, kOem7Deleted},
        {"enumeration fails", // 20
         [](winsim::Machine& m) {
             DeviceWithInfPath(m, "oem7.inf");
             // Any call fails here, and with an error other than ERROR_MORE_DATA, which ends the
             // walk and becomes the status.
             m.fail(Failing("RegEnumKeyA", ERROR_ACCESS_DENIED));
         },
         0xE2660005, {}},
        {"no Windows folder: nothing deleted",
         [](winsim::Machine& m) {
             DeviceWithInfPath(m, "oem7.inf");
             // Where the path would point if it were built from an empty Windows folder:
             // \INF\OEM7.INF on the current drive.
             m.write_file("C:\\INF\\OEM7.INF", "");
             m.fail(Failing("GetWindowsDirectoryA", ERROR_INVALID_FUNCTION));
         },
         0, {}},
        {"a \"Driver\" in the 255th instance, the last that the walk reads",
         [](winsim::Machine& m) {
             // i1000 to i1253 are the 254 instances without "Driver", which makes i1254 the 255th.
             for (int i = 0; i < 254; ++i) AddInstance(m, "i" + std::to_string(1000 + i), std::nullopt);
             AddInstance(m, "i1254", std::string(kMedia) + "\\0007");
             AddDriverKey(m, std::string(kMedia) + "\\0007", "oem7.inf");
         },
         0, kOem7Deleted},
        {"a \"Driver\" only in the 256th instance is never read: the class root is",
         [](winsim::Machine& m) {
             // One instance more than in the row before: i1000 to i1254 use up all 255 reads, and
             // i1255 is left out.
             for (int i = 0; i < 255; ++i) AddInstance(m, "i" + std::to_string(1000 + i), std::nullopt);
             AddInstance(m, "i1255", std::string(kMedia) + "\\0007");
             AddDriverKey(m, std::string(kMedia) + "\\0007", "oem7.inf");
         },
         0xE2660002, {}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << row << ": " << c.label);
        winsim::Machine m;
        // The same files for each row, written before its own set-up, so that a wrong deletion can
        // show in any of them.
        AddInfFiles(m);
        c.setup(m);
        m.clear_journal();

        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(kHardwareId), c.status);

        EXPECT_THAT(m.journal_text(), ElementsAreArray(c.journal));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

class OemInfRegistryTest : public MachineTest {};

TEST_F(OemInfRegistryTest, TheSecondOfThreeInstancesIsHandledAndTheThirdNeverRead) {
    AddInfFiles(m);
    AddInstance(m, "0000", std::nullopt);
    AddInstance(m, "0001", std::string(kMedia) + "\\0007");
    AddDriverKey(m, std::string(kMedia) + "\\0007", "oem7.inf");
    AddInstance(m, "0002", std::string(kMedia) + "\\0008");
    // The third instance is complete and would lead to oem8.inf, so only stopping at the second
    // one keeps that file.
    AddDriverKey(m, std::string(kMedia) + "\\0008", "oem8.inf");
    m.clear_journal();

    EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(kHardwareId), 0u);

    EXPECT_THAT(m.journal_text(), ElementsAreArray(kOem7Deleted));
    std::vector<std::string> opened;
    // The order matters: both instance keys are tried first, and the driver key is opened once a
    // "Driver" has been found.
    for (const auto& call : m.calls_of("RegOpenKeyExA")) opened.push_back(call.subject);
    EXPECT_THAT(opened, ElementsAre(std::string(kDeviceKey) + "\\0000", std::string(kDeviceKey) + "\\0001",
                                    std::string(kClassRoot) + kMedia + "\\0007"));
    // One call for each instance looked at; a third would mean that the walk went on after its
    // find.
    EXPECT_EQ(m.calls_of("RegEnumKeyA").size(), 2u);
    std::vector<std::string> sizes;
    for (const auto& call : m.calls_of("LocalAlloc")) sizes.push_back(call.subject);
    // Seven allocations, the one of 32 for "InfPath" with up to 31 characters and a terminator. If
    // their number or order changes, the loop over failing allocations in the next test has to
    // change with it.
    EXPECT_THAT(sizes, ElementsAre("261", "32", "261", "261", "261", "261", "261"));
    EXPECT_THAT(m.open_resources(), IsEmpty());
}

TEST_F(OemInfRegistryTest, AFailedAllocationDeletesNothingAndReleasesTheRest) {
    AddInfFiles(m);
    DeviceWithInfPath(m, "oem7.inf");
    m.clear_journal();
    // All rounds use the same machine and set-up. That works only because no round deletes
    // anything, which the empty journal confirms each time.
    for (int nth = 1; nth <= 7; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        // Drops the fault of the round before, so that exactly one allocation fails in each round.
        m.clear_faults();
        m.fail(Failing("LocalAlloc", ERROR_NOT_ENOUGH_MEMORY, nth));
        // the seventh, the INF file path, comes after "InfPath" was read
        EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(kHardwareId), nth < 7 ? 0xE2660008 : 0u);
        EXPECT_THAT(m.journal(), IsEmpty());
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}


// ---- Through the driver store ----

TEST(OemInfStore, PublishedNames) {
    // "oem", at least one digit and ".inf", in any mix of case.
    for (const char* name : {"oem0.inf", "OEM12.INF", "oEm123456.Inf"}) EXPECT_TRUE(infcleanup::IsPublishedInfName(name)) << name;
    // Each name breaks one part of the form: no digits, a letter or space among them, another
    // extension, something in front, or a path. Names refused here are not passed to SetupAPI but
    // deleted directly.
    for (const char* name : {"oem.inf", "oem3a.inf", "oem3.info", "xoem3.inf", "oem 3.inf", "other\\oem3.inf",
                             "..\\oem3.inf", "oem3.pnf", ""})
        EXPECT_FALSE(infcleanup::IsPublishedInfName(name)) << name;
}

constexpr const char* kOtherMaker = "HDAUDIO\\FUNC_01&VEN_5B11&DEV_0001&SUBSYS_1A2B3C4D";

// The codec's package oem3 in the driver store, the device installed with it, and another maker's
// package oem4 that names a device of its own.
void CodecPackages(winsim::Machine& m, bool run_from_store = false) {
    winsim::DriverPackage codec{"oem3.inf", "qevhda.inf", InfNaming(kHardwareId), {kHardwareId}};
    // A package that runs from the store cannot be uninstalled while a device uses it, which makes
    // the SetupAPI call fail.
    codec.run_from_store = run_from_store;
    m.add_driver_package(codec);
    m.add_driver_package({"oem4.inf", "other.inf", InfNaming(kOtherMaker), {kOtherMaker}});
    winsim::Device device{{kHardwareId}};
    // Ties the device to the package; this is what counts as the package being in use.
    device.driver_package = "oem3.inf";
    m.add_device(device);
}

std::vector<std::string> Published(const winsim::Machine& m) {
    std::vector<std::string> out;
    for (const auto& package : m.driver_packages()) out.push_back(package.published_name);
    return out;
}

// The code of each diagnostic line, and its error when it has one.
std::vector<std::string> Codes(const winsim::Machine& m) {
    std::vector<std::string> out;
    for (const auto& line : m.debug_output()) {
        // The code starts after a prefix of 10 characters and ends at the next space. In a line
        // without a further space the count becomes huge and substr takes the rest.
        std::string code = line.substr(10, line.find(' ', 10) - 10);  // after "Tessel64: "
        // "(error " has 7 characters, so the number runs from there to the closing bracket: a line
        // with "(error 5)" adds " 5" to its code.
        if (const auto error = line.find("(error "); error != std::string::npos)
            code += " " + line.substr(error + 7, line.find(')', error) - error - 7);
        out.push_back(code);
    }
    return out;
}

struct StoreCase {
    const char* label;
    // A std::function rather than a pointer, because some rows capture `inf` and the helper that
    // writes the registry keys.
    std::function<void(winsim::Machine&)> setup;
    bool by_registry;                  // the driver key's route, else the scan's
    std::vector<std::string> calls;    // SetupUninstallOEMInfA's subjects: name and flags
    std::vector<std::string> remain;   // of the INF files below
    std::vector<std::string> store;    // the packages left in the driver store
    std::vector<std::string> codes;    // the diagnostic lines' codes
};

TEST(OemInfStore, EachChosenFileGoesThroughTheStoreWhereItCanAndDirectlyOtherwise) {
    const std::string inf = "C:\\Windows\\INF\\";
    // The remaining files are collected in this order and compared in order, so the `remain` lists
    // of the rows must follow it.
    const std::vector<std::string> files = {inf + "oem3.inf", inf + "oem3.pnf", inf + "oem4.inf", inf + "oem4.pnf",
                                            inf + "oem3a.inf", inf + "other\\oem20.inf", "D:\\ShellWin\\inf\\oem3.inf"};
    const auto registry_names_oem3 = [](winsim::Machine& m) {
        const std::string driver = std::string(kMedia) + "\\0005";
        AddInstance(m, "0001", driver);
        AddDriverKey(m, driver, "oem3.inf");
    };
    // What is left of the INF files when both oem3 files are gone.
    const std::vector<std::string> other = {inf + "oem4.inf", inf + "oem4.pnf"};
    // A direct deletion leaves the package in the store, so `store` still lists oem3.inf there.
    // When the call fails, the scan deletes only the .inf it found and the .pnf stays, while the
    // registry route deletes both. When the call succeeds but leaves the .pnf, both routes delete
    // that too, and the diagnostic line has no error number. Error numbers are printed as unsigned
    // decimals: ERROR_IN_WOW64, 0xE0000235, appears as 3758096949.
    const StoreCase cases[] = {
        {"scan: through the store, with the .pnf and the package", [](winsim::Machine& m) { CodecPackages(m); }, false, {"oem3.inf 1"}, other,
         {"oem4.inf"}, {"inf-removed-through-store"}},
        {"scan: a package that runs from the store is refused while its device is installed",
         [](winsim::Machine& m) { CodecPackages(m, true); }, false, {"oem3.inf 1"},
         {inf + "oem3.pnf", inf + "oem4.inf", inf + "oem4.pnf"}, {"oem3.inf", "oem4.inf"},
         {"inf-deleted-directly 3758096957"}},
        {"scan: the call fails, as it may for a 32-bit caller",
         [](winsim::Machine& m) {
             CodecPackages(m);
             m.fail(Failing("SetupUninstallOEMInfA", ERROR_IN_WOW64));
         },
         false, {"oem3.inf 1"}, {inf + "oem3.pnf", inf + "oem4.inf", inf + "oem4.pnf"}, {"oem3.inf", "oem4.inf"},
         {"inf-deleted-directly 3758096949"}},
        {"scan: Wine's call deletes the .inf alone: the .pnf goes directly",
         [](winsim::Machine& m) {
             CodecPackages(m);
             m.set_inf_uninstall(winsim::InfUninstall::AsWine8);
         },
         false, {"oem3.inf 1"}, other, {"oem3.inf", "oem4.inf"}, {"inf-deleted-directly"}},
        {"scan: a name that is not a published one is deleted directly",
         [&](winsim::Machine& m) {
             m.add_driver_package({"oem4.inf", "other.inf", InfNaming(kOtherMaker), {kOtherMaker}});
             // Fits the scan's pattern oem*.inf but has a letter after the digit, so it is chosen
             // for deletion without being offered to SetupAPI.
             m.write_file(inf + "oem3a.inf", InfNaming(kHardwareId));
         },
         false, {}, other, {"oem4.inf"}, {"inf-deleted-directly"}},
        {"scan: inf\\other is not where SetupAPI looks: deleted directly",  // 5
         [&](winsim::Machine& m) { m.write_file(inf + "other\\oem20.inf", InfNaming(kHardwareId)); }, false, {}, {}, {},
         {"inf-deleted-directly"}},
        // the same name in the system's INF folder is another file, which the call would remove
        {"scan: a shell's Windows folder that is not the system's: deleted directly, the system's file untouched",
         [&](winsim::Machine& m) {
             CodecPackages(m);
             // Only the shell's answer changes. SetupAPI still works in C:\Windows\INF, where an
             // oem3.inf of the codec's package lies too and must stay.
             m.set_special_folder(CSIDL_WINDOWS, std::string("D:\\ShellWin"));
             m.write_file("D:\\ShellWin\\inf\\oem3.inf", InfNaming(kHardwareId));
         },
         false, {}, {inf + "oem3.inf", inf + "oem3.pnf", inf + "oem4.inf", inf + "oem4.pnf"}, {"oem3.inf", "oem4.inf"},
         {"inf-deleted-directly"}},
        {"registry: through the store",
         [&](winsim::Machine& m) {
             CodecPackages(m);
             registry_names_oem3(m);
         },
         true, {"OEM3.INF 1"}, other, {"oem4.inf"}, {"inf-removed-through-store"}},
        {"registry: the call fails: both files deleted directly",
         [&](winsim::Machine& m) {
             CodecPackages(m);
             registry_names_oem3(m);
             m.fail(Failing("SetupUninstallOEMInfA", ERROR_ACCESS_DENIED));
         },
         true, {"OEM3.INF 1"}, other, {"oem3.inf", "oem4.inf"}, {"inf-deleted-directly 5"}},
        {"registry: Wine's call leaves the .pnf, which goes directly",
         [&](winsim::Machine& m) {
             CodecPackages(m);
             registry_names_oem3(m);
             m.set_inf_uninstall(winsim::InfUninstall::AsWine8);
         },
         true, {"OEM3.INF 1"}, other, {"oem3.inf", "oem4.inf"}, {"inf-deleted-directly"}},
        {"registry: an .inf that is gone already is not asked for; its .pnf goes directly",  // 10
         [&](winsim::Machine& m) {
             CodecPackages(m);
             registry_names_oem3(m);
             // With the .inf gone there is nothing to ask SetupAPI for. The .pnf is still deleted,
             // but without a diagnostic line.
             m.remove(inf + "oem3.inf");
         },
         true, {}, other, {"oem3.inf", "oem4.inf"}, {}},
        {"registry: another maker's INF named by the key is its own business, but chosen like any",
         [&](winsim::Machine& m) {
             m.add_driver_package({"oem4.inf", "other.inf", InfNaming(kOtherMaker), {kOtherMaker}});
             const std::string driver = std::string(kMedia) + "\\0005";
             AddInstance(m, "0001", driver);
             // The name does not start with "oem", so nothing is deleted and no call is made.
             AddDriverKey(m, driver, "hdaudio.inf");
         },
         true, {}, other, {"oem4.inf"}, {}},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(testing::Message() << row << ": " << c.label);
        winsim::Machine m;
        c.setup(m);
        m.clear_journal();

        if (c.by_registry) {
            EXPECT_EQ(infcleanup::RemoveOemInfsByRegistry(kHardwareId), 0u);
        } else {
            EXPECT_EQ(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem), 0);
        }

        std::vector<std::string> calls;
        // The scan passes the name as found on disk, "oem3.inf", while the registry route passes
        // its own upper-case form, "OEM3.INF". The expected subjects differ for that reason.
        for (const auto& call : m.calls_of("SetupUninstallOEMInfA")) calls.push_back(call.subject);
        EXPECT_THAT(calls, ElementsAreArray(c.calls));
        std::vector<std::string> remain;
        for (const auto& file : files)
            if (m.exists(file)) remain.push_back(file);
        EXPECT_THAT(remain, ElementsAreArray(c.remain));
        EXPECT_THAT(Published(m), ElementsAreArray(c.store));
        // An empty list is a real expectation too: it requires that no diagnostic line was written
        // at all.
        EXPECT_THAT(Codes(m), ElementsAreArray(c.codes));
        EXPECT_THAT(m.open_resources(), IsEmpty());
    }
}

}  // namespace
