// query.exe: reports what a user would find on the machine, through the
// Win32 API, for the scenarios to compare with what they expect.
//
//   query.exe <query file>
//
// Each line of the query file is one query, fields separated by "|"; each
// answer is the query followed by "|" and what was found, one line per query.
// File-system redirection is off for the file queries, so C:\windows\system32
// is the 64-bit system folder and C:\windows\syswow64 the 32-bit one. Registry
// queries name their view: the suffix 64 reads with KEY_WOW64_64KEY, 32 with
// KEY_WOW64_32KEY. Keys begin with HKLM\ or HKCU\.
//
//   key64|<key>               present | absent
//   value64|<key>|<name>      REG_DWORD|0x<8 hex digits> | REG_SZ|<text> | REG_BINARY|<hex bytes>
//                             | REG_MULTI_SZ|<a>;<b> | REG_EXPAND_SZ|<text> | absent
//   values64|<key>            the value names, sorted, comma-separated | (no key)
//   subkeys64|<key>           the subkey names, sorted, comma-separated | (no key)
//   path|<path>               file | folder | absent, with +readonly for read-only entries
//   dir|<folder>              the entries, sorted, comma-separated, folders ending in \ | (absent)
//   version|<file>            the file version, a.b.c.d | none
//   lnk|<file>                target=<path>|dir=<folder>|desc=<text>|args=<text> | absent | unreadable
//   ini|<file>|<section>|<key>  the value | (none)
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "value_text.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto bar = line.find('|', start);
    fields.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

std::string Joined(std::vector<std::string> names) {
  // Byte by byte without case, so that a listing's order is plain to predict.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text.push_back(',');
    text += name;
  }
  return text;
}

// The key's root and path, or a null root for a path that names none.
HKEY SplitRoot(const std::string& key, std::string* path) {
  struct Root { const char* prefix; HKEY root; };
  for (const Root& root : {Root{"HKLM\\", HKEY_LOCAL_MACHINE}, Root{"HKCU\\", HKEY_CURRENT_USER}}) {
    const std::string prefix = root.prefix;
    if (key.compare(0, prefix.size(), prefix) == 0) {
      *path = key.substr(prefix.size());
      return root.root;
    }
  }
  return nullptr;
}

// Opens a key for reading in the view that the query's kind names.
HKEY OpenKey(const std::string& kind, const std::string& key) {
  const REGSAM view = kind.size() > 2 && kind.compare(kind.size() - 2, 2, "32") == 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  std::string path;
  HKEY root = SplitRoot(key, &path);
  HKEY opened = nullptr;
  if (!root || RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return nullptr;
  return opened;
}

std::string KeyAnswer(const std::vector<std::string>& q) {
  HKEY key = OpenKey(q[0], q[1]);
  if (!key) return "absent";
  RegCloseKey(key);
  return "present";
}

std::string ValueAnswer(const std::vector<std::string>& q) {
  HKEY key = OpenKey(q[0], q[1]);
  if (!key) return "absent";
  const std::string answer = e2e::ValueText(key, q[2].c_str());
  RegCloseKey(key);
  return answer;
}

std::string NamesAnswer(const std::vector<std::string>& q, bool subkeys) {
  HKEY key = OpenKey(q[0], q[1]);
  if (!key) return "(no key)";
  std::vector<std::string> names;
  char name[16384];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name;
    const LONG status = subkeys ? RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                                : RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return Joined(names);
}

std::string PathAnswer(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "absent";
  std::string answer = attributes & FILE_ATTRIBUTE_DIRECTORY ? "folder" : "file";
  if (attributes & FILE_ATTRIBUTE_READONLY) answer += "+readonly";
  return answer;
}

std::string DirAnswer(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return "(absent)";
  std::vector<std::string> names;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back(name + (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "\\" : ""));
  } while (FindNextFileA(listing, &entry));
  FindClose(listing);
  return Joined(names);
}

std::string VersionAnswer(const std::string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return "none";
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info) {
    return "none";
  }
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

std::string LinkAnswer(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "absent";
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return "unreadable";
  }
  std::string answer = "unreadable";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t widePath[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    if (SUCCEEDED(file->Load(widePath, STGM_READ))) {
      char target[MAX_PATH] = {};
      char folder[MAX_PATH] = {};
      char description[INFOTIPSIZE] = {};
      char arguments[INFOTIPSIZE] = {};
      link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
      link->GetWorkingDirectory(folder, MAX_PATH);
      link->GetDescription(description, INFOTIPSIZE);
      link->GetArguments(arguments, INFOTIPSIZE);
      answer = std::string("target=") + target + "|dir=" + folder + "|desc=" + description + "|args=" + arguments;
    }
    file->Release();
  }
  link->Release();
  return answer;
}

std::string IniAnswer(const std::vector<std::string>& q) {
  constexpr char kMissing[] = "\x01missing";
  char value[1024] = {};
  GetPrivateProfileStringA(q[2].c_str(), q[3].c_str(), kMissing, value, sizeof value, q[1].c_str());
  return std::string(value) == kMissing ? "(none)" : value;
}

// Turns file-system redirection off for the file queries. Only those: with it
// off, a 32-bit process would load the shell's libraries from the 64-bit folder.
class RedirectionOff {
 public:
  RedirectionOff() { Wow64DisableWow64FsRedirection(&previous_); }
  ~RedirectionOff() { Wow64RevertWow64FsRedirection(previous_); }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  PVOID previous_ = nullptr;
};

std::string Answer(const std::vector<std::string>& q) {
  const std::string& kind = q[0];
  const auto needs = [&](std::size_t fields) { return q.size() == fields; };
  if ((kind == "key64" || kind == "key32") && needs(2)) return KeyAnswer(q);
  if ((kind == "value64" || kind == "value32") && needs(3)) return ValueAnswer(q);
  if ((kind == "values64" || kind == "values32") && needs(2)) return NamesAnswer(q, false);
  if ((kind == "subkeys64" || kind == "subkeys32") && needs(2)) return NamesAnswer(q, true);
  if ((kind == "path" || kind == "dir" || kind == "version") && needs(2)) {
    RedirectionOff off;
    if (kind == "path") return PathAnswer(q[1]);
    if (kind == "dir") return DirAnswer(q[1]);
    return VersionAnswer(q[1]);
  }
  if (kind == "lnk" && needs(2)) return LinkAnswer(q[1]);
  if (kind == "ini" && needs(4)) return IniAnswer(q);
  return "(unknown query)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: query.exe <query file>");
    return 1;
  }
  std::ifstream queries(argv[1]);
  if (!queries) {
    std::printf("(cannot read %s)\n", argv[1]);
    return 1;
  }
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  std::string line;
  while (std::getline(queries, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::printf("%s|%s\n", line.c_str(), Answer(Split(line)).c_str());
  }
  std::fflush(stdout);
  if (com) CoUninitialize();
  return 0;
}
