#include "library_call.h"

#include <string>

namespace caller {

namespace {

// The library's exports: stdcall, the owner window and two values that are not read.
using SetupExport = int(WINAPI*)(HWND owner, DWORD unused1, DWORD unused2);

constexpr wchar_t kLibraryPath[] = L"\\QEVHDAud\\Tessel64.dll";

// The process's current folder for a holder's life.
class ScopedCurrentFolder {
public:
    DWORD Enter(const wchar_t* folder) {
        const DWORD size = GetCurrentDirectoryW(0, nullptr);
        if (size == 0) return GetLastError();
        previous_.resize(size);
        const DWORD length = GetCurrentDirectoryW(size, previous_.data());
        if (length == 0 || length >= size) return ERROR_CURRENT_DIRECTORY;
        previous_.resize(length);
        if (!SetCurrentDirectoryW(folder)) return GetLastError();
        entered_ = true;
        return 0;
    }
    ~ScopedCurrentFolder() {
        if (entered_) SetCurrentDirectoryW(previous_.c_str());
    }

private:
    std::wstring previous_;
    bool entered_ = false;
};

class ScopedLibrary {
public:
    explicit ScopedLibrary(HMODULE module) : module_(module) {}
    ~ScopedLibrary() {
        if (module_) FreeLibrary(module_);
    }
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// The library's imports are system DLLs; searched for by the default order they could come from
// the setup program's own folder (a Downloads folder) first. Windows 7 without KB2533623 knows
// no search flags (error 87); there its own folder comes first, then the usual order.
HMODULE LoadPackageLibrary(const std::wstring& path) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

}  // namespace

const char* ExportName(LibraryExport which) {
    return which == LibraryExport::InstallAudio ? "InstallAudio" : "UnInstallAudio";
}

LibraryCallResult CallLibraryExport(LibraryExport which, HWND owner, const wchar_t* packageRoot, DebugLineSink sink,
                                    void* context) {
    if (!packageRoot || !*packageRoot) return {ERROR_INVALID_PARAMETER, 0, false};
    std::wstring root(packageRoot);
    while (root.size() > 3 && (root.back() == L'\\' || root.back() == L'/')) root.pop_back();
    const std::wstring path = root + kLibraryPath;
    // The library keeps its paths in MAX_PATH buffers of ANSI text.
    if (path.size() >= MAX_PATH) return {ERROR_INVALID_PARAMETER, 0, false};

    ScopedCurrentFolder folder;
    if (const DWORD error = folder.Enter(root.c_str())) return {error, 0, false};
    // From before the load to after the release: the library may report while it attaches or
    // detaches too.
    DebugOutputCapture capture(sink, context);
    ScopedLibrary library(LoadPackageLibrary(path));
    if (!library.get()) return {GetLastError(), 0, capture.Active()};
    const auto entry = reinterpret_cast<SetupExport>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), ExportName(which))));
    if (!entry) return {ERROR_PROC_NOT_FOUND, 0, capture.Active()};
    return {0, entry(owner, 0, 0), capture.Active()};
}

}  // namespace caller
