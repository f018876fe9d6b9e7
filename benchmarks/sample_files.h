// Generated files of realistic size for the benchmarks, the same on winsim,
// on the host's disk (for the yardsticks) and in a Wine prefix: OEM INF files of
// other makers' drivers, and the files of a control-panel application folder.
// Standard C++ only, so that the Windows bench program shares it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// How many files of each kind are generated: 2,000, or the number that the
// environment variable TESSEL_BENCH_FILES gives (the test command runs every
// benchmark once on a handful).
inline int FileCount() {
    const char* text = std::getenv("TESSEL_BENCH_FILES");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 2000;
}
inline constexpr int kMediaInstances = 597;
// What the uninstall looks for: no generated INF file names it, so every line is read.
inline constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";

// A small deterministic generator, so that every build makes the same files.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint32_t Below(std::uint32_t limit) { return Next() % limit; }

private:
    std::uint32_t state_;
};

inline std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// The name of the generated INF file `index`: oem0.inf to oem1999.inf.
inline std::string InfName(int index) { return "oem" + std::to_string(index) + ".inf"; }

// An INF file of another maker's driver as Windows keeps them: CR-LF lines, a
// model section of hardware IDs, registry sections with now and then a very long
// line, strings. Between 8 and 120 KB, about 45 KB on average.
inline std::string GeneratedInf(int index) {
    Random random(static_cast<std::uint32_t>(index) + 7u);
    const std::size_t size = 8 * 1024 + (random.Below(4) == 0 ? random.Below(112 * 1024) : random.Below(56 * 1024));
    std::string inf =
        "; Copyright (c) Another Maker. All rights reserved.\r\n\r\n"
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
        "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%MfgName%\r\nCatalogFile=" +
        InfName(index).substr(0, InfName(index).size() - 4) +
        ".cat\r\nDriverVer=06/21/2023,6.0.9500.1\r\nPnpLockDown=1\r\n\r\n"
        "[Manufacturer]\r\n%MfgName% = Models, NTamd64, NTamd64.10.0...22000\r\n\r\n[Models.NTamd64]\r\n";
    int devices = 0;
    while (inf.size() < size / 4) {
        inf += "%Device" + std::to_string(devices) + ".Desc% = Install_" + std::to_string(devices % 7) +
               ", HDAUDIO\\FUNC_01&VEN_10EC&DEV_0" + Hex(random.Below(0x1000), 3) + "&SUBSYS_" + Hex(random.Next(), 8) +
               "\r\n";
        ++devices;
    }
    inf += "\r\n[Install_0.AddReg]\r\n";
    while (inf.size() < 3 * size / 4) {
        inf += "HKR,Settings\\Node" + std::to_string(random.Below(64)) + ",\"Param" + Hex(random.Below(0x10000), 4) +
               "\",0x00010001,0x" + Hex(random.Next(), 8) + "\r\n";
        if (random.Below(97) == 0)  // a very long line, read in several pieces
            inf += "HKR,Settings\\Table,\"Coefficients\",0x00000001," + std::string(600, '0') + "\r\n";
    }
    inf += "\r\n[Strings]\r\nMfgName = \"Another Maker\"\r\n";
    for (int device = 0; inf.size() < size; device = (device + 1) % devices)
        inf += "Device" + std::to_string(device) + ".Desc = \"High Definition Audio Device " + Hex(random.Next(), 6) +
               "\"\r\n";
    return inf;
}

// The relative path of file `index` of the application folder: a few levels of
// subfolders (skins, languages, sounds), as such applications ship them.
inline std::string AppFileName(int index) {
    static const char* const kFolders[] = {"",         "Skins\\Default\\", "Skins\\Dark\\", "Lang\\",
                                           "Sounds\\", "Help\\",           "Plugins\\",     "Skins\\Default\\Large\\"};
    static const char* const kExtensions[] = {".ini", ".bmp", ".wav", ".dll", ".txt", ".png"};
    const std::size_t folder = static_cast<std::size_t>(index) % (sizeof kFolders / sizeof kFolders[0]);
    const std::size_t extension = static_cast<std::size_t>(index / 8) % (sizeof kExtensions / sizeof kExtensions[0]);
    return std::string(kFolders[folder]) + "File" + std::to_string(index) + kExtensions[extension];
}

// The content of application file `index`: mostly small text and images, a
// tenth of larger libraries and sounds; about 45 KB on average.
inline std::string AppFileContent(int index) {
    Random random(static_cast<std::uint32_t>(index) + 1000u);
    const std::uint32_t kind = random.Below(10);
    const std::size_t size = kind < 6   ? 512 + random.Below(8 * 1024)
                             : kind < 9 ? 16 * 1024 + random.Below(64 * 1024)
                                        : 128 * 1024 + random.Below(384 * 1024);
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t word = random.Next();
        for (std::size_t b = 0; b < 4 && i + b < size; ++b) content[i + b] = static_cast<char>(word >> (8 * b));
    }
    return content;
}

// A settings overlay of `sections` sections of `keys` keys each, every value
// `value_size` characters long: "[Section0]", "Key0=...", CR-LF lines.
inline std::string GeneratedOverlay(int sections, int keys, std::size_t value_size) {
    std::string overlay;
    const std::string value(value_size, 'v');
    for (int section = 0; section < sections; ++section) {
        overlay += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < keys; ++key) overlay += "Key" + std::to_string(key) + "=" + value + "\r\n";
    }
    return overlay;
}

}  // namespace bench
