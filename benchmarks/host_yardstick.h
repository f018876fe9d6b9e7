// The yardsticks of the native benchmarks: the host's own tools (grep, cp) run
// on real files in a temporary folder, timed as whole processes.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// A temporary folder of the host, removed with its contents at the end of the run.
class HostFolder {
public:
    HostFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~HostFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `content` to `relative` (backslashes as separators), making its folders.
    void Write(std::string relative, const std::string& content) const {
        for (char& c : relative)
            if (c == '\\') c = '/';
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }

private:
    std::filesystem::path path_;
};

// Runs the program with its arguments, output thrown away, and gives its wall time in
// seconds; the run is skipped with an error when the program does not start or fails.
inline double RunSeconds(benchmark::State& state, const std::vector<std::string>& command, bool zero_exit_only = true) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    if (spawned == 0) waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || (zero_exit_only && WEXITSTATUS(status) != 0))
        state.SkipWithError(("the yardstick did not run: " + command.front()).c_str());
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace bench
