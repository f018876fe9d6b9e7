// The fuzz dictionaries against the library's lists. A dictionary cannot take them from the code,
// so these tests hold the two together: a codec model or an option that its dictionary lacks
// would go untried by the fuzzer.
#include "device/codec_table.h"
#include "names.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

// The entries of a libFuzzer dictionary (`"text"` or `name="text"` a line, `#` comments), with
// the escapes \\, \" and \xNN undone.
std::set<std::string> Entries(const std::string& name) {
    std::ifstream file(std::string(TESSEL_FUZZ_DICTIONARIES_DIR) + "/" + name);
    std::set<std::string> entries;
    for (std::string line; std::getline(file, line);) {
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        if (line.starts_with("#") || open == std::string::npos || close == open) continue;
        std::string entry;
        for (std::size_t at = open + 1; at < close; ++at) {
            if (line[at] != '\\' || at + 1 == close) {
                entry += line[at];
            } else if (line[at + 1] == 'x' && at + 3 < close) {
                entry += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
                at += 3;
            } else {
                entry += line[++at];
            }
        }
        entries.insert(entry);
    }
    EXPECT_FALSE(entries.empty()) << "fuzz/dictionaries/" << name << " not read";
    return entries;
}

bool IsUpperHex(std::string_view text) {
    return text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

TEST(FuzzDictionaries, TheHardwareIdDictionaryNamesEveryModelOfTheCodecTableAndNoOther) {
    const auto entries = Entries("hardware_id.dict");
    EXPECT_TRUE(entries.count(std::string(device::kCodecIdPrefix)));
    std::set<std::string> device_ids;
    for (const auto& entry : entries)
        if (entry.size() == 4 && IsUpperHex(entry)) device_ids.insert(entry);
    std::set<std::string> table;
    for (std::size_t row = 0; row < device::kCodecRows; ++row) table.emplace(device::CodecDeviceId(row));
    EXPECT_EQ(device_ids, table);
}

TEST(FuzzDictionaries, TheSetupOptionsDictionaryNamesEveryOptionAndNoOther) {
    std::set<std::string> options;
    for (const auto& entry : Entries("setup_options.dict"))
        if (entry.size() > 1 && entry.ends_with('=') &&
            entry.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == entry.size() - 1)
            options.insert(entry);
    std::set<std::string> table;
    for (const char* option : names::kSetupOptions) table.insert(std::string(option) + "=");
    EXPECT_EQ(options, table);
}

}  // namespace
