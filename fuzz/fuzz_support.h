// Shared by the fuzz targets: a fresh machine per input with the library
// "loaded" from the package folder, the sample package's own files, and checks
// that end the run (a finding) when the code under test breaks a promise.
#pragma once

#include "entry/module_context.h"

#include <winsim/machine.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fuzz {

constexpr const char* kPackageRoot = "C:\\Package";
constexpr const char* kModuleDir = "C:\\Package\\QEVHDAud";
constexpr const char* kPresentIniFiles = "C:\\Package\\QEVHDAud\\Present\\IniFiles";
constexpr const char* kCodecServiceKey = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default";

// The input as text, zero bytes and all.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A file of the sample package (examples/package), `relative` with slashes; the
// run ends when it cannot be read, since every target relies on it.
std::string PackageFile(std::string_view relative);

// Writes the sample package's file `relative` to the machine below kPackageRoot.
void CopyPackageFile(winsim::Machine& m, std::string_view relative);

// A fresh machine with the library loaded from kModuleDir, and the library's
// process-wide data as a fresh load leaves it.
class FreshMachine {
public:
    FreshMachine();
    winsim::Machine m;
};

// Ends the run with `what` when `condition` does not hold.
void Require(bool condition, std::string_view what);

// Ends the run when the machine still holds a handle, key, listing, block or COM object.
void RequireReleased(const winsim::Machine& m);

// Ends the run when the journal records a change to a path that begins with
// none of `prefixes` (journal paths: "HKLM\\SYSTEM\\...", "C:\\...", letter case aside).
void RequireChangesOnlyUnder(const winsim::Machine& m, std::initializer_list<std::string_view> prefixes);

}  // namespace fuzz
