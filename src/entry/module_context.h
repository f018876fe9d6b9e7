// The library's process-wide context and the small operations that nearly
// every subsystem uses: the library's own folder and the package root, path
// shortening, special-folder fallbacks, pauses and a registry key test.
//
// This is the small unit every subsystem may include from entry/, by design:
// it is kept apart from the two sequences so that the other rooms include only
// this. (Likewise panelapp/setup_options.h is the one piece of panelapp the
// audio configuration may use.) Includes of this header from the other rooms
// are meant; the rest of entry/ stays out of them.
#pragma once

#include "platform/setup_status.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace entry {

// The folder that holds the library file, without a trailing backslash; set at process attach.
extern char ModuleDir[MAX_PATH];
// The parent of ModuleDir, the root of the driver package; set at process attach.
extern char PackageRoot[MAX_PATH];
// The library file's own path as process attach found it, for the lines that begin and end each
// call; empty when Windows gave none.
extern char LibraryPath[MAX_PATH];

constexpr SetupStatus kStripNoParent = 0xE604FF01;

// Removes the last component of `path` in place. `size` holds the buffer's
// capacity on entry and the result's length on return (0xFFFFFFFF when the path
// has no parent part). Returns 0, or kStripNoParent with the path unchanged
// when there is no parent part or the capacity has no room for the result.
SetupStatus StripLastComponent(char* path, DWORD* size);

// Builds the Windows (0x24), system (0x25) or Program Files (0x26) folder from
// the Windows folder into the 260-byte `buffer`; 1 when handled, 0 otherwise.
DWORD ResolveFolder(int csidl, char* buffer);

// A busy pause of `ms` milliseconds of tick count.
void WaitMs(DWORD ms);

// The sequences' fixed pauses: after asking the running application to close, and after the
// application's deployment, its removal and the re-enumeration of the devices.
constexpr DWORD kAppClosingPauseMs = 3000;
constexpr DWORD kSettlingPauseMs = 1000;

// 1 when the key opens for reading (no registry-view flag), 0 otherwise.
DWORD RegKeyExists(HKEY root, LPCSTR path);

// The shell's special folder (never created); when the shell gives none and
// `fallback` is set, ResolveFolder with the same buffer.
std::optional<std::string> SpecialFolder(HWND owner, int csidl, bool fallback);

// Runs a sequence for the export `name`: nothing may escape into the setup program, and whatever
// is thrown ends the call with -1. The call's events are each reported once, between a first line
// (the export, the library's version and its own path) and a last one (the same, and the result),
// so that a capture of the lines shows which library ran and that it was captured at all; a
// package path that the ANSI code page changed is told right after the first.
LONG NothingEscapes(const char* name, LONG (*sequence)(HWND), HWND owner) noexcept;

// Whether the library knows the package it was loaded from. Without its own path ModuleDir and
// PackageRoot stay empty, and every package path would name the root of the current drive, where
// anyone may create folders: then nothing of the package is read, copied or started.
bool PackageKnown();

// `folder` (ModuleDir or PackageRoot) followed by `rest`; nullopt when the package is not known
// or the path would be longer than a path may be.
std::optional<std::string> PackagePath(const char* folder, std::initializer_list<std::string_view> rest = {});

// Puts every value that the library keeps between calls (the paths above, the version text, the
// selected codec row and the options section) back to what a freshly loaded library holds before
// process attach. Windows gives each load fresh data; the tests and tools that load the library
// many times in one process call this to start where that load would.
void ResetProcessState();

}  // namespace entry

// Process attach records ModuleDir and PackageRoot; every notification returns TRUE.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
