// snapshot.exe: writes down registry trees and folder trees of the machine,
// one line per key, value, folder and file, so that two snapshots can be
// compared line by line (the demo's report of what a call changed).
//
//   snapshot.exe <output file> <tree>...
//
//   reg64:<key>     a registry tree read with KEY_WOW64_64KEY (<key> is HKLM or HKCU, or begins with HKLM\ or HKCU\)
//   reg32:<key>     the same tree read with KEY_WOW64_32KEY
//   files:<folder>  a folder tree, with file-system redirection off (system32 is the 64-bit folder)
//
// Lines, fields separated by tabs (a tab, carriage return or line feed inside a
// name or text is written as \t, \r, \n):
//   key     <view> <key>
//   value   <view> <key> <name> <type>|<data>     (as query.exe writes values)
//   link    <view> <key> <target>                 a registry link, not followed
//   folder  <folder> <name>
//   file    <folder> <name> <size in bytes>
//   junction <folder> <name>                      a folder reparse point, not followed
// The exit code is 0 when every tree was written, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>

#include "value_text.h"

namespace {

constexpr std::size_t kLongestData = 300;  // longer data is shortened to its start and a checksum

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      case '\n': escaped += "\\n"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

// Long data (fonts, caches) in a line of bearable length that still changes
// when the data does.
std::string Shortened(const std::string& text) {
  if (text.size() <= kLongestData) return text;
  unsigned long hash = 2166136261UL;
  for (const unsigned char c : text) hash = ((hash ^ c) * 16777619UL) & 0xFFFFFFFFUL;
  char tail[64];
  std::snprintf(tail, sizeof tail, "... (%zu characters, checksum %08lx)", text.size(), hash);
  return text.substr(0, kLongestData) + tail;
}

class Snapshot {
 public:
  explicit Snapshot(FILE* output) : output_(output) {}

  bool Registry(const std::string& tree, REGSAM view) {
    const char* viewName = view == KEY_WOW64_64KEY ? "64" : "32";
    const std::string rootName = tree.substr(0, 4);
    if (rootName != "HKLM" && rootName != "HKCU") return false;
    if (tree.size() > 4 && tree[4] != '\\') return false;
    const std::string path = tree.size() > 5 ? tree.substr(5) : std::string();
    HKEY key = nullptr;
    if (RegOpenKeyExA(rootName == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | view,
                      &key) != ERROR_SUCCESS) {
      return false;
    }
    WriteKey(key, tree, viewName, view);
    RegCloseKey(key);
    return true;
  }

  bool Files(const std::string& folder) {
    PVOID redirection = nullptr;
    const BOOL switched = Wow64DisableWow64FsRedirection(&redirection);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    const bool found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (found) WriteFolder(folder);
    if (switched) Wow64RevertWow64FsRedirection(redirection);
    return found;
  }

 private:
  void Line(const std::string& kind, const std::string& a, const std::string& b, const std::string& c = {},
            const std::string& d = {}) {
    std::string line = kind + "\t" + Escaped(a) + "\t" + Escaped(b);
    if (!c.empty() || !d.empty()) line += "\t" + Escaped(c);
    if (!d.empty()) line += "\t" + Escaped(d);
    line.push_back('\n');
    std::fputs(line.c_str(), output_);
  }

  static bool IsLink(HKEY key) {
    DWORD type = 0;
    return RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
  }

  static std::string LinkTarget(HKEY key) {
    DWORD size = 0;
    if (RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::wstring target(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, nullptr, reinterpret_cast<BYTE*>(target.data()), &size);
    target.resize(size / sizeof(wchar_t));
    return std::string(target.begin(), target.end());
  }

  void WriteKey(HKEY key, const std::string& path, const char* view, REGSAM sam) {
    Line("key", view, path);
    char name[16384];
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      Line("value", view, path, name, Shortened(e2e::ValueText(key, name)));
    }
    for (DWORD index = 0;; ++index) {
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::string subPath = path + "\\" + name;
      HKEY subkey = nullptr;
      if (RegOpenKeyExA(key, name, REG_OPTION_OPEN_LINK, KEY_READ | sam, &subkey) != ERROR_SUCCESS) {
        Line("key", view, subPath, "(unreadable)");
        continue;
      }
      if (IsLink(subkey)) {
        Line("link", view, subPath, LinkTarget(subkey));
      } else {
        WriteKey(subkey, subPath, view, sam);
      }
      RegCloseKey(subkey);
    }
  }

  void WriteFolder(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT && entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Line("junction", folder, name);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Line("folder", folder, name);
        WriteFolder(folder + "\\" + name);
      } else {
        const unsigned long long size =
            (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        Line("file", folder, name, std::to_string(size));
      }
    } while (FindNextFileA(listing, &entry));
    FindClose(listing);
  }

  FILE* output_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::puts("usage: snapshot.exe <output file> reg64:<key> | reg32:<key> | files:<folder> ...");
    return 1;
  }
  FILE* output = std::fopen(argv[1], "wb");
  if (!output) {
    std::printf("cannot write %s\n", argv[1]);
    return 1;
  }
  Snapshot snapshot(output);
  int exitCode = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string tree = argv[i];
    const auto colon = tree.find(':');
    const std::string kind = tree.substr(0, colon);
    const std::string where = colon == std::string::npos ? std::string() : tree.substr(colon + 1);
    bool written = false;
    if (kind == "reg64") {
      written = snapshot.Registry(where, KEY_WOW64_64KEY);
    } else if (kind == "reg32") {
      written = snapshot.Registry(where, KEY_WOW64_32KEY);
    } else if (kind == "files") {
      written = snapshot.Files(where);
    }
    if (!written) {
      std::printf("not written: %s\n", tree.c_str());
      exitCode = 1;
    }
  }
  if (std::fclose(output) != 0) exitCode = 1;
  return exitCode;
}
