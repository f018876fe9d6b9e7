// The system's heaviest work on winsim, each beside a yardstick measured in the
// same iterations and reported as a ratio ("ratio" = ours / yardstick):
//   - the OEM INF folder scan over 2,000 generated oem*.inf files, beside
//     grep -lF with the same text on the same files on the host's disk;
//   - the tree copy of a 2,000-file application folder, beside cp -r of the same
//     folder on the host's disk;
//   - the media class sweep over 597 instance keys (the install up to its device
//     check, less the same install without the keys), beside the registry calls
//     that the sweep makes, written out by hand on the same machine.
// winsim keeps its files in memory, so the first two ratios compare our code and
// winsim with the host's file system; the figures under Wine (benchmarks/wine)
// are the ones that compare like with like.
#include "host_yardstick.h"
#include "sample_files.h"

#include "entry/module_context.h"
#include "fileutil/file_helpers.h"
#include "fileutil/tree_copy.h"
#include "infcleanup/oem_inf_scan.h"
#include "tessel64.h"

#include <winsim/machine.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The time of ours and of the yardstick, per iteration and as their ratio.
void ReportAgainst(benchmark::State& state, double ours, double yardstick, const char* name) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters[std::string(name) + "_ms"] = benchmark::Counter(yardstick / iterations * 1e3);
    state.counters["ratio"] = benchmark::Counter(ours / yardstick);
}

// ---- OEM INF folder scan against grep -lF ----

void BM_InfScanAgainstGrep(benchmark::State& state) {
    winsim::Machine m;
    bench::HostFolder host;
    std::vector<std::string> grep = {"grep", "-lF", "--", bench::kStem};
    for (int i = 0; i < bench::FileCount(); ++i) {
        const std::string content = bench::GeneratedInf(i);
        m.write_file("C:\\Windows\\INF\\" + bench::InfName(i), content);
        host.Write(bench::InfName(i), content);
        grep.push_back((host.path() / bench::InfName(i)).string());
    }
    double ours = 0;
    double yardstick = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(infcleanup::RemoveOemInfsByScan("oem*.inf", bench::kStem));
        const double scan = Seconds(start);
        state.SetIterationTime(scan);
        ours += scan;
        yardstick += bench::RunSeconds(state, grep, false);  // no file names the text: grep ends with 1
    }
    ReportAgainst(state, ours, yardstick, "grep");
}
BENCHMARK(BM_InfScanAgainstGrep)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Tree copy against cp -r ----

void BM_TreeCopyAgainstCp(benchmark::State& state) {
    winsim::Machine m;
    bench::HostFolder host;
    const std::string source = "C:\\Package\\QEVHDAud\\Present\\HDATarn";
    const std::string destination = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn";
    for (int i = 0; i < bench::FileCount(); ++i) {
        const std::string content = bench::AppFileContent(i);
        m.write_file(source + "\\" + bench::AppFileName(i), content);
        host.Write("HDATarn\\" + bench::AppFileName(i), content);
    }
    const std::string host_source = (host.path() / "HDATarn").string();
    const std::string host_destination = (host.path() / "Copy").string();
    double ours = 0;
    double yardstick = 0;
    for (auto _ : state) {
        fileutil::DeleteTree(destination.c_str());
        const auto start = Clock::now();
        benchmark::DoNotOptimize(
            fileutil::CopyTree(0, destination.c_str(), source.c_str(), nullptr, fileutil::kCopyWholeTree));
        const double copy = Seconds(start);
        state.SetIterationTime(copy);
        ours += copy;
        std::filesystem::remove_all(host_destination);
        yardstick += bench::RunSeconds(state, {"cp", "-r", host_source, host_destination});
    }
    ReportAgainst(state, ours, yardstick, "cp");
}
BENCHMARK(BM_TreeCopyAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Media class sweep against its registry calls ----

constexpr const char* kMediaClass = "SYSTEM\\ControlSet001\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";

void AddMediaInstances(winsim::Machine& m) {
    for (int instance = 0; instance < bench::kMediaInstances; ++instance) {
        char number[8];
        std::snprintf(number, sizeof number, "\\%04d", instance);
        m.set_dword(HKEY_LOCAL_MACHINE, std::string(kMediaClass) + number + "\\GlobalSettings", "SensPresent", 1);
    }
}

// What the sweep asks of the registry for each instance, written out directly.
void SweepByHand() {
    for (int instance = 0; instance < bench::kMediaInstances; ++instance) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "SYSTEM\\CurrentControlSet\\Control\\Class\\%s\\%04d",
                      "{4d36e96c-e325-11ce-bfc1-08002be10318}", instance);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
        RegCloseKey(key);
        std::strcat(path, "\\GlobalSettings");
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            continue;
        RegDeleteValueA(key, "SensPresent");
        RegCloseKey(key);
    }
}

void BM_MediaClassSweepAgainstItsRegistryCalls(benchmark::State& state) {
    double ours = 0;
    double yardstick = 0;
    for (auto _ : state) {
        // a fresh machine each time, so that the call trace stays small; no codec device,
        // so that the install ends at its device check, after the sweep
        winsim::Machine m;
        m.set_library_path("C:\\Package\\QEVHDAud\\Tessel64.dll");
        DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
        m.set_tick_step(1000);
        AddMediaInstances(m);
        auto start = Clock::now();
        benchmark::DoNotOptimize(InstallAudio(nullptr, 0, 0));
        const double with_instances = Seconds(start);
        m.delete_key_tree(HKEY_LOCAL_MACHINE, kMediaClass);
        start = Clock::now();
        benchmark::DoNotOptimize(InstallAudio(nullptr, 0, 0));
        const double sweep = std::max(with_instances - Seconds(start), 0.0);
        state.SetIterationTime(sweep);
        ours += sweep;
        AddMediaInstances(m);
        start = Clock::now();
        SweepByHand();
        yardstick += Seconds(start);
    }
    ReportAgainst(state, ours, yardstick, "by_hand");
}
BENCHMARK(BM_MediaClassSweepAgainstItsRegistryCalls)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
