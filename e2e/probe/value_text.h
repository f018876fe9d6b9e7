// How query.exe and snapshot.exe write a registry value: its type and its
// data as one line of text.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

// The bytes as lower-case hex pairs separated by spaces.
inline std::string HexBytes(const BYTE* data, DWORD size) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (DWORD i = 0; i < size; ++i) {
    if (i) text.push_back(' ');
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 0xF]);
  }
  return text;
}

// "<type>|<data>": REG_DWORD|0x<8 hex digits>, REG_SZ|<text>, REG_EXPAND_SZ|<text>,
// REG_BINARY|<hex bytes>, REG_MULTI_SZ|<a>;<b>, type <n>|<hex bytes>; or absent
// (no such value) or unreadable.
inline std::string ValueText(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "absent";
  std::vector<BYTE> data(size + 2, 0);  // room for the terminators that a string may lack
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return "unreadable";
  const char* text = reinterpret_cast<const char*>(data.data());
  switch (type) {
    case REG_DWORD: {
      DWORD number = 0;
      if (size != sizeof number) return "REG_DWORD|size " + std::to_string(size);
      CopyMemory(&number, data.data(), sizeof number);
      char hex[11];
      std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(number));
      return std::string("REG_DWORD|") + hex;
    }
    case REG_SZ: return "REG_SZ|" + std::string(text);
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ|" + std::string(text);
    case REG_BINARY: return "REG_BINARY|" + HexBytes(data.data(), size);
    case REG_MULTI_SZ: {
      std::string joined;
      for (DWORD at = 0; at < size && text[at];) {
        const std::string item(text + at);
        if (!joined.empty()) joined.push_back(';');
        joined += item;
        at += static_cast<DWORD>(item.size()) + 1;
      }
      return "REG_MULTI_SZ|" + joined;
    }
    default: return "type " + std::to_string(type) + "|" + HexBytes(data.data(), size);
  }
}

}  // namespace e2e
