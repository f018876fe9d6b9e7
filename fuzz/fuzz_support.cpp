#include "fuzz_support.h"

#include "device/codec_table.h"
#include "panelapp/setup_options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace fuzz {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(text[i]) != upper(prefix[i])) return false;
    }
    return true;
}

}  // namespace

std::string PackageFile(std::string_view relative) {
    // read once: every input of a run asks for the same few files
    static std::map<std::string, std::string, std::less<>> cache;
    if (const auto it = cache.find(relative); it != cache.end()) return it->second;
    const std::string path = std::string(TESSEL_EXAMPLE_PACKAGE) + "/" + std::string(relative);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    Require(file.good() || file.eof(), "the sample package file " + path + " reads");
    return cache.emplace(std::string(relative), content.str()).first->second;
}

void CopyPackageFile(winsim::Machine& m, std::string_view relative) {
    std::string windows_path = std::string(kPackageRoot) + "\\" + std::string(relative);
    for (char& c : windows_path)
        if (c == '/') c = '\\';
    m.write_file(windows_path, PackageFile(relative));
}

FreshMachine::FreshMachine() {
    m.set_library_path(std::string(kModuleDir) + "\\Tessel64.dll");
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
    device::SelectedCodec = device::kNoCodec;
    panelapp::OptionsSection = 0;
    m.clear_journal();
}

void Require(bool condition, std::string_view what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void RequireReleased(const winsim::Machine& m) {
    const auto open = m.open_resources();
    Require(open.empty(), open.empty() ? "" : "everything released, but still held: " + open.front());
}

void RequireChangesOnlyUnder(const winsim::Machine& m, std::initializer_list<std::string_view> prefixes) {
    for (const auto& change : m.journal()) {
        bool allowed = false;
        for (auto prefix : prefixes) allowed = allowed || StartsWithNoCase(change.path, prefix);
        Require(allowed, "no change outside the allowed paths, but: " + change.text());
    }
}

}  // namespace fuzz
