#include "fixture.h"

#include "device/codec_table.h"
#include "device/device_scan.h"
#include "entry/module_context.h"

#include <gmock/gmock.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using testing_support::MachineTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using winsim::Device;
using winsim::Fault;

namespace {

constexpr DWORD kAllPresent = DIGCF_PRESENT | DIGCF_ALLCLASSES;
constexpr GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

const std::string kFirst = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1002";
const std::string kSecond = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0290&SUBSYS_11112222&REV_1003";
const std::string kOtherVendor = "HDAUDIO\\FUNC_01&VEN_1111&DEV_0262&SUBSYS_1A2B3C4D&REV_1000";
const std::string kModemFunction = "HDAUDIO\\FUNC_02&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1000";

// The calls of `function` fail with `error`: all of them, or only the nth.
Fault Failing(const char* function, DWORD error, int nth = 0) { return Fault{function, error, nth, ""}; }

Device WithIds(std::vector<std::string> ids) {
    Device device;
    device.hardware_ids = std::move(ids);
    return device;
}
Device NotPresent(std::string id) {
    Device device = WithIds({std::move(id)});
    device.present = false;
    return device;
}
Device OfClass(std::string id, GUID class_guid) {
    Device device = WithIds({std::move(id)});
    device.class_guid = class_guid;
    return device;
}
Device Refusing(std::string id) {
    Device device = WithIds({std::move(id)});
    device.refuse_removal = true;
    return device;
}
Device Unterminated(std::string id) {
    Device device = WithIds({std::move(id)});
    device.unterminated_list = true;
    return device;
}
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
// A hardware ID of the maker that is `length` characters long.
std::string IdOfLength(std::size_t length) {
    std::string id = device::kMakerDevicePrefix;
    return id + std::string(length - id.size(), 'X');
}

class DeviceTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m.add_setup_class("MEDIA", kMediaClass);
    }
    void TearDown() override { entry::ResetProcessState(); }

    // A fresh set of devices and faults for the next row.
    void Prepare(const std::vector<Device>& devices, const std::optional<Fault>& fault) {
        m.devices() = devices;
        m.clear_faults();
        if (fault) m.fail(*fault);
    }
    void ExpectReleased() {
        EXPECT_THAT(m.open_resources(), IsEmpty());
        EXPECT_EQ(m.library_references("SETUPAPI.DLL"), 0);
    }
};

// The ID buffer sits at the start of a larger block whose tail shows any write
// past it; junk after the prefix's terminator shows a missing one.
struct IdBlock {
    static constexpr std::size_t kTail = 40;
    char bytes[device::kIdBufferSize + kTail];

    explicit IdBlock(const std::string& prefix) {
        std::memset(bytes, 0xBD, sizeof bytes);
        std::memcpy(bytes, prefix.c_str(), prefix.size() + 1);
    }
    std::string text() const { return std::string(bytes, strnlen(bytes, device::kIdBufferSize)); }
    bool tail_untouched() const {
        for (std::size_t i = device::kIdBufferSize; i < sizeof bytes; ++i)
            if (static_cast<unsigned char>(bytes[i]) != 0xBD) return false;
        return true;
    }
};

struct FindCase {
    const char* label;
    std::vector<Device> devices;
    SetupStatus status;
    std::string buffer;  // the ID buffer afterwards
    std::optional<Fault> fault = std::nullopt;
    std::string prefix = device::kMakerDevicePrefix;
    DWORD flags = kAllPresent;
    const char* class_name = "HDAUDIO";
};

TEST_F(DeviceTest, FindModeReportsTheFirstMatchingDevice) {
    const std::string prefix = device::kMakerDevicePrefix;
    const FindCase cases[] = {
        {"first match in enumeration order", {WithIds({kOtherVendor}), WithIds({kFirst}), WithIds({kSecond})}, 0,
         kFirst},
        {"lower-case ID matches and keeps its case", {WithIds({Lower(kFirst)})}, 0, Lower(kFirst)},
        {"prefix only in the second ID string", {WithIds({kOtherVendor, kFirst})}, device::kScanNoDevice, prefix},
        {"no device of the maker's function", {WithIds({kOtherVendor}), WithIds({kModemFunction})},
         device::kScanNoDevice, prefix},
        {"no devices at all", {}, device::kScanNoDevice, prefix},  // 5
        {"a device not present is passed over", {NotPresent(kFirst), WithIds({kSecond})}, 0, kSecond},
        {"an unreadable property is passed over", {WithIds({}), WithIds({kSecond})}, 0, kSecond},
        {"an ID list longer than 260 bytes is passed over",
         {WithIds({kFirst, std::string(250, 'X')}), WithIds({kSecond})}, 0, kSecond},
        {"an ID shorter than the prefix", {WithIds({"HDAUDIO\\FUNC_01&VEN_7A"})}, device::kScanNoDevice, prefix},
        {"an empty prefix matches the first device", {WithIds({kOtherVendor}), WithIds({kFirst})}, 0, kOtherVendor,
         std::nullopt, ""},  // 10
        {"an empty class name with flags 2 scans all present devices", {OfClass(kFirst, kMediaClass)}, 0, kFirst,
         std::nullopt, prefix, DIGCF_PRESENT, ""},
        {"a known class without ALLCLASSES limits the scan to it",
         {WithIds({kFirst}), OfClass(kSecond, kMediaClass)}, 0, kSecond, std::nullopt, prefix, DIGCF_PRESENT,
         "MEDIA"},
        {"a 258-character ID: the list fills the property buffer exactly", {WithIds({IdOfLength(258)})}, 0,
         IdOfLength(258)},
        {"a 259-character ID: the list is one byte too long", {WithIds({IdOfLength(259)})}, device::kScanNoDevice,
         prefix},
        {"a list without zeros that fills the buffer is cut to 259", {Unterminated(IdOfLength(260))}, 0,
         IdOfLength(259)},  // 15
        {"class lookup fails: its error, with the device found", {WithIds({kFirst})}, ERROR_NOT_ENOUGH_MEMORY, kFirst,
         Failing("SetupDiClassGuidsFromNameA", ERROR_NOT_ENOUGH_MEMORY)},
        {"class lookup fails and no device matches", {WithIds({kOtherVendor})}, device::kScanNoDevice, prefix,
         Failing("SetupDiClassGuidsFromNameA", ERROR_NOT_ENOUGH_MEMORY)},
        {"no device list", {WithIds({kFirst})}, device::kScanNoDeviceList, prefix,
         Failing("SetupDiGetClassDevsA", ERROR_NOT_ENOUGH_MEMORY)},
        {"the enumeration breaks off before a match", {WithIds({kOtherVendor}), WithIds({kFirst})},
         device::kScanNoDevice, prefix, Failing("SetupDiEnumDeviceInfo", ERROR_INVALID_HANDLE, 2)},
        {"a failed property read passes the device over", {WithIds({kFirst}), WithIds({kSecond})}, 0, kSecond,
         Failing("SetupDiGetDeviceRegistryPropertyA", ERROR_INVALID_DATA, 1)},  // 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare(c.devices, c.fault);
        IdBlock id(c.prefix);
        EXPECT_EQ(device::MatchClassDevices(c.flags, c.class_name, id.bytes, device::kScanFind), c.status);
        EXPECT_EQ(id.text(), c.buffer);
        EXPECT_TRUE(id.tail_untouched());
        for (const auto& d : m.devices()) EXPECT_FALSE(d.removed);
        ExpectReleased();
    }
}

TEST_F(DeviceTest, FindModeHoldsTheSetupLibraryForTheWholeScan) {
    m.add_device(WithIds({kFirst}));
    const std::size_t before = m.calls().size();
    IdBlock id(device::kMakerDevicePrefix);
    ASSERT_EQ(device::MatchClassDevices(kAllPresent, "HDAUDIO", id.bytes, device::kScanFind), 0u);
    std::vector<std::string> calls;
    for (std::size_t i = before; i < m.calls().size(); ++i)
        if (m.calls()[i].faultable) calls.push_back(m.calls()[i].function + " " + m.calls()[i].subject);
    EXPECT_THAT(calls, ElementsAre("LoadLibraryA SETUPAPI.DLL", "SetupDiClassGuidsFromNameA HDAUDIO",
                                   "SetupDiGetClassDevsA ", "SetupDiEnumDeviceInfo 0",
                                   "SetupDiGetDeviceRegistryPropertyA 1", "SetupDiDestroyDeviceInfoList ",
                                   "FreeLibrary "));
    ExpectReleased();
}

TEST_F(DeviceTest, WithoutTheSetupLibraryNothingElseIsDone) {
    m.add_device(WithIds({kFirst}));
    m.fail(Failing("LoadLibraryA", ERROR_MOD_NOT_FOUND));
    for (DWORD mode : {device::kScanFind, device::kScanRemove}) {
        SCOPED_TRACE(mode);
        IdBlock id(device::kMakerDevicePrefix);
        EXPECT_EQ(device::MatchClassDevices(kAllPresent, "HDAUDIO", id.bytes, mode), device::kScanNoSetupLibrary);
        EXPECT_EQ(id.text(), device::kMakerDevicePrefix);
    }
    EXPECT_THAT(m.calls_of("SetupDiClassGuidsFromNameA"), IsEmpty());
    EXPECT_THAT(m.calls_of("SetupDiGetClassDevsA"), IsEmpty());
    EXPECT_THAT(m.calls_of("FreeLibrary"), IsEmpty());
    EXPECT_FALSE(m.devices()[0].removed);
    ExpectReleased();
}

struct RemoveCase {
    const char* label;
    std::vector<Device> devices;
    SetupStatus status;
    std::vector<bool> removed;
    std::optional<Fault> fault = std::nullopt;
};

TEST_F(DeviceTest, RemoveModeRemovesEveryMatchingDevice) {
    const RemoveCase cases[] = {
        {"every matching device, in any case", {WithIds({kFirst}), WithIds({kOtherVendor}), WithIds({Lower(kSecond)})},
         0, {true, false, true}},
        {"no matching device is success, never 0xE202F004", {WithIds({kOtherVendor})}, 0, {false}},
        {"a refusal stops the scan; earlier removals stay",
         {WithIds({kFirst}), Refusing(kSecond), WithIds({kFirst + "&X"})}, device::kScanRemovalRefused,
         {true, false, false}},
        {"class lookup fails: its error, devices removed", {WithIds({kFirst})}, ERROR_NOT_ENOUGH_MEMORY, {true},
         Failing("SetupDiClassGuidsFromNameA", ERROR_NOT_ENOUGH_MEMORY)},
        {"no device list", {WithIds({kFirst})}, device::kScanNoDeviceList, {false},
         Failing("SetupDiGetClassDevsA", ERROR_NOT_ENOUGH_MEMORY)},  // 5
        {"an enumeration that breaks off ends the removal", {WithIds({kFirst}), WithIds({kSecond})}, 0,
         {true, false}, Failing("SetupDiEnumDeviceInfo", ERROR_INVALID_HANDLE, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare(c.devices, c.fault);
        IdBlock id(device::kMakerDevicePrefix);
        EXPECT_EQ(device::MatchClassDevices(kAllPresent, "HDAUDIO", id.bytes, device::kScanRemove), c.status);
        EXPECT_EQ(id.text(), device::kMakerDevicePrefix);
        EXPECT_TRUE(id.tail_untouched());
        std::vector<bool> removed;
        for (const auto& d : m.devices()) removed.push_back(d.removed);
        EXPECT_EQ(removed, c.removed);
        ExpectReleased();
    }
}

TEST_F(DeviceTest, ReenumerationAsksForTheRootNode) {
    struct Case {
        const char* label;
        std::optional<Fault> fault;
        LONG result;
        int reenumerations;
    };
    const Case cases[] = {
        {"success", std::nullopt, 1, 1},
        {"the root node cannot be located", Failing("CM_Locate_DevNodeA", CR_FAILURE), -2, 0},
        {"the re-enumeration fails", Failing("CM_Reenumerate_DevNode", CR_FAILURE), -2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare({}, c.fault);
        const int before = m.reenumerations();
        EXPECT_EQ(device::ReenumerateDevices(), c.result);
        EXPECT_EQ(m.reenumerations() - before, c.reenumerations);
    }
    const auto locates = m.calls_of("CM_Locate_DevNodeA");
    ASSERT_FALSE(locates.empty());
    EXPECT_EQ(locates.front().subject, "(null)");  // no device ID: the root
}

TEST_F(DeviceTest, EveryCodecRowSelectsItselfAndItsVariant) {
    const std::string module_dir = testing_support::kModuleDir;
    for (std::size_t row = 0; row < device::kCodecRows; ++row) {
        SCOPED_TRACE(row);
        const device::CodecRow& model = device::kCodecModels[row];
        char buffer[MAX_PATH] = {};
        std::snprintf(buffer, sizeof buffer, "%s&SUBSYS_1A2B3C4D&REV_1002", std::string(model.hardware_id).c_str());
        device::SelectedCodec = device::SelectCodec(buffer);
        EXPECT_EQ(device::SelectedCodec, static_cast<LONG>(row));
        EXPECT_EQ(device::VariantDir(), module_dir + (row == 0 ? "\\Legacy" : "\\Present"));
    }
}

TEST(SelectCodec, UpperCasesTheCallersBufferAndPicksTheFirstRowFound) {
    struct Case {
        const char* label;
        const char* id;
        LONG row;
        const char* after;
    };
    const Case cases[] = {
        {"lower case", "hdaudio\\func_01&ven_7a3c&dev_0260&subsys_1a2b3c4d&rev_1002", 0,
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0260&SUBSYS_1A2B3C4D&REV_1002"},
        {"mixed case, row 15", "HDAudio\\Func_01&Ven_7a3c&Dev_0290", 15, "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0290"},
        {"a device ID not in the table", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0261&SUBSYS_1A2B3C4D", device::kNoCodec,
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0261&SUBSYS_1A2B3C4D"},
        {"another vendor with a listed device ID", "hdaudio\\func_01&ven_1111&dev_0262", device::kNoCodec,
         "HDAUDIO\\FUNC_01&VEN_1111&DEV_0262"},
        {"a table entry anywhere in the text", "X\\HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0288&REV_1000", 13,
         "X\\HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0288&REV_1000"},  // 5
        {"cut inside the device ID", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_026", device::kNoCodec,
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_026"},
        {"only the letters a to z change", "hdaudio\\func_01&ven_7a3c&dev_0262&\xe9\xfc", 1,
         "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&\xe9\xfc"},
        {"empty", "", device::kNoCodec, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[MAX_PATH] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.id);
        EXPECT_EQ(device::SelectCodec(buffer), c.row);
        EXPECT_STREQ(buffer, c.after);
    }
}

TEST(SelectCodec, StaysInsideAnUnterminatedBuffer) {
    char block[MAX_PATH + 8];
    std::memset(block, 'a', sizeof block);
    EXPECT_EQ(device::SelectCodec(block), device::kNoCodec);
    EXPECT_EQ(std::string(block, MAX_PATH), std::string(MAX_PATH, 'A'));
    EXPECT_EQ(std::string(block + MAX_PATH, 8), std::string(8, 'a'));
}

TEST(FormSubsysId, TakesTheTextAfterSubsysWithinTheFirst49Characters) {
    struct Case {
        const char* label;
        const char* id;
        const char* subsys;
    };
    const Case cases[] = {
        {"standard form", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1002", "1A2B3C4D"},
        {"short form ending after the digits", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D", "1A2B3C4D"},
        {"a longer subsystem part is cut", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D5E6F", "1A2B3C4D"},
        {"fewer digits", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_12", "12"},
        {"no SUBSYS_", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&REV_1002", ""},  // 5
        {"SUBSYS_ reaching past the first 49", "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&REV_1002&SUBSYS_1A2B3C4D", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(device::FormSubsysId(c.id), c.subsys);
    }
}

TEST_F(DeviceTest, VariantDirNamesTheSelectedRowsFolderOrNone) {
    struct Case {
        const char* label;
        std::string module_dir;
        LONG selected;
        std::optional<std::string> variant;
    };
    const std::string dir = testing_support::kModuleDir;
    const std::string longest = "C:\\" + std::string(249, 'p');  // 252 characters: with "\Legacy", 259
    const Case cases[] = {
        {"the legacy row", dir, 0, dir + "\\Legacy"},
        {"a present row", dir, 7, dir + "\\Present"},
        {"no row", dir, device::kNoCodec, std::nullopt},
        {"past the table", dir, static_cast<LONG>(device::kCodecRows), std::nullopt},
        {"259 characters", longest, 0, longest + "\\Legacy"},  // 5
        {"260 characters", longest, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::snprintf(entry::ModuleDir, MAX_PATH, "%s", c.module_dir.c_str());
        device::SelectedCodec = c.selected;
        EXPECT_EQ(device::VariantDir(), c.variant);
    }
}

}  // namespace

namespace {

// ---- The driver store and Plug and Play's reinstall (winsim's model, from Windows' documentation) ----

struct StoreCallCase {
    const char* label;
    const char* name;
    DWORD flags;
    bool installed;       // a device was installed with the INF
    bool run_from_store;  // the package's files run from the store
    BOOL result;
    DWORD error;
    bool inf_left, pnf_left, package_left;
};

TEST(DriverStoreModel, SetupUninstallOEMInfA) {
    const StoreCallCase cases[] = {
        {"unused, without the force flag", "oem7.inf", 0, false, false, TRUE, 0, false, false, false},
        {"installed, without the force flag", "oem7.inf", 0, true, false, FALSE, ERROR_INF_IN_USE_BY_DEVICES, true,
         true, true},
        {"installed, forced", "oem7.inf", SUOI_FORCEDELETE, true, false, TRUE, 0, false, false, false},
        {"installed, forced, run from the store: the flag is ignored", "oem7.inf", SUOI_FORCEDELETE, true, true, FALSE,
         ERROR_INF_IN_USE_BY_DEVICES, true, true, true},
        {"the name in another case", "OEM7.INF", SUOI_FORCEDELETE, true, false, TRUE, 0, false, false, false},
        {"no such file", "oem8.inf", SUOI_FORCEDELETE, true, false, FALSE, ERROR_FILE_NOT_FOUND, true, true, true},
        {"no name", nullptr, SUOI_FORCEDELETE, false, false, FALSE, ERROR_INVALID_PARAMETER, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        winsim::Machine m;
        winsim::DriverPackage package{"oem7.inf", "qevhda.inf", "[Version]\r\n", {kFirst}};
        package.run_from_store = c.run_from_store;
        const std::string store = m.add_driver_package(package);
        EXPECT_TRUE(m.exists(store + "\\qevhda.inf"));
        EXPECT_TRUE(m.exists(store + "\\qevhda.cat"));
        Device device{{kFirst}};
        if (c.installed) device.driver_package = "oem7.inf";
        m.add_device(device);
        SetLastError(0xdeadbeef);

        EXPECT_EQ(SetupUninstallOEMInfA(c.name, c.flags, nullptr), c.result);
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(m.exists("C:\\Windows\\INF\\oem7.inf"), c.inf_left);
        EXPECT_EQ(m.exists("C:\\Windows\\INF\\oem7.pnf"), c.pnf_left);
        EXPECT_EQ(m.in_driver_store("oem7.inf"), c.package_left);
        EXPECT_EQ(m.exists(store), c.package_left);
    }
}

TEST(DriverStoreModel, ReenumerationInstallsADeviceWithoutADriverFromTheStore) {
    winsim::Machine m;
    m.add_driver_package({"oem7.inf", "qevhda.inf", "[Version]\r\n", {kFirst}});
    m.add_driver_package({"oem9.inf", "other.inf", "[Version]\r\n", {kOtherVendor}});
    Device installed{{kOtherVendor}};
    installed.driver_package = "oem1.inf";
    m.add_device(installed);         // has a driver: left alone
    m.add_device({{kSecond, kFirst}});  // served through its second ID
    Device absent{{kFirst}};
    absent.present = false;
    m.add_device(absent);
    m.add_device({{kModemFunction}});  // no package serves it
    m.clear_journal();

    EXPECT_EQ(device::ReenumerateDevices(), 1);

    EXPECT_EQ(m.devices()[0].driver_package, "oem1.inf");
    EXPECT_EQ(m.devices()[1].driver_package, "oem7.inf");
    EXPECT_EQ(m.devices()[2].driver_package, "");
    EXPECT_EQ(m.devices()[3].driver_package, "");
    EXPECT_THAT(m.journal_text(), ElementsAre("install driver " + kSecond + " oem7.inf"));
}

}  // namespace
