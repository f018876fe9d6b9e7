// The settings-file merge of overlays of growing size: sections of one key with
// a value of 480 characters, as a 50 MB overlay of 100,000 sections has them.
// Every key goes to the settings file through the profile writer, which
// rewrites the whole file, so the time per key grows with the file and the
// whole merge with the square of the overlay's size (docs/robustness.md).
#include "sample_files.h"

#include "panelapp/settings_merge.h"

#include <winsim/machine.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kSource = "C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini";
constexpr const char* kTarget = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.ini";
constexpr std::size_t kValueSize = 480;

void BM_MergeOverlay(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    winsim::Machine m;
    const std::string overlay = bench::GeneratedOverlay(sections, 1, kValueSize);
    m.write_file(kSource, overlay);
    for (auto _ : state) {
        m.remove(kTarget);
        m.make_folders("C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn");
        benchmark::DoNotOptimize(panelapp::MergeIniFile(kTarget, kSource));
    }
    state.counters["overlay_bytes"] = benchmark::Counter(static_cast<double>(overlay.size()));
    state.counters["per_key"] = benchmark::Counter(static_cast<double>(sections),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
// an eighth, a quarter, a half and all of 2,000 sections (or of TESSEL_BENCH_FILES)
BENCHMARK(BM_MergeOverlay)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int part : {8, 4, 2, 1}) b->Arg(std::max(1, bench::FileCount() / part));
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
