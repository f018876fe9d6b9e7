// A copy of examples/package in a folder of its own on the host's disk, to be broken in one place
// by a test and checked; removed when the copy goes.
#pragma once

#include "analysis.h"
#include "package_reader.h"
#include "preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <variant>

namespace check_testing {

namespace fs = std::filesystem;

inline fs::path ExamplePackage() { return fs::path(TESSEL_SOURCE_DIR) / "examples" / "package"; }

// A fresh folder below the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ =
            fs::temp_directory_path() / ("tessel64-check-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteHostFile(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The package's paths are given as the check names them: "QEVHDAud\Present\IniFiles\DrvCaps.ini".
class PackageCopy {
public:
    enum class Programs { DataOnly, Placed };

    // With Programs::Placed the build's programs stand where the build places them, as stand-ins.
    explicit PackageCopy(Programs programs = Programs::DataOnly) {
        fs::copy(ExamplePackage(), root(), fs::copy_options::recursive);
        if (programs == Programs::Placed) {
            const auto read = check::ReadPackage(root());
            for (const auto& program : check::BuildPrograms(std::get<check::Package>(read))) Write(program, "MZ");
        }
    }

    fs::path root() const { return scratch_.path() / "package"; }
    fs::path Host(std::string_view path) const {
        std::string relative(path);
        for (char& c : relative)
            if (c == '\\') c = '/';
        return root() / relative;
    }

    void Write(std::string_view path, std::string_view content) const { WriteHostFile(Host(path), content); }
    void Append(std::string_view path, std::string_view text) const { Write(path, Read(path) + std::string(text)); }
    void Prepend(std::string_view path, std::string_view text) const { Write(path, std::string(text) + Read(path)); }
    std::string Read(std::string_view path) const { return ReadHostFile(Host(path)); }
    void Remove(std::string_view path) const { fs::remove_all(Host(path)); }
    // Replaces the first `from` of the file.
    void Replace(std::string_view path, std::string_view from, std::string_view to) const {
        std::string content = Read(path);
        const auto at = content.find(from);
        ASSERT_NE(at, std::string::npos) << from << " is not in " << path;
        Write(path, content.replace(at, from.size(), to));
    }

private:
    ScratchFolder scratch_;
};

// The check of the package at `root`.
inline check::CheckResult Check(const fs::path& root, bool data_only, bool preview = false) {
    const auto read = check::ReadPackage(root);
    const auto* package = std::get_if<check::Package>(&read);
    if (!package) {
        ADD_FAILURE() << std::get<check::Unreadable>(read).message;
        return {};
    }
    check::CheckSettings settings;
    settings.data_only = data_only;
    settings.preview = preview;
    return check::CheckPackage(*package, settings);
}

}  // namespace check_testing
