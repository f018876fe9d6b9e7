// The bus driver check of the install, with the input as the version resources
// of the HD audio bus driver, written as commands, one a line:
//   version A.B.C.D     the 64-bit driver's file version (each number modulo 65536)
//   version32 A.B.C.D   the 32-bit copy's, which redirection would show instead
//   no version          the 64-bit driver has no version resource
//   no driver           there is no 64-bit driver
//   no tool             the package holds no bus driver tool
//   !fail BYTES         (the last line) each byte picks a call that fails: the version's
//                       size, its block, the block's allocation, its root value; the
//                       version then does not read, and the text stays empty
// InstallAudio runs up to its device check (no device is present): the version
// text that it read and whether it ran the package's tool must be the model's.
#include "fuzz_support.h"

#include "entry/install.h"
#include "tessel64.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kBusDriver = "C:\\Windows\\System32\\drivers\\hdaudbus.sys";
constexpr const char* kBusDriver32 = "C:\\Windows\\SysWOW64\\drivers\\hdaudbus.sys";
constexpr const char* kTool = "C:\\Package\\QEVHDAud\\HDBusDrv\\Pelmet64.exe";

using Version = std::array<WORD, 4>;

Version VersionOf(const std::string& text) {
    Version version{};
    const char* at = text.c_str();
    for (WORD& part : version) {
        char* end = nullptr;
        part = static_cast<WORD>(std::strtoul(at, &end, 10));
        at = *end == '.' ? end + 1 : end;
    }
    return version;
}

void SetVersion(winsim::Machine& m, const char* path, const Version& v) {
    m.set_file_version(path, v[0], v[1], v[2], v[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    std::optional<Version> version;
    Version version32{6, 1, 7600, 16385};
    bool driver = true, tool = true;
    static const std::vector<winsim::Fault> faults = {
        {"GetFileVersionInfoSizeA", ERROR_FILE_NOT_FOUND, 0, "hdaudbus.sys"},
        {"GetFileVersionInfoA", ERROR_ACCESS_DENIED, 0, "hdaudbus.sys"},
        {"GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, 0, ""},
        {"VerQueryValueA", ERROR_FILE_NOT_FOUND, 0, ""},
    };
    const auto failures = fuzz::PickFailures(m, fuzz::Text(data, size), faults);
    const bool version_reads = std::find(failures.picked.begin(), failures.picked.end(), true) == failures.picked.end();
    for (const auto& [word, argument] : fuzz::Commands(failures.input)) {
        if (word == "version") version = VersionOf(argument);
        if (word == "version32") version32 = VersionOf(argument);
        if (word == "no" && argument == "version") version.reset();
        if (word == "no" && argument == "driver") driver = false;
        if (word == "no" && argument == "tool") tool = false;
    }
    if (driver) m.write_file(kBusDriver, "bus driver");
    if (driver && version) SetVersion(m, kBusDriver, *version);
    SetVersion(m, kBusDriver32, version32);
    if (tool) m.register_program(kTool);

    std::string text;
    if (driver && version && version_reads)
        for (std::size_t i = 0; i < 4; ++i) text += std::to_string((*version)[i]) + (i < 3 ? "." : "\n");
    text = text.substr(0, 11);
    std::vector<std::string> started;
    if (tool && text == "5.10.1.5012") started.push_back(kTool);

    fuzz::Require(InstallAudio(nullptr, 0, 0) == -2, "no device: the install ends at its device check");
    fuzz::Require(entry::VersionText == text, "the version text, cut to 11 characters, is the model's");
    std::vector<std::string> programs;
    for (const auto& start : m.processes()) programs.push_back(start.program);
    fuzz::RequireSame(programs, started, "the programs started");
    fuzz::Require(m.redirection_enabled(), "redirection is on again");
    fuzz::RequireReleased(m);
    return 0;
}
