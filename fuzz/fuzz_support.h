// Shared by the fuzz targets: the machine that a target's inputs run on, the
// sample package's own files, and checks that end the run (a finding) when the
// code under test breaks a promise or differs from the target's model.
#pragma once

#include "models.h"
#include "names.h"

#include <winsim/machine.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

constexpr const char* kPackageRoot = "C:\\Package";
constexpr const char* kModuleDir = "C:\\Package\\QEVHDAud";
constexpr const char* kPresentIniFiles = "C:\\Package\\QEVHDAud\\Present\\IniFiles";

// `key`, a key below SYSTEM\CurrentControlSet as the library names it (names.h), as the machine
// stores it: below control set 001, where CurrentControlSet leads. The journal names a change by
// the path it was made through, so a target that checks where changes went allows both.
std::string StoredKey(std::string_view key);

// The input as text, zero bytes and all.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A file of the sample package (examples/package), `relative` with slashes; the
// run ends when it cannot be read, since every target relies on it.
std::string PackageFile(std::string_view relative);

// Writes the sample package's file `relative` to the machine below kPackageRoot.
void CopyPackageFile(winsim::Machine& m, std::string_view relative);

// The machine of a target: the library loaded from kModuleDir, then the
// target's own set-up, made at the first input. Every input starts from
// exactly that state, with the library's process-wide data as a fresh load
// leaves them and an empty journal (see Run). The machine keeps no call trace
// unless the set-up turns it on (Machine::set_tracing): no check reads it.
class TargetMachine {
public:
    using SetUp = void (*)(winsim::Machine&);
    explicit TargetMachine(SetUp set_up = nullptr);
    TargetMachine(const TargetMachine&) = delete;
    TargetMachine& operator=(const TargetMachine&) = delete;
    ~TargetMachine();

private:
    friend class Run;
    winsim::Machine& Start();
    void Finish();

    struct Saved;
    SetUp set_up_;
    std::unique_ptr<winsim::Machine> machine_;
    std::unique_ptr<Saved> saved_;
};

// One input's run: the target's machine in its starting state, taken back to
// it when the run ends, so that nothing the input made outlives it (libFuzzer
// counts the allocations of each input to tell a leak).
class Run {
public:
    explicit Run(TargetMachine& target) : m(target.Start()), target_(target) {}
    ~Run() { target_.Finish(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    winsim::Machine& m;

private:
    TargetMachine& target_;
};

// The inputs of the registry targets are short scripts, one command a line: a
// word, a space and the rest of the line as its argument, bytes as they are.
struct Command {
    std::string word;
    std::string argument;
};
std::vector<Command> Commands(std::string_view input);

// A registry value's type and data from an argument "TYPE DATA": "sz" stores DATA
// and a terminating zero as REG_SZ, "raw" DATA alone as REG_SZ, "binary" and
// "dword" DATA as REG_BINARY and REG_DWORD; nullopt for any other type.
std::optional<model::Value> ValueArgument(std::string_view argument);

// The failure mode of a target: an input whose last line begins with kFailMark is read without
// that line, and each byte after the mark makes one of the target's faultable operations fail
// (`faults`, the byte's value modulo their number picks one), on the machine before the reader
// runs, in the order of `faults`. The target's model reads `picked` (one flag for each of `faults`) by the reader's
// failure rules.
constexpr std::string_view kFailMark = "!fail ";
struct Failures {
    std::string_view input;     // the input without its failure line
    std::vector<bool> picked;  // for each of the target's faults, whether the input picked it
    bool operator[](std::size_t fault) const { return picked[fault]; }
};
Failures PickFailures(winsim::Machine& m, std::string_view input, const std::vector<winsim::Fault>& faults);

// The codec import's faults for the failure mode (codec_index, codec_values): the index file
// `index_name` does not open, the first read fails (the index's, which then reads as empty), the
// value file `value_file` does not open, the second read fails (the first value file's that
// opens), the target key does not create, one of the first three value writes fails.
std::vector<winsim::Fault> CodecImportFaults(std::string_view index_name, std::string_view value_file);

// The model's import of the machine's files with the faults that `failures` picked of CodecImportFaults.
model::CodecImport ImportWithFailures(const winsim::Machine& m, const Failures& failures, std::string_view hardware_id,
                                      const std::string& folder, const std::string& index_name,
                                      std::string_view value_file, std::vector<model::Value> values);

// Ends the run with `what` when `condition` does not hold.
void Require(bool condition, std::string_view what);

// Ends the run when `actual` is not `expected`, naming the first entry that differs.
void RequireSame(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 std::string_view what);

// Ends the run when the machine still holds a handle, key, listing, block or COM object.
void RequireReleased(const winsim::Machine& m);

// Ends the run when the journal records a change to a path that begins with
// none of `prefixes` (journal paths: "HKLM\\SYSTEM\\...", "C:\\...", letter case aside).
void RequireChangesOnlyUnder(const winsim::Machine& m, std::initializer_list<std::string_view> prefixes);

// The values of a key in creation order (none when the key is missing).
std::vector<model::Value> KeyValues(const winsim::Machine& m, HKEY root, std::string_view path);

// Ends the run when the key's values are not `expected`, name, type and data.
void RequireValues(const winsim::Machine& m, HKEY root, std::string_view path,
                   const std::vector<model::Value>& expected, std::string_view what);

// The content of the file that an A function opens for `path`, nullopt when there is none: Windows
// reads the path in its ANSI code page and drops the trailing dots and spaces of its last name
// (unless the name is made of nothing else).
std::optional<std::string> FileOpenedAs(const winsim::Machine& m, std::string_view path);

// What the machine's profile reader gives for `key` in `section` of `file`, with
// the empty text as the default and a buffer of 260 bytes, as the options are read.
std::string ProfileValue(const std::string& file, const std::string& section, const std::string& key);

// The paths of the files that the journal records as deleted, in order.
std::vector<std::string> DeletedFiles(const winsim::Machine& m);

}  // namespace fuzz
