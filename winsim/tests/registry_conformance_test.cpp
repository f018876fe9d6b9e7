// Registry behaviour the system relies on.
#ifdef _WIN32
#include <windows.h>
#else
#include <winsim/win32.h>
#endif

#include <gtest/gtest.h>

namespace {

TEST(Registry, DeletingAKeyWithSubkeysIsRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Parent\\Child", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Parent\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance\\Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TesselConformance"), ERROR_SUCCESS);
}

}  // namespace
