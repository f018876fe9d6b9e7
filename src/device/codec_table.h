// The codec models that the package serves, and what the install derives from
// the device's hardware ID: the model's row, its variant folder of the package
// and the board's subsystem ID text.
#pragma once

#include "platform/win32.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace device {

constexpr std::size_t kCodecRows = 16;
// SelectedCodec and SelectCodec when no row matches.
constexpr LONG kNoCodec = -1;

// The table as two parallel arrays, tested in row order.
struct CodecColumns {
    std::array<std::string_view, kCodecRows> hardware_ids;  // upper case, up to and with the device ID
    std::array<std::string_view, kCodecRows> variant_dirs;  // the package subfolder of the model's files
};

// Row 0 is the legacy model; rows 1 to 15 are the current ones.
inline constexpr CodecColumns CodecTable = {
    {
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0260",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0268",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0269",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0270",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0272",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0273",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0275",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0280",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0282",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0283",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0285",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0286",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0288",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0289",
        "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0290",
    },
    {
        "\\Legacy",  "\\Present", "\\Present", "\\Present", "\\Present", "\\Present", "\\Present", "\\Present",
        "\\Present", "\\Present", "\\Present", "\\Present", "\\Present", "\\Present", "\\Present", "\\Present",
    },
};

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
