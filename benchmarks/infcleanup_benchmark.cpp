// The cost of the OEM INF scan per file: 2,000 generated oem*.inf files of about
// 40 KB each, none of which names the codec, so every line of every file is read.
#include "infcleanup/oem_inf_scan.h"

#include <winsim/machine.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 40 * 1024;
constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// An INF file of another maker's audio driver, laid out as Windows' own are.
std::string GeneratedInf(int index) {
    std::string inf =
        "; Copyright (c) Another Audio Maker. All rights reserved.\r\n\r\n"
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
        "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%MfgName%\r\n"
        "CatalogFile=oem" + std::to_string(index) + ".cat\r\nDriverVer=06/21/2023,6.0.9500.1\r\nPnpLockDown=1\r\n\r\n"
        "[Manufacturer]\r\n%MfgName% = Models, NTamd64, NTamd64.10.0...22000\r\n\r\n[Models.NTamd64]\r\n";
    unsigned seed = static_cast<unsigned>(index) * 2654435761u;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int device = 0;
    while (inf.size() < kFileSize / 3) {
        inf += "%Device" + std::to_string(device) + ".Desc% = Install_" + std::to_string(device % 7) +
               ", HDAUDIO\\FUNC_01&VEN_10EC&DEV_0" + Hex(next() % 0x1000, 3) + "&SUBSYS_" + Hex(next(), 8) + "\r\n";
        ++device;
    }
    inf += "\r\n[Install_0.AddReg]\r\n";
    while (inf.size() < 2 * kFileSize / 3) {
        inf += "HKR,Settings\\Node" + std::to_string(next() % 64) + ",\"Param" + Hex(next() % 0x10000, 4) +
               "\",0x00010001,0x" + Hex(next(), 8) + "\r\n";
        if (next() % 97 == 0)  // now and then a very long line, read in several pieces
            inf += "HKR,Settings\\Table,\"Coefficients\",0x00000001," + std::string(600, '0') + "\r\n";
    }
    inf += "\r\n[Strings]\r\nMfgName = \"Another Audio Maker\"\r\n";
    for (int d = 0; inf.size() < kFileSize; d = (d + 1) % device)
        inf += "Device" + std::to_string(d) + ".Desc = \"High Definition Audio Device " + Hex(next(), 6) + "\"\r\n";
    return inf;
}

// One machine for all benchmarks: the files are made once.
winsim::Machine& SampleMachine() {
    static winsim::Machine machine;
    static const bool filled = [] {
        for (int i = 0; i < kFiles; ++i)
            machine.write_file("C:\\Windows\\INF\\oem" + std::to_string(i) + ".inf", GeneratedInf(i));
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    return machine;
}

std::vector<std::string> SamplePaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back("C:\\Windows\\INF\\oem" + std::to_string(i) + ".inf");
    return paths;
}

void BM_InfContainsOneFile(benchmark::State& state) {
    SampleMachine();
    const auto paths = SamplePaths();
    char line[infcleanup::kInfLineBuffer];
    std::size_t file = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(infcleanup::InfContains(paths[file].c_str(), kStem, line, 0));
        file = (file + 1) % paths.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_InfContainsOneFile);

void BM_RemoveOemInfsByScan(benchmark::State& state) {
    SampleMachine();
    for (auto _ : state) benchmark::DoNotOptimize(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem));
    state.counters["per_file"] =
        benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                            static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_RemoveOemInfsByScan)->Unit(benchmark::kMillisecond);

}  // namespace
