// How long tessel64-check takes. The goals, for a build pipeline, in a Release build: the sample
// package checked and previewed for every board it names in under 50 ms; a package of 20,000
// entries (300 boards with codec settings lines of their own, an application of 18,000 files)
// checked with --no-preview in under 2 s. And the parts of the work.
#include "analysis.h"
#include "command.h"
#include "package_reader.h"
#include "preview.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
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

// A large package, made once below the temporary folder from the sample: 300 boards, each with an
// SID line and a value file of its own, and application files up to TESSEL_BENCH_ENTRIES entries
// (20,000; the test command runs it on fewer).
class LargePackage {
public:
    LargePackage() {
        namespace fs = std::filesystem;
        std::random_device random;
        root_ = fs::temp_directory_path() / ("tessel64-check-bench-" + std::to_string(random()));
        fs::copy(kSample, root_, fs::copy_options::recursive);
        const char* wanted = std::getenv("TESSEL_BENCH_ENTRIES");
        const long entries = wanted ? std::atol(wanted) : 20000;
        const fs::path settings = root_ / "QEVHDAud" / "Present" / "IniFiles";
        std::ofstream index(settings / "DrvCaps.ini", std::ios::binary | std::ios::app);
        constexpr int kBoards = 300;
        for (int board = 0; board < kBoards; ++board) {
            char line[80];
            std::snprintf(line, sizeof line, "SID=2%03X DEV=%04X FILE=B%03d.ini\r\n", board, board, board);
            index << line;
            std::ofstream(settings / ("B" + std::to_string(1000 + board).substr(1) + ".ini"), std::ios::binary)
                << "RegKey$Mode=4 1\r\n";
        }
        index.close();
        long count = 0;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) ++count;
        const fs::path application = root_ / "QEVHDAud" / "Present" / "HDATarn";
        for (long i = 0; count < entries; ++i, ++count)
            std::ofstream(application / ("F" + std::to_string(i) + ".bmp"), std::ios::binary) << "BM";
    }
    ~LargePackage() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string root() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

void LargePackageFindingsAlone(benchmark::State& state) {
    static const LargePackage package;
    for (auto _ : state) {
        std::ostringstream out, err;
        benchmark::DoNotOptimize(check::RunCommand({package.root(), "--data-only", "--no-preview"}, out, err));
    }
}
BENCHMARK(LargePackageFindingsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
