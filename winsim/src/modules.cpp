// winsim: modules, the heaps, the tick count, the last error and string compares.
#include "state.h"

#include <cstdlib>
#include <cstring>

using namespace winsim;

namespace {

// Simulates the module, heap, tick count, last error and string compare functions on top of the
// state of the current Machine. A module is identified by its position in a fixed list:
// ModuleHandle turns the position into a handle, and the functions search the list to turn a name
// or handle back. KERNEL32 must stay first, because GetProcAddress tests for position 0. Loads and
// heap blocks are recorded in the state, where the release functions look them up and
// open_resources finds what was left behind.
const std::vector<std::string>& SystemModules() {
    static const std::vector<std::string> names = {"KERNEL32", "ADVAPI32", "USER32",  "SHELL32", "SHLWAPI",
                                                   "OLE32",    "VERSION",  "SETUPAPI", "CFGMGR32"};
    return names;
}

// "C:\\Windows\\system32\\SETUPAPI.DLL" and "setupapi" both name SETUPAPI.
std::string ModuleName(std::string_view name) {
    std::string base(name);
    const auto slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    base = Upper(base);
    // Runs after Upper, so any case of the extension matches: "kernel32.dll" loses its last four
    // characters and becomes "KERNEL32". A name that is only ".dll" is kept.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".DLL") == 0) base.resize(base.size() - 4);
    return base;
}

// Position 2 gives 0x70200000. The value is only a token to compare, with no module image behind
// it.
HMODULE ModuleHandle(std::size_t index) { return reinterpret_cast<HMODULE>(0x70000000u + index * 0x100000u); }

constexpr ULONG_PTR kLibraryModule = 0x10000000u;

}  // namespace

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    if (auto error = Enter("GetModuleFileNameA", "")) {
        SetLastError(*error);
        return 0;
    }
    auto& s = Current();
    std::string path;
    if (hModule == reinterpret_cast<HMODULE>(kLibraryModule))
        path = s.library_path;
    else if (!hModule)
        path = "C:\\Setup\\setup.exe";
    else
        for (std::size_t i = 0; i < SystemModules().size(); ++i)
            if (ModuleHandle(i) == hModule) path = s.windows + "\\SysWOW64\\" + SystemModules()[i] + ".dll";
    // Reached with an unknown handle, and also for the library module while its path is empty.
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // in the ANSI code page, by best fit: a character it cannot hold becomes a near one or "?"
    path = Utf8ToAnsi(path);
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The size must cover the terminator, which the returned length leaves out.
    // "C:\\Setup\\setup.exe" has 18 characters: a size of 19 holds it and returns 18, while a size
    // of 10 stores the first 9 and a terminator and returns 10.
    if (path.size() + 1 > nSize) {
        // cut to the buffer, as Windows Vista and later do
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// Takes no reference, unlike LoadLibraryA, so the handle needs no FreeLibrary. A null name stands
// for the program itself.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (auto error = Enter("GetModuleHandleA", Subject(lpModuleName))) {
        SetLastError(*error);
        return nullptr;
    }
    if (!lpModuleName) return reinterpret_cast<HMODULE>(0x00400000u);
    const std::string name = ModuleName(lpModuleName);
    const auto& modules = SystemModules();
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i] == name) return ModuleHandle(i);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (auto error = Enter("GetProcAddress", Subject(lpProcName))) {
        SetLastError(*error);
        return nullptr;
    }
    auto& s = Current();
    // The one function that can be looked up, by its exact case and only through the KERNEL32
    // handle. After remove_redirection_switch it is reported as not found, like any other name.
    if (hModule == ModuleHandle(0) && lpProcName && std::strcmp(lpProcName, "Wow64EnableWow64FsRedirection") == 0 &&
        s.has_redirection_switch)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&Wow64EnableWow64FsRedirection));
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (auto error = Enter("LoadLibraryA", Subject(lpLibFileName))) {
        SetLastError(*error);
        return nullptr;
    }
    const std::string name = lpLibFileName ? ModuleName(lpLibFileName) : "";
    const auto& modules = SystemModules();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (modules[i] != name) continue;
        // Counted under the shortened upper-case name, so "setupapi.dll" and "SETUPAPI" share one
        // count; the first load creates the entry at zero.
        ++Current().library_refs[name];
        return ModuleHandle(i);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (auto error = Enter("FreeLibrary", "")) {
        SetLastError(*error);
        return FALSE;
    }
    const auto& modules = SystemModules();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (ModuleHandle(i) != hLibModule) continue;
        int& refs = Current().library_refs[modules[i]];
        // The count stops at zero, and freeing a known module that was not loaded still returns
        // TRUE.
        if (refs > 0) --refs;
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Neither traced nor open to injected faults, so reading or setting the error does not disturb the
// call record. There is one value for the whole machine, not one for each thread.
DWORD WINAPI GetLastError() { return Current().last_error; }
void WINAPI SetLastError(DWORD dwErrCode) { Current().last_error = dwErrCode; }

DWORD WINAPI GetTickCount() {
    auto& s = Current();
    EnterQuiet("GetTickCount", "");
    const DWORD now = s.ticks;
    // Time moves after the value is taken: with ticks 1000 and a step of 10, two calls return 1000
    // and 1010. With a step of zero the clock stands still.
    s.ticks += s.tick_step;
    return now;
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if (auto error = Enter("LocalAlloc", std::to_string(uBytes))) {
        SetLastError(*error);
        return nullptr;
    }
    // A request for zero bytes still gets one, because malloc(0) may return null and would look
    // like a lack of memory.
    void* block = std::malloc(uBytes ? uBytes : 1);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // junk in blocks that are not asked to be zeroed, so that a missing terminator shows
    std::memset(block, (uFlags & LMEM_ZEROINIT) ? 0 : 0xBD, uBytes ? uBytes : 1);
    Current().local_blocks.insert(block);
    return block;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    EnterQuiet("LocalFree", "");
    if (!hMem) return nullptr;
    auto& blocks = Current().local_blocks;
    // Only a block recorded by LocalAlloc reaches free. An unknown pointer, or one already freed,
    // is handed back unchanged, which is how LocalFree reports failure.
    if (!blocks.erase(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    std::free(hMem);
    return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (auto error = Enter("GlobalAlloc", std::to_string(dwBytes))) {
        SetLastError(*error);
        return nullptr;
    }
    auto& s = Current();
    HGLOBAL handle = s.NewHandle();
    // The handle is not the address of the data: the bytes belong to this entry and are reached
    // through GlobalLock. At least one byte is kept, so that a lock of an empty block gives a
    // usable pointer.
    s.global_blocks[handle].bytes.assign(dwBytes ? dwBytes : 1, (uFlags & GMEM_ZEROINIT) ? 0 : 0xBD);
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    if (auto error = Enter("GlobalLock", "")) {
        SetLastError(*error);
        return nullptr;
    }
    auto& blocks = Current().global_blocks;
    auto it = blocks.find(hMem);
    if (it == blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Locks nest, and each one returns the same address, since the bytes are not resized here.
    ++it->second.locks;
    return it->second.bytes.data();
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    EnterQuiet("GlobalUnlock", "");
    auto& blocks = Current().global_blocks;
    auto it = blocks.find(hMem);
    if (it == blocks.end() || it->second.locks == 0) {
        SetLastError(it == blocks.end() ? ERROR_INVALID_HANDLE : 158 /* ERROR_NOT_LOCKED */);
        return FALSE;
    }
    // TRUE means that the block is still locked: going from 2 locks to 1 returns TRUE, from 1 to 0
    // FALSE. That last FALSE is not a failure and leaves the last error alone.
    return --it->second.locks > 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    EnterQuiet("GlobalFree", "");
    if (!hMem) return nullptr;
    // Erasing the entry releases its bytes whatever the lock count, so pointers from GlobalLock
    // end here.
    if (!Current().global_blocks.erase(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
    EnterQuiet("lstrcmpA", "");
    const int result = std::strcmp(lpString1 ? lpString1 : "", lpString2 ? lpString2 : "");
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    EnterQuiet("lstrcmpiA", "");
    // Two separate copies are needed, which the single buffer of UpperKey could not give. The
    // order is by character, not by number: "Value10" comes before "value9", as '1' is less than
    // '9'.
    const std::string a = Upper(lpString1 ? lpString1 : ""), b = Upper(lpString2 ? lpString2 : "");
    return a < b ? -1 : a > b ? 1 : 0;
}

namespace winsim {

HMODULE Machine::library_module() const { return reinterpret_cast<HMODULE>(kLibraryModule); }
void Machine::set_library_path(std::string_view path) { state_->library_path = std::string(path); }
void Machine::remove_redirection_switch() { state_->has_redirection_switch = false; }
int Machine::library_references(std::string_view name) const {
    // Uses find, so that asking about a library adds no entry. The name may be a path or carry
    // ".dll", and one that was never loaded gives 0.
    auto it = state_->library_refs.find(ModuleName(name));
    return it == state_->library_refs.end() ? 0 : it->second;
}

}  // namespace winsim
