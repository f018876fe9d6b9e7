// The cost of the OEM INF scan per file: the 2,000 generated oem*.inf files of
// sample_files.h (8 to 120 KB, 45 KB on average), none of which names the
// codec, so every line of every file is read.
#include "sample_files.h"

#include "infcleanup/oem_inf_scan.h"

#include <winsim/machine.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// One machine for all benchmarks: the files are made once.
winsim::Machine& SampleMachine() {
    static winsim::Machine machine;
    static const bool filled = [] {
        for (int i = 0; i < bench::FileCount(); ++i)
            machine.write_file("C:\\Windows\\INF\\" + bench::InfName(i), bench::GeneratedInf(i));
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    return machine;
}

std::vector<std::string> SamplePaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < bench::FileCount(); ++i) paths.push_back("C:\\Windows\\INF\\" + bench::InfName(i));
    return paths;
}

std::int64_t SampleBytes() {
    std::int64_t bytes = 0;
    for (const auto& path : SamplePaths()) bytes += static_cast<std::int64_t>(SampleMachine().file(path)->size());
    return bytes;
}

void BM_InfContainsOneFile(benchmark::State& state) {
    SampleMachine();
    const auto paths = SamplePaths();
    char line[infcleanup::kInfLineBuffer];
    std::size_t file = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(infcleanup::InfContains(paths[file].c_str(), bench::kStem, line, 0));
        file = (file + 1) % paths.size();
    }
    state.SetBytesProcessed(state.iterations() * SampleBytes() / static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_InfContainsOneFile);

void BM_RemoveOemInfsByScan(benchmark::State& state) {
    SampleMachine();
    for (auto _ : state) benchmark::DoNotOptimize(infcleanup::RemoveOemInfsByScan("oem*.inf", bench::kStem));
    state.counters["per_file"] = benchmark::Counter(bench::FileCount(), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
    state.SetBytesProcessed(state.iterations() * SampleBytes());
}
BENCHMARK(BM_RemoveOemInfsByScan)->Unit(benchmark::kMillisecond);

}  // namespace
