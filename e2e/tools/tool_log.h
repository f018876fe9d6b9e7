// What the package's fake tools share: the scenario's event log and settings.
//
// Every tool appends one line per event to C:\e2e\log.txt, fields separated by
// "|": the event, the program's file name, then the event's details. The runner
// reads the log after each call; scenarios match its lines.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

inline constexpr char kLogPath[] = "C:\\e2e\\log.txt";
inline constexpr char kSettingsPath[] = "C:\\e2e\\tools.ini";

// Appends one line to the log; several tools of a scenario share the file.
inline void LogLine(const std::string& line) {
  HANDLE file = CreateFileA(kLogPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The file name of the running program, without its folder.
inline std::string ProgramName() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full(path, length < MAX_PATH ? length : 0);
  const auto slash = full.find_last_of('\\');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Logs one event of this program: "event|program|details".
inline void LogEvent(const std::string& event, const std::string& details) {
  LogLine(event + "|" + ProgramName() + "|" + details);
}

// Logs how this program was started: its command line and its current folder.
inline void LogStart() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  LogEvent("start", std::string(GetCommandLineA()) + "|" + std::string(folder, length < MAX_PATH ? length : 0));
}

// An integer that the scenario chose for this tool, or the fallback when it chose none.
inline int Setting(const char* section, const char* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, kSettingsPath));
}

}  // namespace e2e
