// inf_uninstall.exe: one call of SetupUninstallOEMInfA from a 32-bit process, as the library makes
// it, and what the INF folder holds afterwards. For the checks on a real Windows
// (docs/real-windows-checks.md); it never runs in the tests.
//
//   inf_uninstall.exe oemNN.inf [force]
//
// Prints one line:
//   wow64=<0|1> SetupUninstallOEMInfA(oemNN.inf, <flags>) = <0|1> error=0x<last error> inf=<present|absent> pnf=<present|absent>
#include <windows.h>
#include <setupapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* State(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "absent" : "present";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "force") != 0)) {
        std::puts("usage: inf_uninstall.exe oemNN.inf [force]");
        return 2;
    }
    const std::string name = argv[1];
    if (name.find_first_of("\\/:") != std::string::npos) {
        std::puts("a plain name of the INF folder, such as oem12.inf");
        return 2;
    }
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    const std::string inf = std::string(windows) + "\\INF\\" + name;
    const std::string pnf = inf.substr(0, inf.size() > 4 ? inf.size() - 4 : inf.size()) + ".pnf";
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    const DWORD flags = argc == 3 ? SUOI_FORCEDELETE : 0;
    SetLastError(0);
    const BOOL result = SetupUninstallOEMInfA(name.c_str(), flags, nullptr);
    const DWORD error = GetLastError();
    std::printf("wow64=%d SetupUninstallOEMInfA(%s, %lu) = %d error=0x%08lX inf=%s pnf=%s\n", wow64 ? 1 : 0,
                name.c_str(), static_cast<unsigned long>(flags), result ? 1 : 0, static_cast<unsigned long>(error),
                State(inf), State(pnf));
    return result ? 0 : 1;
}
