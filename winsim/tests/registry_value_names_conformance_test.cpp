// Value names as RegEnumValueA gives them when they do not fit the buffer.
#ifdef _WIN32
#include <windows.h>
#else
#include <winsim/win32.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Stores a value under a name of 300 characters, reads it back by index into too small a buffer,
// and checks how much of the name arrives, then deletes the keys.
TEST(RegistryValueNames, ANameTooLongForTheBufferComesBackCutAndTerminated) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Names", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string name = "CD" + std::string(298, 'L');
    const DWORD data = 1;
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4), ERROR_SUCCESS);

    // Ten bytes more than the count passed in, so a write past the count lands in the array and
    // shows.
    char buffer[270];
    std::memset(buffer, 0xBD, sizeof buffer);
    DWORD count = 260;
    EXPECT_EQ(RegEnumValueA(key, 0, buffer, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(count, 260u);
    EXPECT_EQ(std::string(buffer), name.substr(0, 259));
    EXPECT_EQ(static_cast<unsigned char>(buffer[260]), 0xBDu);  // nothing past the count

    RegCloseKey(key);
    // The inner key goes first, since RegDeleteKeyA refuses a key that has subkeys.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Names"), ERROR_SUCCESS);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance");
}

}  // namespace
