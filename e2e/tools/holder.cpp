// holder.exe: another program that holds files open, as an editor, a backup or sync client or
// a virus scanner does: each file named on the command line is opened for writing, sharing
// reading only, and held until the program is ended (the scenario's end stops the prefix).
//
//   holder.exe <file>...
//
// Logs "held|holder.exe|<file>" for each file it holds, or "held|holder.exe|<file>|error <n>".
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "tool_log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; arguments && i < count; ++i) {
    char path[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, arguments[i], -1, path, MAX_PATH, nullptr, nullptr);
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    e2e::LogEvent("held", std::string(path) +
                              (file == INVALID_HANDLE_VALUE ? "|error " + std::to_string(GetLastError()) : ""));
  }
  LocalFree(arguments);
  Sleep(INFINITE);
  return 0;
}
