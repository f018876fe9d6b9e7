// bench.exe: the system's heaviest work under Wine, for benchmarks/wine/run,
// which times the yardsticks (grep -lF, cp -r) on the same files beside it.
//
//   bench.exe write-infs <folder>                 the generated oem*.inf files (2,000, or TESSEL_BENCH_FILES)
//   bench.exe write-app <folder>                  the application folder of as many files
//   bench.exe inf-scan <runs>                     the OEM INF folder scan of the Windows folder
//   bench.exe tree-copy <source> <target> <runs>  the whole-tree copy; the target is deleted before each run
//   bench.exe read-by-hand <runs>                 each oem*.inf file of the INF folder opened and read, nothing more
//   bench.exe open-by-hand <runs>                 each of them opened and closed, nothing more
//   bench.exe copy-by-hand <source> <target> <runs>  CopyFileA on each generated file, folders made beforehand
//   bench.exe media-instances <count>             that many media class instance keys with "SensPresent"
//   bench.exe sweep-by-hand <count> <runs>        the registry calls of the media class sweep, written out
//   bench.exe install <QEVHDAud folder>           InstallAudio of the real Tessel64.dll, its wall time split
//   bench.exe write-overlay <path> <sections> <keys> <value size>   a settings overlay of that shape
//   bench.exe merge <target> <source>             the settings-file merge of the overlay into the target
//
// Each timed run prints "<what>|<seconds>"; the install prints its parts. The
// scan and the copy are the library's own code, linked in; the install loads
// the real DLL and watches the calls it makes to Windows through its import
// table: the child programs it starts and waits for, the tick count it reads
// in its pauses, and the registry and shell calls that open and end the sweep.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "../sample_files.h"
#include "fileutil/file_helpers.h"
#include "fileutil/tree_copy.h"
#include "infcleanup/oem_inf_scan.h"
#include "panelapp/settings_merge.h"
#include "tessel64.h"

namespace {

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
}

void Report(const char* what, double seconds) { std::printf("%s|%.6f\n", what, seconds); }

bool WriteWholeFile(const std::string& path, const std::string& content) {
    for (std::size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

int WriteInfs(const std::string& folder) {
    for (int i = 0; i < bench::FileCount(); ++i)
        if (!WriteWholeFile(folder + "\\" + bench::InfName(i), bench::GeneratedInf(i))) return 1;
    return 0;
}

int WriteApp(const std::string& folder) {
    for (int i = 0; i < bench::FileCount(); ++i)
        if (!WriteWholeFile(folder + "\\" + bench::AppFileName(i), bench::AppFileContent(i))) return 1;
    return 0;
}

int InfScan(int runs) {
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        infcleanup::RemoveOemInfsByScan("oem*.inf", bench::kStem);
        Report("inf-scan", Now() - start);
    }
    return 0;
}

int TreeCopy(const std::string& source, const std::string& target, int runs) {
    for (int run = 0; run < runs; ++run) {
        fileutil::DeleteTree(target.c_str());
        const double start = Now();
        const SetupStatus status =
            fileutil::CopyTree(0, target.c_str(), source.c_str(), nullptr, fileutil::kCopyWholeTree);
        Report("tree-copy", Now() - start);
        if (status != 0) std::printf("tree-copy status|%08lX\n", static_cast<unsigned long>(status));
    }
    return 0;
}

// What any scan through Win32 must do at least: open each file, read it in blocks (unless
// only the opening is measured), close it.
int ReadByHand(int runs, bool read_contents) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string folder = std::string(windows) + "\\inf";
    std::string block(64 * 1024, '\0');
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        WIN32_FIND_DATAA found;
        HANDLE listing = FindFirstFileA((folder + "\\oem*.inf").c_str(), &found);
        int files = 0;
        if (listing != INVALID_HANDLE_VALUE) {
            do {
                HANDLE file = CreateFileA((folder + "\\" + found.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
                if (file == INVALID_HANDLE_VALUE) continue;
                ++files;
                DWORD read = 0;
                while (read_contents &&
                       ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr) && read > 0) {
                }
                CloseHandle(file);
            } while (FindNextFileA(listing, &found));
            FindClose(listing);
        }
        Report(read_contents ? "read-by-hand" : "open-by-hand", Now() - start);
        if (files == 0) return 1;
    }
    return 0;
}

// What any copy through CopyFileA must do at least: one call per file into folders already made.
int CopyByHand(const std::string& source, const std::string& target, int runs) {
    for (int run = 0; run < runs; ++run) {
        fileutil::DeleteTree(target.c_str());
        for (int i = 0; i < bench::FileCount(); ++i) {
            const std::string path = target + "\\" + bench::AppFileName(i);
            fileutil::MakeDirTree(0, path.substr(0, path.rfind('\\')).c_str());
        }
        const double start = Now();
        for (int i = 0; i < bench::FileCount(); ++i)
            CopyFileA((source + "\\" + bench::AppFileName(i)).c_str(), (target + "\\" + bench::AppFileName(i)).c_str(),
                      FALSE);
        Report("copy-by-hand", Now() - start);
    }
    return 0;
}

std::string MediaInstance(int instance) {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path,
                  "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\%04d", instance);
    return path;
}

int MediaInstances(int count) {
    const DWORD one = 1;
    for (int instance = 0; instance < count; ++instance) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (MediaInstance(instance) + "\\GlobalSettings").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        RegSetValueExA(key, "SensPresent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    return 0;
}

// The calls that the sweep makes for each instance, on values put back before each run.
int SweepByHand(int count, int runs) {
    for (int run = 0; run < runs; ++run) {
        if (MediaInstances(count) != 0) return 1;
        const double start = Now();
        for (int instance = 0; instance < count; ++instance) {
            char path[MAX_PATH];
            std::snprintf(path, sizeof path, "%s", MediaInstance(instance).c_str());
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) break;
            RegCloseKey(key);
            std::strncat(path, "\\GlobalSettings", sizeof path - std::strlen(path) - 1);
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
                continue;
            RegDeleteValueA(key, "SensPresent");
            RegCloseKey(key);
        }
        Report("sweep-by-hand", Now() - start);
    }
    return 0;
}

// The settings-file merge of an overlay into a target that does not exist yet, as the
// first install makes it.
int Merge(const std::string& target, const std::string& source) {
    DeleteFileA(target.c_str());
    const double start = Now();
    const LONG result = panelapp::MergeIniFile(target.c_str(), source.c_str());
    Report("merge", Now() - start);
    return result == 1 ? 0 : 1;
}

// ---- InstallAudio, watched through the DLL's import table ----

struct Watch {
    std::map<HANDLE, double> started;  // process handle: when its start was asked for
    double children = 0;
    // the pauses: runs of tick-count reads less than 50 ms apart
    double run_start = 0;
    double last_read = 0;
    int run_reads = 0;
    double paused = 0;
    int pauses = 0;
    double sweep_start = 0;
    double sweep_end = 0;
    int programs = 0;
} watch;

decltype(&CreateProcessA) RealCreateProcessA;
decltype(&WaitForSingleObject) RealWaitForSingleObject;
decltype(&WinExec) RealWinExec;
decltype(&GetTickCount) RealGetTickCount;
decltype(&RegOpenKeyExA) RealRegOpenKeyExA;
decltype(&SHGetSpecialFolderPathA) RealSHGetSpecialFolderPathA;

BOOL WINAPI WatchedCreateProcessA(LPCSTR application, LPSTR command, LPSECURITY_ATTRIBUTES process_attributes,
                                  LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit, DWORD flags,
                                  LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                                  LPPROCESS_INFORMATION information) {
    const double start = Now();
    const BOOL started = RealCreateProcessA(application, command, process_attributes, thread_attributes, inherit, flags,
                                            environment, folder, startup, information);
    if (started) {
        watch.started[information->hProcess] = start;
        ++watch.programs;
    } else {
        watch.children += Now() - start;
    }
    return started;
}

DWORD WINAPI WatchedWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const DWORD result = RealWaitForSingleObject(handle, milliseconds);
    if (const auto it = watch.started.find(handle); it != watch.started.end()) {
        watch.children += Now() - it->second;
        watch.started.erase(it);
    }
    return result;
}

UINT WINAPI WatchedWinExec(LPCSTR command, UINT show) {
    const double start = Now();
    const UINT result = RealWinExec(command, show);
    watch.children += Now() - start;
    ++watch.programs;
    return result;
}

// Ends the run of tick-count reads so far; one read alone is no pause.
void EndPause() {
    if (watch.run_reads > 1) {
        watch.paused += watch.last_read - watch.run_start;
        ++watch.pauses;
    }
    watch.run_reads = 0;
}

DWORD WINAPI WatchedGetTickCount() {
    const double now = Now();
    if (watch.run_reads > 0 && now - watch.last_read >= 0.05) EndPause();
    if (watch.run_reads == 0) watch.run_start = now;
    ++watch.run_reads;
    watch.last_read = now;
    return RealGetTickCount();
}

LONG WINAPI WatchedRegOpenKeyExA(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    if (watch.sweep_start == 0 && path && std::strstr(path, "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000"))
        watch.sweep_start = Now();
    return RealRegOpenKeyExA(root, path, options, access, key);
}

BOOL WINAPI WatchedSHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
    // the stale library check right after the sweep asks for the system folder
    if (watch.sweep_start != 0 && watch.sweep_end == 0) watch.sweep_end = Now();
    return RealSHGetSpecialFolderPathA(owner, path, csidl, create);
}

// Points the import of `function` from `library` in `module` at `replacement`.
template <typename Function>
bool Redirect(HMODULE module, const char* library, const char* function, Function replacement, Function* real) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            *real = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    std::printf("not watched|%s!%s\n", library, function);
    return false;
}

int Install(const std::string& module_folder) {
    const std::string library = module_folder + "\\Tessel64.dll";
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        std::printf("not loaded|%s|%lu\n", library.c_str(), GetLastError());
        return 1;
    }
    auto install = reinterpret_cast<Tessel64Entry>(reinterpret_cast<void*>(GetProcAddress(module, "InstallAudio")));
    if (!install) return 1;
    bool watched = Redirect(module, "kernel32.dll", "CreateProcessA", &WatchedCreateProcessA, &RealCreateProcessA);
    watched &=
        Redirect(module, "kernel32.dll", "WaitForSingleObject", &WatchedWaitForSingleObject, &RealWaitForSingleObject);
    watched &= Redirect(module, "kernel32.dll", "WinExec", &WatchedWinExec, &RealWinExec);
    watched &= Redirect(module, "kernel32.dll", "GetTickCount", &WatchedGetTickCount, &RealGetTickCount);
    watched &= Redirect(module, "advapi32.dll", "RegOpenKeyExA", &WatchedRegOpenKeyExA, &RealRegOpenKeyExA);
    watched &= Redirect(module, "shell32.dll", "SHGetSpecialFolderPathA", &WatchedSHGetSpecialFolderPathA,
                        &RealSHGetSpecialFolderPathA);
    if (!watched) return 1;

    const double start = Now();
    const LONG result = install(nullptr, 0, 0);
    const double total = Now() - start;
    EndPause();
    const double paused = watch.paused;
    const int pauses = watch.pauses;
    std::printf("install result|%ld\n", static_cast<long>(result));
    Report("install total", total);
    Report("install pauses", paused);
    std::printf("install pause runs|%d\n", pauses);
    Report("install children", watch.children);
    std::printf("install programs|%d\n", watch.programs);
    Report("install rest", total - paused - watch.children);
    if (watch.sweep_end > watch.sweep_start) Report("install sweep", watch.sweep_end - watch.sweep_start);
    FreeLibrary(module);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const auto number = [&](int index) { return argc > index ? std::atoi(argv[index]) : 1; };
    if (command == "write-infs" && argc == 3) return WriteInfs(argv[2]);
    if (command == "write-app" && argc == 3) return WriteApp(argv[2]);
    if (command == "inf-scan") return InfScan(number(2));
    if (command == "tree-copy" && argc >= 4) return TreeCopy(argv[2], argv[3], number(4));
    if (command == "read-by-hand") return ReadByHand(number(2), true);
    if (command == "open-by-hand") return ReadByHand(number(2), false);
    if (command == "copy-by-hand" && argc >= 4) return CopyByHand(argv[2], argv[3], number(4));
    if (command == "media-instances") return MediaInstances(number(2));
    if (command == "sweep-by-hand") return SweepByHand(number(2), number(3));
    if (command == "install" && argc == 3) return Install(argv[2]);
    if (command == "write-overlay" && argc == 6)
        return WriteWholeFile(argv[2], bench::GeneratedOverlay(number(3), number(4), number(5))) ? 0 : 1;
    if (command == "merge" && argc == 4) return Merge(argv[2], argv[3]);
    std::fprintf(stderr, "usage: see the top of benchmarks/wine/bench.cpp\n");
    return 2;
}
