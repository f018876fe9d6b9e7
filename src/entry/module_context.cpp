#include "entry/module_context.h"

#include "device/codec_table.h"
#include "entry/install.h"
#include "panelapp/setup_options.h"
#include "platform/diagnostics.h"
#include "platform/handles.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace entry {

char ModuleDir[MAX_PATH] = {};
char PackageRoot[MAX_PATH] = {};
char LibraryPath[MAX_PATH] = {};

namespace {

#ifndef TESSEL_LIBRARY_VERSION
#error "the build gives the library's version as TESSEL_LIBRARY_VERSION"
#endif
constexpr const char* kLibraryVersion = TESSEL_LIBRARY_VERSION;

const char* ResultMeaning(LONG result) {
    switch (result) {
        case 0: return "done";
        case -1: return "a step that the sequence depends on failed";
        case -2: return "no HD audio device of the codec maker";
    }
    return "not a result of the library";
}

void ReportCallLine(std::string_view code, const char* name, const char* reason) {
    platform::ReportStep(code, name, LibraryPath[0] ? LibraryPath : "(its own path is not known)", reason);
}

// GetModuleFileNameA spells the library's path in the ANSI code page: a character that the code
// page lacks becomes "?" or a near letter, and the path then names no folder at all (error 123,
// or 2 and 3). Every path of the package is built from it, so every step that reads the package
// fails; one line says why before they do.
void CheckPackagePath(const char* name) {
    if (!ModuleDir[0] || GetFileAttributesA(ModuleDir) != INVALID_FILE_ATTRIBUTES) return;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME) return;
    platform::ReportStep(platform::kPackagePathNotAnsi, name, ModuleDir,
                         "the library's folder, as the ANSI code page spells its path, is not there: a folder name "
                         "of the package's path has characters outside the ANSI code page (\"?\" or near letters "
                         "here), so the package's files are not found (errors 2, 3, 123); a path of ANSI "
                         "characters mends it",
                         error);
}

}  // namespace

LONG NothingEscapes(const char* name, LONG (*sequence)(HWND), HWND owner) noexcept {
    const platform::ScopedDiagnosticCall call;
    char reason[128];
    LONG result = -1;
    try {
        std::snprintf(reason, sizeof reason, "version %s", kLibraryVersion);
        ReportCallLine(platform::kCallStart, name, reason);
        CheckPackagePath(name);
        result = sequence(owner);
    } catch (...) {
        result = -1;
    }
    try {
        std::snprintf(reason, sizeof reason, "version %s, result %ld (%s)", kLibraryVersion, static_cast<long>(result),
                      ResultMeaning(result));
        ReportCallLine(platform::kCallEnd, name, reason);
    } catch (...) {
    }
    return result;
}

SetupStatus StripLastComponent(char* path, DWORD* size) {
    const DWORD capacity = *size;
    // the capacity may be smaller than the path itself (process attach passes the
    // library folder's length for the package root), so the whole text is read
    const std::string original(path);
    std::string_view last = original;
    std::size_t begin = 0;
    while (begin < original.size()) {
        const std::size_t end = std::min(original.find('\\', begin), original.size());
        if (end > begin) last = std::string_view(original).substr(begin, end - begin);
        begin = end + 1;
    }
    const long long n = static_cast<long long>(original.size()) - static_cast<long long>(last.size()) - 1;
    if (n < 0 || capacity < n + 1) {
        *size = static_cast<DWORD>(n);
        return kStripNoParent;
    }
    std::memset(path, 0, capacity);
    std::memcpy(path, original.data(), static_cast<std::size_t>(n));
    *size = static_cast<DWORD>(n);
    return kSetupSuccess;
}

DWORD ResolveFolder(int csidl, char* buffer) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    switch (csidl) {
        case CSIDL_WINDOWS:
            std::snprintf(buffer, MAX_PATH, "%s", windows);
            return 1;
        case CSIDL_SYSTEM: {
            // the text the buffer held goes after the folder
            const std::string held(buffer, strnlen(buffer, MAX_PATH - 1));
            std::snprintf(buffer, MAX_PATH, "%s\\System\\%s", windows, held.c_str());
            return 1;
        }
        case CSIDL_PROGRAM_FILES:
            std::snprintf(buffer, MAX_PATH, "%.2s\\Program Files", windows);
            return 1;
    }
    return 0;
}

void WaitMs(DWORD ms) {
    const DWORD start = GetTickCount();
    const DWORD end = start + ms;
    if (end <= start) return;
    while (GetTickCount() < end) {
    }
}

DWORD RegKeyExists(HKEY root, LPCSTR path) {
    platform::UniqueHkey key;
    return RegOpenKeyExA(root, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS ? 1 : 0;
}

std::optional<std::string> SpecialFolder(HWND owner, int csidl, bool fallback) {
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(owner, folder, csidl, FALSE) && !(fallback && ResolveFolder(csidl, folder))) {
        char which[16];
        std::snprintf(which, sizeof which, "0x%02X", static_cast<unsigned>(csidl));
        platform::ReportStep(platform::kStepFailed, "SHGetSpecialFolderPathA", which,
                             "the shell gives no such folder: what the step would do there is passed over");
        return std::nullopt;
    }
    folder[MAX_PATH - 1] = '\0';
    return std::string(folder);
}

bool PackageKnown() { return ModuleDir[0] != '\0' && PackageRoot[0] != '\0'; }

std::optional<std::string> PackagePath(const char* folder, std::initializer_list<std::string_view> rest) {
    if (!PackageKnown() || !*folder) return std::nullopt;
    std::string path = folder;
    for (auto part : rest) path += part;
    return platform::JoinPath({path});
}

void ResetProcessState() {
    std::memset(ModuleDir, 0, sizeof ModuleDir);
    std::memset(PackageRoot, 0, sizeof PackageRoot);
    std::memset(LibraryPath, 0, sizeof LibraryPath);
    std::memset(VersionText, 0, sizeof VersionText);
    device::SelectedCodec = device::kNoCodec;
    panelapp::OptionsSection = 0;
}

}  // namespace entry

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    using namespace entry;
    GetModuleFileNameA(module, ModuleDir, MAX_PATH);
    ModuleDir[MAX_PATH - 1] = '\0';
    std::memcpy(LibraryPath, ModuleDir, MAX_PATH);
    DWORD size = MAX_PATH;
    StripLastComponent(ModuleDir, &size);
    std::memcpy(PackageRoot, ModuleDir, MAX_PATH);
    // a failed first step reports no usable length: never let it pass for a capacity
    DWORD capacity = std::min<DWORD>(size, MAX_PATH);
    StripLastComponent(PackageRoot, &capacity);
    return TRUE;
}
