// PkgStage64.exe, the package's installer tool, as a fake that leaves what the
// library relies on. With the argument 1 it "installs the codec driver": it
// places the driver file in the 64-bit drivers folder, writes its files into
// the setup log folder under the 32-bit Program Files and its result into the
// codec service key ("UpDrvErr", REG_DWORD; 0 means failure). With the argument 2 it "removes the driver": it logs the removal.
//
// Settings (C:\e2e\tools.ini, section [PkgStage64]):
//   UpDrvErr=n      the result to leave (default 1)
//   WriteResult=0   leave no result value at all
//   Hold=1          before installing, wait (2 minutes at most) until C:\e2e\release
//                   exists, so that a scenario can act while the library waits for the tool
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "tool_log.h"

namespace {

constexpr char kCodecServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\QEV HD Audio Codec Default";
constexpr char kReleaseFile[] = "C:\\e2e\\release";

void WaitWhileHeld() {
  if (e2e::Setting("PkgStage64", "Hold", 0) != 1) return;
  e2e::LogEvent("held", kReleaseFile);
  for (int tries = 0; tries < 1200 && GetFileAttributesA(kReleaseFile) == INVALID_FILE_ATTRIBUTES; ++tries) Sleep(100);
}

void WriteResult() {
  if (e2e::Setting("PkgStage64", "WriteResult", 1) == 0) {
    e2e::LogEvent("result", "none");
    return;
  }
  const DWORD result = static_cast<DWORD>(e2e::Setting("PkgStage64", "UpDrvErr", 1));
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCodecServiceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    e2e::LogEvent("result", "codec service key not created");
    return;
  }
  RegSetValueExA(key, "UpDrvErr", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&result), sizeof result);
  RegCloseKey(key);
  e2e::LogEvent("result", "UpDrvErr=" + std::to_string(result));
}

void WriteTextFile(const std::string& path, const std::string& text, DWORD attributes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesA(path.c_str(), attributes);
}

// The log file, which a rollback keeps, and the working files around it, which
// it removes (one of them read-only); the subfolder stays in both cases.
void WriteSetupLogs() {
  char programFiles[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles))) return;
  const std::string qev = std::string(programFiles) + "\\QEV";
  const std::string setup = qev + "\\Setup";
  CreateDirectoryA(qev.c_str(), nullptr);
  CreateDirectoryA(setup.c_str(), nullptr);
  CreateDirectoryA((setup + "\\Backup").c_str(), nullptr);
  WriteTextFile(setup + "\\QEVSETUP.LOG", "[Setup]\r\nDriver=qevhduaa.sys\r\nResult=done\r\n", FILE_ATTRIBUTE_NORMAL);
  WriteTextFile(setup + "\\DrvInst.tmp", "staging\r\n", FILE_ATTRIBUTE_NORMAL);
  WriteTextFile(setup + "\\DrvInst.dat", "state\r\n", FILE_ATTRIBUTE_READONLY);
  WriteTextFile(setup + "\\Backup\\qevhduaa.sys.bak", "backup\r\n", FILE_ATTRIBUTE_NORMAL);
  e2e::LogEvent("logs", setup);
}

// The codec driver itself, in the 64-bit drivers folder (redirection off: the
// fake is a 32-bit program).
void InstallDriverFile() {
  char system[MAX_PATH] = {};
  if (GetSystemDirectoryA(system, MAX_PATH) == 0) return;
  const std::string path = std::string(system) + "\\drivers\\qevhduaa.sys";
  PVOID redirection = nullptr;
  const BOOL switched = Wow64DisableWow64FsRedirection(&redirection);
  WriteTextFile(path, "QEV HD audio codec driver\r\n", FILE_ATTRIBUTE_NORMAL);
  if (switched) Wow64RevertWow64FsRedirection(redirection);
  e2e::LogEvent("driver", path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  e2e::LogStart();
  const std::string argument = __argc > 1 ? __argv[1] : "";
  if (argument == "1") {
    WaitWhileHeld();
    InstallDriverFile();
    WriteSetupLogs();
    WriteResult();
  } else if (argument == "2") {
    e2e::LogEvent("removal", "codec driver");
  }
  return 0;
}
