// The OEM INF removal by driver registry, with the input as the registry that
// it follows, written as commands, one a line:
//   no device           the device's key below Enum is missing
//   fillers N           N instances without a "Driver" value (up to 300)
//   instance NAME       an instance key of the device
//   driver TYPE DATA    the instance's "Driver" value (TYPE: sz, raw, binary, dword)
//   infpath TYPE DATA   the "InfPath" value of the driver key that the last
//                       "Driver" value names (the key is made for it); before
//                       any, of the media class's key 0005, which instance
//                       0001's "Driver" then names
//   read-only           the INF files are read-only
// Every INF file that an "InfPath" could name is in the INF folder, and so is
// what the whole name would reach when joined: the result and the files
// deleted must be the model's.
#include "fuzz_support.h"

#include "infcleanup/oem_inf_registry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kDeviceName = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kDeviceKey =
    "SYSTEM\\ControlSet001\\Enum\\HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";
constexpr const char* kClassKey = "SYSTEM\\ControlSet001\\Control\\Class\\";
constexpr const char* kMediaDriver = "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0005";
constexpr const char* kInfFolder = "C:\\Windows\\INF\\";
constexpr SetupStatus kLookup = 0xE2660000;

void SetUp(winsim::Machine& m) {
    for (const char* file : {"oem7.inf", "oem7.pnf", "OEM12.INF", "OEM12.PNF", "hdaudio.inf", "hdaudio.pnf"})
        m.write_file(std::string(kInfFolder) + file, "[Version]\r\n");
    m.write_file("C:\\keep\\victim.inf", "kept");
}

// A key name of one component, as the registry can hold one (of at most 255 characters).
std::string KeyName(std::string name) {
    for (char& c : name)
        if (c == '\\' || c == '/' || c == '\0') c = '_';
    return name.empty() ? "0000" : name.substr(0, 255);
}

// A string value read into a buffer of `size` bytes: the text up to its first zero; none when
// it does not fit, or fills the buffer without a zero (it holds more than the buffer has room for).
std::optional<std::string> TextIn(const std::optional<winsim::Value>& value, std::size_t size) {
    if (!value || value->data.size() > size) return std::nullopt;
    if (value->data.size() == size && value->data.find('\0') == std::string::npos) return std::nullopt;
    return std::string(model::CString(std::string_view(value->data).substr(0, size - 1)));
}

// The driver key's path below the class root for a "Driver" value, read into 261 bytes.
std::optional<std::string> DriverText(const std::optional<winsim::Value>& value) { return TextIn(value, 261); }

// What the lookup makes of the machine's registry: the status, and the INF base name
// (cut at its first dot after the leading ones, upper-cased) when "InfPath" was read.
SetupStatus Lookup(const winsim::Machine& m, std::string& base_name) {
    if (!m.key_exists(HKEY_LOCAL_MACHINE, kDeviceKey)) return kLookup | ERROR_FILE_NOT_FOUND;
    const auto instances = m.subkey_names(HKEY_LOCAL_MACHINE, kDeviceKey);
    std::string driver;  // empty when none of the first 255 instances gives one
    for (std::size_t index = 0; index < 255; ++index) {
        if (index >= instances.size()) return kLookup | ERROR_NO_MORE_ITEMS;
        // an instance whose path is longer than a Windows path cannot be opened
        const std::string path = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + kDeviceName + "\\" + instances[index];
        if (path.size() > 259) continue;
        const auto text = DriverText(m.value(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\" + instances[index], "Driver"));
        if (!text) continue;
        driver = *text;
        break;
    }
    if (std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\").size() + driver.size() > 259 ||
        !m.key_exists(HKEY_LOCAL_MACHINE, kClassKey + driver))
        return kLookup | ERROR_FILE_NOT_FOUND;
    const auto inf_path = m.value(HKEY_LOCAL_MACHINE, kClassKey + driver, "InfPath");
    if (!inf_path) return kLookup | ERROR_FILE_NOT_FOUND;
    // 32 bytes hold at most 31 characters and the terminator: more is too long
    auto text = TextIn(inf_path, 32);
    if (!text) return kLookup | ERROR_MORE_DATA;
    std::string name = std::move(*text);
    name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
    base_name = model::UpperAscii(name.substr(0, name.find('.')));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;

    bool device = true, read_only = false;
    std::vector<std::string> names;  // every "InfPath" text, for the files it could name
    std::string instance, driver_key;
    for (const auto& [word, argument] : fuzz::Commands(fuzz::Text(data, size))) {
        if (word == "no" && argument == "device") device = false;
        if (word == "read-only") read_only = true;
        if (word == "fillers") {
            const int count = std::clamp(std::atoi(argument.c_str()), 0, 300);
            for (int i = 0; i < count; ++i) m.create_key(HKEY_LOCAL_MACHINE, std::string(kDeviceKey) + "\\F" + std::to_string(1000 + i));
        }
        if (word == "instance") {
            instance = std::string(kDeviceKey) + "\\" + KeyName(argument);
            m.create_key(HKEY_LOCAL_MACHINE, instance);
        }
        const auto value = fuzz::ValueArgument(argument);
        if (word == "driver" && value && !instance.empty()) {
            m.set_value(HKEY_LOCAL_MACHINE, instance, "Driver", value->type, value->data);
            driver_key = kClassKey + DriverText(m.value(HKEY_LOCAL_MACHINE, instance, "Driver")).value_or("");
        }
        if (word == "infpath" && value && driver_key.empty()) {
            // the usual chain: the device's one instance names the media class's driver key 0005
            instance = std::string(kDeviceKey) + "\\0001";
            m.set_string(HKEY_LOCAL_MACHINE, instance, "Driver", kMediaDriver);
            driver_key = kClassKey + std::string(kMediaDriver);
        }
        if (word == "infpath" && value) {
            m.set_value(HKEY_LOCAL_MACHINE, driver_key, "InfPath", value->type, value->data);
            names.emplace_back(model::CString(value->data));
        }
    }
    if (!device) m.delete_key_tree(HKEY_LOCAL_MACHINE, kDeviceKey);
    // the files that each name would reach, joined as it stands or cut at its first dot
    for (const std::string& name : names) {
        std::string stem = name.substr(std::min(name.find_first_not_of('.'), name.size()));
        for (const std::string& base : {model::UpperAscii(stem), model::UpperAscii(stem.substr(0, stem.find('.')))})
            for (const char* extension : {".INF", ".PNF"})
                if (!base.empty() && base.size() < 200)
                    m.write_file(model::AnsiToUtf8(kInfFolder + base + extension), "[Version]\r\n",
                                 read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_ARCHIVE);
    }

    // the registry below HKLM is the administrators': the name is joined as it stands
    std::string base_name;
    const SetupStatus expected = Lookup(m, base_name);
    std::vector<std::string> deleted;
    if (expected == 0 && base_name.starts_with("OEM"))
        for (const char* extension : {".INF", ".PNF"})
            if (const auto path = model::AnsiToUtf8(kInfFolder + base_name + extension); m.exists(path))
                deleted.push_back(path);
    m.clear_journal();

    const SetupStatus status = infcleanup::RemoveOemInfsByRegistry(kDeviceName);

    fuzz::Require(status == expected, "the lookup's status is the model's");
    for (const auto& path : deleted)
        if (m.exists(path)) fuzz::Require(false, "the file that the name gives is deleted: " + path);
    fuzz::Require(fuzz::DeletedFiles(m).size() == deleted.size(), "no other file is deleted");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kInfFolder});
    return 0;
}
