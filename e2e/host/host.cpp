// host.exe: plays the package's setup program around the real Tessel64.dll.
//
//   host.exe <package's QEVHDAud folder> [<export>...]
//
// It runs from the package root (the setup program's own folder), makes a
// top-level window of its own, loads Tessel64.dll from the folder it is given,
// resolves both exports and calls the named ones in order, stdcall, with its
// window (none when no export is named: a check that the library loads). A watcher thread reports every message box of this process and
// closes it with its OK button, as a user would. Output, one fact per line,
// fields separated by "|":
//   loaded|<path of the loaded library>
//   export|<name>|resolved            or  export|<name>|missing
//   message box|<caption>|<text>
//   debug|<line>                      a line of the library's diagnostic channel
//   call|<name>|<result>|stack balanced   or  ...|stack off by <n> bytes
//   message boxes|<count>
// The lines of the diagnostic channel are the library's debug output (OutputDebugStringA), which
// the host reads as a debug-output viewer does, through the shared buffer DBWIN_BUFFER and its two
// events; each is printed before the line of the call that wrote it.
// The exit code is 0 when every named export was called, 1 otherwise.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tessel64.h"

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static text control of a message box
constexpr char kExports[][16] = {"InstallAudio", "UnInstallAudio"};

std::atomic<bool> stopWatching{false};
std::atomic<int> messageBoxCount{0};
CRITICAL_SECTION outputLock;

void PrintLine(const std::string& line) {
  EnterCriticalSection(&outputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
  LeaveCriticalSection(&outputLock);
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  const int length = GetWindowTextA(window, text, sizeof text);
  return std::string(text, length > 0 ? length : 0);
}

struct BoxSearch {
  std::set<HWND>* seen;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectMessageBoxes(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (process == GetCurrentProcessId() && std::string(className) == "#32770" && IsWindowVisible(window) &&
      search->seen->insert(window).second) {
    search->found.push_back(window);
  }
  return TRUE;
}

// Reports and closes the message boxes of this process until told to stop.
DWORD WINAPI WatchMessageBoxes(LPVOID) {
  std::set<HWND> seen;
  while (!stopWatching) {
    BoxSearch search{&seen, {}};
    EnumWindows(CollectMessageBoxes, reinterpret_cast<LPARAM>(&search));
    for (HWND box : search.found) {
      HWND text = GetDlgItem(box, kMessageBoxTextId);
      PrintLine("message box|" + WindowText(box) + "|" + (text ? WindowText(text) : std::string()));
      ++messageBoxCount;
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    }
    Sleep(50);
  }
  return 0;
}

// The debug output of this process, read as debug-output viewers read it: a 4096-byte shared
// buffer (the writer's process ID, then the text) and two events, one that the viewer signals
// when the buffer is free and one that the writer signals when it has filled it.
class DebugOutputViewer {
 public:
  DebugOutputViewer()
      : free_(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY")),
        filled_(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY")),
        mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Buffer), "DBWIN_BUFFER")),
        buffer_(mapping_ ? static_cast<const Buffer*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, sizeof(Buffer)))
                         : nullptr) {
    if (free_ && filled_ && buffer_) thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    if (!thread_) PrintLine("debug|not read: " + std::to_string(GetLastError()));
  }
  ~DebugOutputViewer() {
    stop_ = true;
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    if (buffer_) UnmapViewOfFile(buffer_);
    for (HANDLE handle : {mapping_, filled_, free_})
      if (handle) CloseHandle(handle);
  }
  DebugOutputViewer(const DebugOutputViewer&) = delete;
  DebugOutputViewer& operator=(const DebugOutputViewer&) = delete;

  // Waits until what was written so far has been printed: the viewer frees the buffer only then.
  void Drain() {
    if (thread_ && WaitForSingleObject(free_, 2000) == WAIT_OBJECT_0) SetEvent(free_);
  }

 private:
  struct Buffer {
    DWORD process;
    char text[4096 - sizeof(DWORD)];
  };

  static DWORD WINAPI Watch(LPVOID context) {
    auto* self = static_cast<DebugOutputViewer*>(context);
    SetEvent(self->free_);
    while (!self->stop_) {
      if (WaitForSingleObject(self->filled_, 50) != WAIT_OBJECT_0) continue;
      if (self->buffer_->process == GetCurrentProcessId()) {
        std::string line(self->buffer_->text, strnlen(self->buffer_->text, sizeof self->buffer_->text));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        PrintLine("debug|" + line);
      }
      SetEvent(self->free_);
    }
    return 0;
  }

  HANDLE free_;
  HANDLE filled_;
  HANDLE mapping_;
  const Buffer* buffer_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stop_{false};
};

// Calls an export and tells whether it removed its three arguments (12 bytes)
// from the stack, as stdcall requires; the compiler believes the stack pointer
// is the same at both reads.
LONG CallExport(Tessel64Entry entry, HWND owner, std::intptr_t* stackOffset) {
  std::uintptr_t before = 0;
  std::uintptr_t after = 0;
  asm volatile("movl %%esp, %0" : "=r"(before));
  const LONG result = entry(owner, 0, 0);
  asm volatile("movl %%esp, %0" : "=r"(after));
  *stackOffset = static_cast<std::intptr_t>(before - after);
  return result;
}

HWND MakeSetupWindow(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "E2eSetupHost";
  if (!RegisterClassA(&windowClass)) return nullptr;
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "QEV HD Audio Setup", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
  if (window) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    PrintLine("usage: host.exe <QEVHDAud folder> [<export>...]");
    return 1;
  }
  const std::string moduleFolder = argv[1];
  const auto slash = moduleFolder.find_last_of('\\');
  if (slash != std::string::npos) SetCurrentDirectoryA(moduleFolder.substr(0, slash).c_str());

  HWND owner = MakeSetupWindow(GetModuleHandleA(nullptr));
  if (!owner) {
    PrintLine("window|not created|" + std::to_string(GetLastError()));
    return 1;
  }

  const std::string dllPath = moduleFolder + "\\Tessel64.dll";
  HMODULE library = LoadLibraryA(dllPath.c_str());
  if (!library) {
    PrintLine("loaded|failed|" + std::to_string(GetLastError()));
    DestroyWindow(owner);
    return 1;
  }
  char loadedPath[MAX_PATH] = {};
  GetModuleFileNameA(library, loadedPath, MAX_PATH);
  PrintLine(std::string("loaded|") + loadedPath);

  Tessel64Entry entries[2] = {};
  for (int i = 0; i < 2; ++i) {
    entries[i] = reinterpret_cast<Tessel64Entry>(reinterpret_cast<void*>(GetProcAddress(library, kExports[i])));
    PrintLine(std::string("export|") + kExports[i] + (entries[i] ? "|resolved" : "|missing"));
  }

  HANDLE watcher = CreateThread(nullptr, 0, WatchMessageBoxes, nullptr, 0, nullptr);
  DebugOutputViewer debugOutput;
  int exitCode = 0;
  for (int a = 2; a < argc; ++a) {
    const std::string name = argv[a];
    Tessel64Entry entry = nullptr;
    for (int i = 0; i < 2; ++i) {
      if (name == kExports[i]) entry = entries[i];
    }
    if (!entry) {
      PrintLine("call|" + name + "|not resolved");
      exitCode = 1;
      continue;
    }
    std::intptr_t stackOffset = 0;
    const LONG result = CallExport(entry, owner, &stackOffset);
    debugOutput.Drain();
    PrintLine("call|" + name + "|" + std::to_string(result) + "|" +
              (stackOffset == 0 ? std::string("stack balanced")
                                : "stack off by " + std::to_string(stackOffset) + " bytes"));
  }

  stopWatching = true;
  if (watcher) {
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
  }
  PrintLine("message boxes|" + std::to_string(messageBoxCount.load()));
  FreeLibrary(library);
  DestroyWindow(owner);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  InitializeCriticalSection(&outputLock);
  const int exitCode = Run(argc, argv);
  DeleteCriticalSection(&outputLock);
  return exitCode;
}
