// How long tessel64-check takes on the sample package: the whole command, checked and previewed
// for every board it names (the goal: well under a second, for a build pipeline), and its parts.
#include "analysis.h"
#include "command.h"
#include "package_reader.h"
#include "preview.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <variant>

namespace {

const std::string kSample = std::string(TESSEL_SOURCE_DIR) + "/examples/package";

// The command as a build pipeline runs it, the report written to memory.
void CheckAndPreviewEveryBoard(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out, err;
        benchmark::DoNotOptimize(check::RunCommand({kSample, "--data-only"}, out, err));
    }
}
BENCHMARK(CheckAndPreviewEveryBoard)->Unit(benchmark::kMillisecond);

void FindingsAlone(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out, err;
        benchmark::DoNotOptimize(check::RunCommand({kSample, "--data-only", "--no-preview"}, out, err));
    }
}
BENCHMARK(FindingsAlone)->Unit(benchmark::kMillisecond);

void ReadThePackage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(check::ReadPackage(kSample));
}
BENCHMARK(ReadThePackage)->Unit(benchmark::kMillisecond);

// One device installed and then uninstalled on a fresh simulated machine, with its snapshots.
void PreviewOneBoard(benchmark::State& state) {
    const auto package = std::get<check::Package>(check::ReadPackage(kSample));
    check::PreviewSettings settings;
    settings.data_only = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            check::PreviewBoard(package, settings, "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001"));
}
BENCHMARK(PreviewOneBoard)->Unit(benchmark::kMillisecond);

}  // namespace
