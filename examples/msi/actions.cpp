// The custom actions of the Windows Installer package (package.wxs), in the
// caller library TesselCaller.dll, which the package carries in its Binary
// table:
//
//   QevCheckDevice     immediate: the setup library's own device check; sets
//                      QEV_DEVICE to the device's first hardware ID, for the
//                      launch condition; fails the run when another setup of
//                      the package holds the setup mutex, and a full removal
//                      without the device
//   QevCheckFolder     immediate: the package folder must come back unchanged
//                      through the ANSI code page, as the library needs
//   QevInstallAudio    deferred, as the installer's own account: InstallAudio
//   QevUnInstallAudio  deferred: UnInstallAudio (also the rollback of the install)
//
// The deferred actions get the installed Tessel64.dll's path in
// CustomActionData. Each writes a plain line and the library's own lines into
// the installer's log and maps the library's 0 to success, -1 and -2 (and a
// library that cannot be called) to ERROR_INSTALL_FAILURE.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>
#include <setupapi.h>

#include <string>
#include <string_view>

#include "library_call.h"
#include "platform/handles.h"

namespace {

constexpr char kDevicePrefix[] = "HDAUDIO\\FUNC_01&VEN_7A3C";
// Held by whichever setup program of the package runs, the NSIS one too.
constexpr wchar_t kSetupMutex[] = L"Global\\QEVHDAudioSetup";
constexpr wchar_t kToolLog[] = L"C:\\Program Files (x86)\\QEV\\Setup\\QEVSETUP.LOG";
constexpr wchar_t kProduct[] = L"QEV HD Audio Package";

// TesselCaller.dll is loaded by the NSIS program too, from its plug-in folder,
// with the setup program's own folder (a Downloads folder) searched first for
// what it imports: it imports nothing beyond kernel32 and msvcrt, so that no
// msi.dll or setupapi.dll laid there is loaded. The actions take msi.dll's
// functions from the copy that runs them and SetupAPI's from the system folder.
template <typename Function>
bool Bind(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

struct MsiApi {
  decltype(&MsiCreateRecord) createRecord = nullptr;
  decltype(&MsiRecordSetStringW) recordSetString = nullptr;
  decltype(&MsiProcessMessage) processMessage = nullptr;
  decltype(&MsiCloseHandle) closeHandle = nullptr;
  decltype(&MsiGetPropertyW) getProperty = nullptr;
  decltype(&MsiSetPropertyW) setProperty = nullptr;
};

// msi.dll's functions, or null outside a custom action's process.
const MsiApi* Msi() {
  static MsiApi api;
  static const bool bound = [] {
    HMODULE msi = GetModuleHandleW(L"msi.dll");
    return msi && Bind(msi, "MsiCreateRecord", api.createRecord) &&
           Bind(msi, "MsiRecordSetStringW", api.recordSetString) &&
           Bind(msi, "MsiProcessMessage", api.processMessage) && Bind(msi, "MsiCloseHandle", api.closeHandle) &&
           Bind(msi, "MsiGetPropertyW", api.getProperty) && Bind(msi, "MsiSetPropertyW", api.setProperty);
  }();
  return bound ? &api : nullptr;
}

// A DLL of the system folder, never one found elsewhere. Windows 7 without
// KB2533623 knows no search flags (error 87): there by its full path.
HMODULE LoadSystemLibrary(const wchar_t* name) {
  HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryW((std::wstring(folder, length) + L"\\" + name).c_str());
}

// The setup mutex, taken for the time of one action: another setup of the
// package (the NSIS program, or this package run twice) then steps back.
class SetupMutex {
 public:
  SetupMutex() : mutex_(CreateMutexW(nullptr, FALSE, kSetupMutex)) {
    if (!mutex_.get()) return;
    // WAIT_ABANDONED: its last holder ended without releasing it
    const DWORD wait = WaitForSingleObject(mutex_.get(), 0);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~SetupMutex() {
    if (held_) ReleaseMutex(mutex_.get());
  }
  SetupMutex(const SetupMutex&) = delete;
  SetupMutex& operator=(const SetupMutex&) = delete;
  bool held() const { return held_; }

 private:
  platform::UniqueHandle mutex_;
  bool held_ = false;
};

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// The log formats its text as a template, where "[name]" is a property and
// "{...}" a group: each such character is written as "[\c]" to stay itself.
std::wstring EscapeForLog(const std::wstring& text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'[' || c == L']' || c == L'{' || c == L'}') {
      escaped += L"[\\";
      escaped += c;
      escaped += L']';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void LogLine(MSIHANDLE install, const std::wstring& text) {
  const MsiApi* msi = Msi();
  if (!msi) return;
  const MSIHANDLE record = msi->createRecord(0);
  if (!record) return;
  msi->recordSetString(record, 0, EscapeForLog(L"QEV HD Audio: " + text).c_str());
  msi->processMessage(install, INSTALLMESSAGE_INFO, record);
  msi->closeHandle(record);
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  const MsiApi* msi = Msi();
  if (!msi) return {};
  DWORD size = 0;
  wchar_t empty[1] = {};
  if (msi->getProperty(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(static_cast<size_t>(size) + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (msi->getProperty(install, name, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

// The library's device check: a present device of any class whose first
// hardware ID, read as ANSI text into 260 bytes, begins with the prefix, the
// letters A to Z in either case. Empty when there is none.
std::string FindCodecDevice() {
  platform::UniqueLibrary setupApi(LoadSystemLibrary(L"setupapi.dll"));
  decltype(&SetupDiGetClassDevsA) getClassDevs = nullptr;
  decltype(&SetupDiEnumDeviceInfo) enumDeviceInfo = nullptr;
  decltype(&SetupDiGetDeviceRegistryPropertyA) getProperty = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) destroyList = nullptr;
  if (!setupApi || !Bind(setupApi.get(), "SetupDiGetClassDevsA", getClassDevs) ||
      !Bind(setupApi.get(), "SetupDiEnumDeviceInfo", enumDeviceInfo) ||
      !Bind(setupApi.get(), "SetupDiGetDeviceRegistryPropertyA", getProperty) ||
      !Bind(setupApi.get(), "SetupDiDestroyDeviceInfoList", destroyList)) {
    return {};
  }
  const HDEVINFO list = getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (list == INVALID_HANDLE_VALUE) return {};
  std::string found;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; found.empty() && enumDeviceInfo(list, index, &device); ++index) {
    // one byte more than the library reads, so that a list that fills its
    // 260 bytes still ends in a zero here
    BYTE ids[MAX_PATH + 1] = {};
    if (!getProperty(list, &device, SPDRP_HARDWAREID, nullptr, ids, MAX_PATH, nullptr)) continue;
    const std::string first(reinterpret_cast<const char*>(ids));
    const size_t length = sizeof kDevicePrefix - 1;
    if (first.size() < length) continue;
    bool matches = true;
    for (size_t i = 0; i < length && matches; ++i) {
      char c = first[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      matches = c == kDevicePrefix[i];
    }
    if (matches) found = first;
  }
  destroyList(list);
  return found;
}

// The folder that holds the file or folder named by a path, without its last backslash.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Each of the library's lines goes to the installer's log as it comes.
void LogLibraryLine(std::string_view line, void* context) {
  LogLine(static_cast<MSIHANDLE>(reinterpret_cast<UINT_PTR>(context)), L"library: " + Widen(std::string(line)));
}

// Calls one export of the installed library (CustomActionData names it) from
// the package root, and logs its lines and its outcome. The result is the
// action's: ERROR_SUCCESS for 0, ERROR_INSTALL_FAILURE otherwise.
UINT CallSetupLibrary(MSIHANDLE install, caller::LibraryExport which, const std::wstring& failedStep) {
  if (!Msi()) return ERROR_INSTALL_FAILURE;
  const std::wstring name = Widen(caller::ExportName(which));
  const std::wstring dll = Property(install, L"CustomActionData");
  const std::wstring root = FolderOf(FolderOf(dll));
  if (root.empty()) {
    LogLine(install, name + L" could not be called: no path of Tessel64.dll in CustomActionData");
    return ERROR_INSTALL_FAILURE;
  }
  SetupMutex mutex;
  if (!mutex.held()) {
    LogLine(install, name + L" not called: another setup of the " + kProduct + L" is running");
    return ERROR_INSTALL_FAILURE;
  }
  // Without the device the library would show its message and wait for a
  // user, whom a setup running as SYSTEM does not have.
  const std::string device = FindCodecDevice();
  if (device.empty()) {
    LogLine(install, name + L" not called: no HD audio device");
    return ERROR_INSTALL_FAILURE;
  }
  LogLine(install, name + L" called: " + dll + L", HD audio device " + Widen(device));
  const caller::LibraryCallResult call = caller::CallLibraryExport(
      which, nullptr, root.c_str(), LogLibraryLine, reinterpret_cast<void*>(static_cast<UINT_PTR>(install)));
  if (call.error != 0) {
    LogLine(install, name + L" could not be called: Tessel64.dll in " + FolderOf(dll) + L" (error " +
                         std::to_wstring(call.error) + L")");
    return ERROR_INSTALL_FAILURE;
  }
  if (!call.captured) LogLine(install, L"the library's own lines were not caught");
  if (call.result == 0) {
    LogLine(install, name + L" returned 0: done");
    return ERROR_SUCCESS;
  }
  if (call.result == -2) {
    LogLine(install, name + L" returned -2: no HD audio device");
  } else {
    LogLine(install, name + L" returned " + std::to_wstring(call.result) + L": " + failedStep);
  }
  return ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" {

UINT WINAPI QevCheckDevice(MSIHANDLE install) {
  if (!Msi()) return ERROR_INSTALL_FAILURE;
  {
    SetupMutex mutex;
    if (!mutex.held()) {
      LogLine(install, std::wstring(L"not started: another setup of the ") + kProduct + L" is running");
      return ERROR_INSTALL_FAILURE;
    }
  }
  // The launch conditions stop the install on what is found here; Windows
  // Installer logs their message, Wine's does not: the reason is logged here.
  const bool installed = !Property(install, L"Installed").empty();
  const std::wstring nsisPackage = Property(install, L"QEV_NSIS_PACKAGE");
  if (!installed && !nsisPackage.empty()) {
    LogLine(install, L"not installed: the setup program QEVHDAudioSetup.exe has installed the package in " +
                         nsisPackage + L"; uninstall it first");
  }
  const std::string device = FindCodecDevice();
  if (device.empty()) {
    // A full removal needs UnInstallAudio, which needs the device: refused
    // here, before anything is removed (the deferred action's failure would
    // leave that to the rollback, which Wine does not make whole).
    if (Property(install, L"REMOVE") == L"ALL" && Property(install, L"UPGRADINGPRODUCTCODE").empty()) {
      LogLine(install, L"UnInstallAudio not called: no HD audio device: nothing is removed");
      return ERROR_INSTALL_FAILURE;
    }
    LogLine(install, installed ? L"device check: no HD audio device" : L"device check: no HD audio device: not installed");
    return ERROR_SUCCESS;
  }
  LogLine(install, L"device check: HD audio device " + Widen(device));
  Msi()->setProperty(install, L"QEV_DEVICE", Widen(device).c_str());
  return ERROR_SUCCESS;
}

UINT WINAPI QevCheckFolder(MSIHANDLE install) {
  if (!Msi()) return ERROR_INSTALL_FAILURE;
  std::wstring folder = Property(install, L"PACKAGEDIR");
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // CP_UTF8 holds every path
  if (GetACP() == CP_UTF8 || folder.empty()) return ERROR_SUCCESS;
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, nullptr, 0, nullptr, &lossy);
  std::string narrow(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0 &&
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.c_str(), -1, &narrow[0], length, nullptr, &lossy) > 0 &&
      !lossy) {
    narrow.resize(static_cast<size_t>(length) - 1);
    if (Widen(narrow) == folder) return ERROR_SUCCESS;
  }
  LogLine(install, L"InstallAudio not called: the package folder " + folder + L" cannot be held by the ANSI code page");
  return ERROR_INSTALL_FAILURE;
}

UINT WINAPI QevInstallAudio(MSIHANDLE install) {
  return CallSetupLibrary(install, caller::LibraryExport::InstallAudio,
                          std::wstring(L"a step failed; the installer tool's log is ") + kToolLog);
}

UINT WINAPI QevUnInstallAudio(MSIHANDLE install) {
  return CallSetupLibrary(install, caller::LibraryExport::UnInstallAudio,
                          L"neither copy of the installer tool could be started");
}

}  // extern "C"
