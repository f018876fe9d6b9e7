// The codec models that the package serves, and what the install derives from
// the device's hardware ID: the model's row, its variant folder of the package
// and the board's subsystem ID text.
#pragma once

#include "names.h"
#include "platform/win32.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace device {

// One model of the package: its hardware ID, upper case, up to and with the device ID, and the
// package subfolder of its files.
struct CodecRow {
    std::string_view hardware_id;
    std::string_view variant_dir;
};

inline constexpr std::string_view kCodecIdPrefix = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_";

// The models the package serves, tested in row order: the legacy model first, then the current ones.
// A model is added here and nowhere else (but for its device ID in the fuzz dictionary,
// which tests/fuzz_dictionaries_test.cpp asks for).
inline constexpr CodecRow kCodecModels[] = {
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0260", names::kLegacyVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0268", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0269", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0270", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0272", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0273", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0275", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0280", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0282", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0283", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0285", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0286", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0288", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0289", names::kPresentVariant},
    {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0290", names::kPresentVariant},
};

constexpr std::size_t kCodecRows = std::size(kCodecModels);
// SelectedCodec and SelectCodec when no row matches.
constexpr LONG kNoCodec = -1;

// The table as two parallel arrays, tested in row order.
struct CodecColumns {
    std::array<std::string_view, kCodecRows> hardware_ids;  // upper case, up to and with the device ID
    std::array<std::string_view, kCodecRows> variant_dirs;  // the package subfolder of the model's files
};

// The two arrays are made from the rows, so that an ID never loses its variant.
constexpr CodecColumns CodecColumnsOf(const CodecRow (&rows)[kCodecRows]) {
    CodecColumns columns{};
    for (std::size_t row = 0; row < kCodecRows; ++row) {
        columns.hardware_ids[row] = rows[row].hardware_id;
        columns.variant_dirs[row] = rows[row].variant_dir;
    }
    return columns;
}

inline constexpr CodecColumns CodecTable = CodecColumnsOf(kCodecModels);

// The four-digit device ID that ends the row's hardware ID ("0262").
constexpr std::string_view CodecDeviceId(std::size_t row) {
    return CodecTable.hardware_ids[row].substr(kCodecIdPrefix.size());
}

// What SelectCodec and the package's layout rely on, checked when the table is compiled.
constexpr bool IsCodecIdWellFormed(std::string_view id) {
    if (id.size() != kCodecIdPrefix.size() + 4 || !id.starts_with(kCodecIdPrefix)) return false;
    for (char c : id.substr(kCodecIdPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}
constexpr bool CodecIdsAreWellFormed(const CodecRow (&rows)[kCodecRows]) {
    for (const CodecRow& row : rows)
        if (!IsCodecIdWellFormed(row.hardware_id)) return false;
    return true;
}
constexpr bool CodecIdsAreDistinct(const CodecRow (&rows)[kCodecRows]) {
    for (std::size_t row = 0; row < kCodecRows; ++row)
        for (std::size_t other = 0; other < row; ++other)
            if (rows[other].hardware_id == rows[row].hardware_id) return false;
    return true;
}
constexpr bool CodecVariantsAreInPlace(const CodecRow (&rows)[kCodecRows]) {
    for (std::size_t row = 0; row < kCodecRows; ++row)
        if (rows[row].variant_dir != (row == 0 ? names::kLegacyVariant : names::kPresentVariant)) return false;
    return true;
}
// The buffer, once upper-cased, can hold an ID only if the ID is upper case.
static_assert(CodecIdsAreWellFormed(kCodecModels),
              "each hardware ID is HDAUDIO\\FUNC_01&VEN_7A3C&DEV_ and four upper-case hexadecimal digits");
// Rows are tested in order: the later of two equal IDs would never be chosen.
static_assert(CodecIdsAreDistinct(kCodecModels), "a hardware ID is listed twice");
static_assert(CodecVariantsAreInPlace(kCodecModels),
              "row 0 is the legacy model, the one \\Legacy row; every other row is \\Present");

// The row picked for the device by the install, kNoCodec until then.
extern LONG SelectedCodec;

// Upper-cases the letters of `hardware_id` (a terminated text of at most
// MAX_PATH bytes) in place and returns the first row whose hardware ID occurs in
// it, or kNoCodec.
LONG SelectCodec(char* hardware_id);

// The text after "SUBSYS_" within the first 49 characters of the (upper-cased)
// hardware ID: the eight subsystem digits for the usual forms; empty when
// those characters hold no "SUBSYS_".
std::string FormSubsysId(const char* hardware_id);

// ModuleDir followed by the selected row's variant subfolder; nullopt when
// SelectedCodec names no row (so that nothing is read or copied from a variant)
// or the path would be longer than 259 characters.
std::optional<std::string> VariantDir();

}  // namespace device
