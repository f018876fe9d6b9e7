// Registry behaviour the system relies on.
#include "conformance.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::DeleteKeyTree;
using conformance::kScratchKey;

// A plain TEST without the fixture, because it builds and removes the whole tree itself. One
// create call makes Parent and Child together, and the deletes then go from the leaf upwards. The
// last one succeeds only if nothing else is left below TesselConformance.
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

// A fresh HKCU scratch key for each test, open with full access.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an interrupted run may have left, so that the counts and enumerations below
        // start from an empty key.
        DeleteKeyTree(HKEY_CURRENT_USER, kScratchKey);
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The handle is null when the create in SetUp failed. It is closed before the tree goes,
        // so no test leaves a handle to a deleted key.
        if (key_) RegCloseKey(key_);
        DeleteKeyTree(HKEY_CURRENT_USER, kScratchKey);
    }

    // A REG_SZ value written as the system writes them: the length plus the terminating zero.
    void SetString(const char* name, const char* text) {
        // A failed ASSERT here returns from this helper only; the calling test goes on. The size
        // comes from strlen, so text with a zero inside would be cut there, and tests that need
        // such bytes call RegSetValueExA directly.
        ASSERT_EQ(RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS)
            << name;
    }
    // The name may be a path such as "Parent\\Child"; RegCreateKeyExA then makes the missing
    // levels in between.
    void CreateSubkey(const char* name) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS)
            << name;
        RegCloseKey(sub);
    }
    // Gives the path from HKEY_CURRENT_USER, for calls that start at the root and not at key_.
    std::string Scratch(const char* below) const { return std::string(kScratchKey) + "\\" + below; }

    HKEY key_ = nullptr;
};

// Open and delete are tried one and two levels below the last existing key. A missing parent gives
// the same code as a missing leaf, not ERROR_PATH_NOT_FOUND.
TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    CreateSubkey("Present");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Scratch("Missing").c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Scratch("Missing\\Deeper").c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, Scratch("Missing").c_str(), &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Scratch("Missing").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Scratch("Missing\\Deeper").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key_, "Missing"), ERROR_FILE_NOT_FOUND);
    DWORD type = 0xdeadbeef, size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExA(key_, "Missing", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
}

// The rule is checked both below a predefined root and below an opened key, and for opening as
// well as creating.
TEST_F(RegistryTest, ASubkeyPathCannotBeginWithABackslash) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExA(key_, "\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
}

TEST_F(RegistryTest, DeletingAKeyWithSubkeysIsRefusedWithAccessDenied) {
    CreateSubkey("Parent\\Child");
    SetString("Value", "kept");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Scratch("Parent").c_str()), ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    // The refused delete must have removed nothing, so the child still opens.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Scratch("Parent\\Child").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // a key with values but no subkeys goes
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, Scratch("Parent\\Child").c_str()), ERROR_SUCCESS);
    // Parent has lost its last subkey, so the delete refused above now works, this time relative
    // to the open handle.
    EXPECT_EQ(RegDeleteKeyA(key_, "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Scratch("Parent").c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Many keys open at once, each opened through the one before it, then every other one closed:
// a closed handle is refused, and each handle still open reads its own key.
TEST_F(RegistryTest, HandlesOpenedThroughOthersAndClosedOutOfOrderKeepTheirKeys) {
    // Slot 0 is the fixture's own handle, which TearDown closes, so the loops below start at 1.
    // Slot i then holds key K(i-1): open[1] is K0 and open[40] is K39.
    std::vector<HKEY> open{key_};
    for (int depth = 0; depth < 40; ++depth) {
        HKEY next = nullptr;
        const std::string name = "K" + std::to_string(depth);  // short: the deepest path stays within 255
        ASSERT_EQ(RegCreateKeyExA(open.back(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &next, nullptr),
                  ERROR_SUCCESS);
        // Every key stores its own name, which lets the last loop tell whether a handle still
        // leads to its own key.
        ASSERT_EQ(RegSetValueExA(next, "Depth", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                 static_cast<DWORD>(name.size() + 1)),
                  ERROR_SUCCESS);
        open.push_back(next);
    }
    // Closes slots 1, 3, ... 39, so each handle that stays open was opened through one that is now
    // closed.
    for (std::size_t i = 1; i < open.size(); i += 2) EXPECT_EQ(RegCloseKey(open[i]), ERROR_SUCCESS);
    // Nothing is opened between the two loops: a new handle could take the value of a closed one
    // and make it valid again.
    for (std::size_t i = 1; i < open.size(); ++i) {
        char data[32] = {};
        DWORD size = sizeof data;
        const LONG status = RegQueryValueExA(open[i], "Depth", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        if (i % 2 == 1) {
            EXPECT_EQ(status, ERROR_INVALID_HANDLE) << i;
            EXPECT_EQ(RegCloseKey(open[i]), ERROR_INVALID_HANDLE) << i;
        } else {
            EXPECT_EQ(status, ERROR_SUCCESS) << i;
            // Slot 2, for example, must read "K1" although the handle it was opened through, slot
            // 1, is closed.
            EXPECT_STREQ(data, ("K" + std::to_string(i - 1)).c_str());
            RegCloseKey(open[i]);
        }
    }
}

// The names are chosen to tell the orders apart. A case-sensitive sort would give Alpha, Delta1,
// beta, delta, gamma; without case, "delta" comes before "Delta1" because it is its prefix.
TEST_F(RegistryTest, SubkeysAreEnumeratedSortedByNameWithoutCase) {
    for (const char* name : {"gamma", "Delta1", "beta", "delta", "Alpha"}) CreateSubkey(name);
    const std::vector<std::string> expected = {"Alpha", "beta", "delta", "Delta1", "gamma"};
    std::vector<std::string> names;
    char name[64];
    LONG status;
    // The status outlives the loop, so that the normal end can be told from an enumeration that
    // broke off with another error.
    for (DWORD index = 0; (status = RegEnumKeyA(key_, index, name, sizeof name)) == ERROR_SUCCESS; ++index)
        names.push_back(name);
    EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(names, expected);
}

TEST_F(RegistryTest, ValuesAreEnumeratedInTheOrderOfCreation) {
    SKIP_ON_WINE("values are enumerated sorted by name; Windows lists them in the order they were created");
    // Sorted by name these would come as alpha, Mid, Zeta, so the expected list can match only the
    // order of creation.
    for (const char* name : {"Zeta", "alpha", "Mid"}) SetString(name, "x");
    const std::vector<std::string> expected = {"Zeta", "alpha", "Mid"};
    std::vector<std::string> names;
    char name[64];
    DWORD room = sizeof name;
    LONG status;
    // The call replaces the room with the length of the name, so it is reset before the next turn.
    // Left at 4 after "Zeta", it would be too small for "alpha", which needs 6 with its zero, and
    // the loop would stop with ERROR_MORE_DATA.
    for (DWORD index = 0; (status = RegEnumValueA(key_, index, name, &room, nullptr, nullptr, nullptr, nullptr)) ==
                          ERROR_SUCCESS;
         ++index, room = sizeof name)
        names.push_back(name);
    EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(names, expected);
}

// A row gives the size passed in and the size expected back. They differ where the registry adds a
// terminator that the caller left out of the count.
struct StringSizeCase {
    const char* label;
    DWORD type;
    const char* bytes;  // followed by a zero, as a literal is
    DWORD count;        // the size passed to RegSetValueExA
    DWORD stored;       // the size RegQueryValueExA reports
};

// For "abc" with count 3, the byte after the text is zero, so the stored size becomes 4. A count
// of 0 stays 0 although a zero follows there too, and REG_BINARY keeps its 3. The count of 5 for
// "a\0b\0" includes the zero that the literal itself adds.
constexpr StringSizeCase kStringSizeCases[] = {
    {"REG_SZ with its terminating zero", REG_SZ, "abc", 4, 4},
    {"REG_SZ without its zero: counted when it follows", REG_SZ, "abc", 3, 4},
    {"empty REG_SZ with its zero", REG_SZ, "", 1, 1},
    {"empty REG_SZ of size 0", REG_SZ, "", 0, 0},
    {"REG_SZ with a zero inside", REG_SZ, "ab\0cd", 6, 6},
    {"REG_MULTI_SZ double-null", REG_MULTI_SZ, "a\0b\0", 5, 5},  // row 5
    {"REG_BINARY is never extended", REG_BINARY, "abc", 3, 3},
};

// All rows write the same value name, so each write also replaces the type and size left by the
// row before.
TEST_F(RegistryTest, StringValuesKeepTheSizeTheyWereWrittenWith) {
    int index = 0;
    for (const auto& row : kStringSizeCases) {
        SCOPED_ROW(index++, row);
        ASSERT_EQ(RegSetValueExA(key_, "Value", 0, row.type, reinterpret_cast<const BYTE*>(row.bytes), row.count),
                  ERROR_SUCCESS);
        BYTE data[16];
        // The fill differs from the bytes stored, so a byte written past the value shows up.
        std::memset(data, 0xbd, sizeof data);
        DWORD type = 0xdeadbeef, size = sizeof data;
        ASSERT_EQ(RegQueryValueExA(key_, "Value", nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(size, row.stored);
        // In the row of count 3 this compares 4 bytes, the last being the zero that the literal
        // supplied.
        EXPECT_EQ(std::memcmp(data, row.bytes, row.stored), 0);
        // The largest stored size is 6, so this index stays well inside the 16 bytes.
        EXPECT_EQ(data[row.stored], 0xbd);
    }
}

// One query of the same 6-byte value with a given room. The size expected back is the full size,
// whether or not the data fit.
struct QueryCase {
    const char* label;
    bool with_data;  // false: the data pointer is null, only the size is asked for
    DWORD room;
    LONG status;
    DWORD size;    // what the size holds afterwards
    DWORD filled;  // bytes of the buffer written with the data
};

// "defgh" with its zero: 6 bytes.
constexpr QueryCase kQueryCases[] = {
    {"exact fit", true, 6, ERROR_SUCCESS, 6, 6},
    {"one short", true, 5, ERROR_MORE_DATA, 6, 0},
    {"no room", true, 0, ERROR_MORE_DATA, 6, 0},
    {"more room", true, 16, ERROR_SUCCESS, 6, 6},
    {"size only", false, 0, ERROR_SUCCESS, 6, 0},
};

TEST_F(RegistryTest, QueryValueReportsTheSizeItNeeds) {
    SetString("Alpha", "defgh");
    int index = 0;
    for (const auto& row : kQueryCases) {
        SCOPED_ROW(index++, row);
        BYTE data[16];
        std::memset(data, 0xbd, sizeof data);
        DWORD type = 0xdeadbeef, size = row.room;
        // The size goes in as the room and comes back as the bytes needed. The type is reported
        // too, even when the data do not fit or were not asked for.
        EXPECT_EQ(RegQueryValueExA(key_, "Alpha", nullptr, &type, row.with_data ? data : nullptr, &size), row.status);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, row.size);
        // Rows with nothing filled compare zero bytes, which passes trivially; the loop below does
        // the checking for them.
        EXPECT_EQ(std::memcmp(data, "defgh", row.filled), 0);
        // nothing is written past the data, nor past the room given when it does not fit
        const DWORD untouched = !row.with_data ? 0 : row.status == ERROR_SUCCESS ? row.filled : row.room;
        // An exact fit checks bytes 6 to 15. "One short" starts at byte 5, because the contents of
        // the room given are left open on failure. "Size only" checks all 16.
        for (DWORD i = untouched; i < sizeof data; ++i) ASSERT_EQ(data[i], 0xbd) << "byte " << i;
    }
}

// A value read as text need not be text: the data come back as stored, and data that fill the
// buffer come back without a terminator (Windows does so for a string stored without one too;
// Wine adds one to a string's size, so the test stores bytes).
TEST_F(RegistryTest, DataThatFillTheBufferComeBackUnterminated) {
    const char stored[] = "oem45678901234567890123456789.in";  // 32 characters, no zero
    ASSERT_EQ(RegSetValueExA(key_, "InfPath", 0, REG_BINARY, reinterpret_cast<const BYTE*>(stored), 32), ERROR_SUCCESS);
    // One byte more than the value, as a guard: the call is told of 32, so byte 32 must keep its
    // fill.
    char data[33];
    std::memset(data, 0xbd, sizeof data);
    DWORD size = 32;
    ASSERT_EQ(RegQueryValueExA(key_, "InfPath", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 32u);
    // Compared with memcmp because the data hold no terminator at which a string comparison could
    // stop.
    EXPECT_EQ(std::memcmp(data, stored, 32), 0);
    EXPECT_EQ(static_cast<unsigned char>(data[32]), 0xbd);
}

// The room for the name counts its terminating zero, while the count returned on success does not:
// room 6 gives 5 for "Alpha". In the failing rows the count keeps the room that was passed in.
struct EnumValueCase {
    const char* label;
    DWORD name_room;
    bool with_data;
    DWORD data_room;
    LONG status;
    DWORD name_count;  // what the name count holds afterwards
    const char* name;  // the name buffer's text afterwards; null: untouched
    bool data_written;
};

// The only value is "Alpha" = "defgh" (REG_SZ, 6 bytes).
constexpr EnumValueCase kEnumValueCases[] = {
    {"both fit exactly", 6, true, 6, ERROR_SUCCESS, 5, "Alpha", true},
    {"name one short: cut, count kept", 5, true, 16, ERROR_MORE_DATA, 5, "Alph", true},
    {"name far short", 3, true, 16, ERROR_MORE_DATA, 3, "Al", true},
    {"no room for the name", 0, true, 16, ERROR_MORE_DATA, 0, nullptr, true},
    {"data one short: name left alone", 16, true, 5, ERROR_MORE_DATA, 16, nullptr, false},
    {"name only, exact fit", 6, false, 0, ERROR_SUCCESS, 5, "Alpha", false},  // row 5
    {"name only, one short", 5, false, 0, ERROR_MORE_DATA, 5, "Alph", false},
};

// The rows show that name and data fail differently. A short name buffer gets a cut, terminated
// name, room 5 giving "Alph", and the data are still delivered; a short data buffer leaves both
// buffers untouched.
TEST_F(RegistryTest, EnumValueWithSmallBuffers) {
    SetString("Alpha", "defgh");
    int index = 0;
    for (const auto& row : kEnumValueCases) {
        SCOPED_ROW(index++, row);
        char name[16];
        BYTE data[16];
        std::memset(name, 0xbd, sizeof name);
        std::memset(data, 0xbd, sizeof data);
        // Name count and size are both changed by the call, so they are set afresh for each row.
        DWORD name_count = row.name_room, type = 0xdeadbeef, size = row.data_room;
        // Rows without data pass null for type, data and size together, which limits the call to
        // the name.
        EXPECT_EQ(RegEnumValueA(key_, 0, name, &name_count, nullptr, row.with_data ? &type : nullptr,
                                row.with_data ? data : nullptr, row.with_data ? &size : nullptr),
                  row.status);
        EXPECT_EQ(name_count, row.name_count);
        // The comparison takes in the terminator, so a cut name must also end in a zero. Where no
        // name is expected, the first byte must still be the fill.
        if (row.name)
            EXPECT_EQ(std::string(name, std::strlen(row.name) + 1), std::string(row.name, std::strlen(row.name) + 1));
        else
            EXPECT_EQ(static_cast<BYTE>(name[0]), 0xbd);
        // Checks that nothing follows the terminator; with no name expected, the whole buffer must
        // be unchanged.
        for (std::size_t i = row.name ? std::strlen(row.name) + 1 : 0; i < sizeof name; ++i)
            ASSERT_EQ(static_cast<BYTE>(name[i]), 0xbd) << "name byte " << i;
        // Name-only rows passed no pointers for type and size, so those variables still hold their
        // starting values.
        if (!row.with_data) continue;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // The full size is reported even in the row where only 5 bytes of room were given.
        EXPECT_EQ(size, 6u);
        if (row.data_written)
            EXPECT_EQ(std::memcmp(data, "defgh", 6), 0);
        else
            EXPECT_EQ(data[0], 0xbd);
        EXPECT_EQ(data[6], 0xbd);
    }
}

// With a null data pointer the size is output only: it goes in as 0x1234 and comes back as 6, and
// the call succeeds. This lets a caller learn the size before it allocates a buffer.
TEST_F(RegistryTest, EnumValueGivesTheDataSizeWithoutAData) {
    SetString("Alpha", "defgh");
    char name[16];
    DWORD name_count = sizeof name, type = 0xdeadbeef, size = 0x1234;
    EXPECT_EQ(RegEnumValueA(key_, 0, name, &name_count, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The first call left 5 here, the length of "Alpha", so the full room is restored.
    name_count = sizeof name;
    EXPECT_EQ(RegEnumValueA(key_, 1, name, &name_count, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

// The room counts the terminating zero, so "Sub" needs 4.
struct EnumKeyCase {
    const char* label;
    DWORD room;
    LONG status;
};

// The only subkey is "Sub".
constexpr EnumKeyCase kEnumKeyCases[] = {
    {"exact fit", 4, ERROR_SUCCESS},
    {"one short", 3, ERROR_MORE_DATA},
    {"no room", 0, ERROR_MORE_DATA},
};

// Puts RegEnumKeyA and RegEnumKeyExA through the same rows. Both must give the same status and
// bytes; unlike the value enumeration above, a short buffer gets no cut name at all.
TEST_F(RegistryTest, EnumKeyWithSmallBuffers) {
    CreateSubkey("Sub");
    int index = 0;
    for (const auto& row : kEnumKeyCases) {
        SCOPED_ROW(index++, row);
        char name[8];
        std::memset(name, 0xbd, sizeof name);
        EXPECT_EQ(RegEnumKeyA(key_, 0, name, row.room), row.status);
        // Three letters and the zero on success, otherwise nothing. Building the expected string
        // with this length includes the zero of the literal.
        const std::size_t written = row.status == ERROR_SUCCESS ? 4 : 0;
        EXPECT_EQ(std::string(name, written), std::string("Sub", written));
        for (std::size_t i = written; i < sizeof name; ++i) ASSERT_EQ(static_cast<BYTE>(name[i]), 0xbd) << i;

        // Filled again because the first call may have written the name, which would hide a second
        // call that wrote nothing.
        std::memset(name, 0xbd, sizeof name);
        DWORD count = row.room;
        EXPECT_EQ(RegEnumKeyExA(key_, 0, name, &count, nullptr, nullptr, nullptr, nullptr), row.status);
        // On success the count is the length without the zero, 3; on failure it keeps the room
        // passed in.
        EXPECT_EQ(count, row.status == ERROR_SUCCESS ? 3 : row.room);
        EXPECT_EQ(std::string(name, written), std::string("Sub", written));
        for (std::size_t i = written; i < sizeof name; ++i) ASSERT_EQ(static_cast<BYTE>(name[i]), 0xbd) << i;
    }
    char name[8];
    EXPECT_EQ(RegEnumKeyA(key_, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
}

// Asks twice, first on the empty key, where every number must be a real 0 in place of the marker,
// then after two subkeys and three values were added.
TEST_F(RegistryTest, QueryInfoKeyCountsSubkeysAndValues) {
    DWORD subkeys = 0xdeadbeef, max_subkey = 0xdeadbeef, values = 0xdeadbeef, max_name = 0xdeadbeef,
          max_data = 0xdeadbeef;
    ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values, &max_name,
                               &max_data, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(max_subkey, 0u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(max_name, 0u);
    EXPECT_EQ(max_data, 0u);

    CreateSubkey("Sub");
    CreateSubkey("Longer");
    SetString("Zeta", "abc");
    SetString("Alpha", "defgh");
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExA(key_, "N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values, &max_name,
                               &max_data, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    EXPECT_EQ(max_subkey, 6u);  // characters, without the zero
    EXPECT_EQ(values, 3u);
    // "Alpha" is the longest value name, ahead of "Zeta" and "N"; like the subkey length, it
    // leaves out the zero.
    EXPECT_EQ(max_name, 5u);
    // Six characters of two bytes give 12, against 8 for "abc" and 4 for the number.
    // RegQueryValueExA reports 6 for the same value, so this maximum is not the size that the ANSI
    // query returns.
    EXPECT_EQ(max_data, 12u);  // "defgh" and its zero as stored, in UTF-16
}

// The access a handle is opened with, and the status expected from each of four calls made through
// it.
struct AccessCase {
    const char* label;
    REGSAM access;
    LONG set_value;
    LONG delete_value;
    LONG query_value;
    LONG enum_key;
};

constexpr AccessCase kAccessCases[] = {
    {"KEY_READ", KEY_READ, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
    {"KEY_SET_VALUE", KEY_SET_VALUE, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {"KEY_ALL_ACCESS", KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
};

// The fixture's full-access handle prepares and clears the values, while a second handle to the
// same key, opened with the row's access, is the one under test.
TEST_F(RegistryTest, AKeyAllowsWhatItWasOpenedFor) {
    CreateSubkey("Sub");
    SetString("Kept", "x");
    int index = 0;
    for (const auto& row : kAccessCases) {
        SCOPED_ROW(index++, row);
        // Written again for each row, since a row that may delete has removed it.
        SetString("Old", "x");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, row.access, &key), ERROR_SUCCESS);
        const char text[] = "new";
        EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
                  row.set_value);
        EXPECT_EQ(RegDeleteValueA(key, "Old"), row.delete_value);
        BYTE data[8];
        DWORD size = sizeof data;
        // Reads "Kept", which no row changes, so a refusal here can come only from the access of
        // the handle.
        EXPECT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, data, &size), row.query_value);
        char name[8];
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof name), row.enum_key);
        RegCloseKey(key);
        // Removes what a permitted write created. After a refused write there is nothing to
        // delete, and the failure is ignored.
        RegDeleteValueA(key_, "New");
    }
}

// KEY_READ does not include KEY_CREATE_SUB_KEY, so the create is refused although full access is
// asked for the new key, and the output handle stays null.
TEST_F(RegistryTest, CreatingASubkeyNeedsTheRightToCreateOne) {
    SKIP_ON_WINE("a key opened with KEY_READ lets RegCreateKeyExA create a subkey below it");
    HKEY key = nullptr, sub = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kScratchKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(sub, nullptr);
    RegCloseKey(key);
}

// HKLM scratch keys in both views of a 32-bit process, and below the shared SYSTEM.
class RegistryViewsTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        // The 64-bit view is named for all three, so that each path means what it says. Without
        // it, the first path would be redirected below Wow6432Node, and the 64-bit key would be
        // left behind.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", KEY_WOW64_64KEY);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\TesselConformance", KEY_WOW64_64KEY);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, "SYSTEM\\TesselConformance", KEY_WOW64_64KEY);
    }
};

// One key is created through one path and view, then opened through another. A view of 0 adds no
// flag and leaves the process its default view, the 32-bit one.
struct ViewCase {
    const char* label;
    const char* created;  // HKLM path created with `create_view`
    REGSAM create_view;
    const char* opened;  // HKLM path opened with `open_view`
    REGSAM open_view;
    LONG status;
};

// Keys are not removed between rows, so the last letter of the path separates the cases. Rows that
// share a letter create the same key and look for it in two places: A must be found below
// Wow6432Node and must be missing from the 64-bit SOFTWARE.
constexpr ViewCase kViewCases[] = {
    {"32-bit write lands below Wow6432Node", "SOFTWARE\\TesselConformance\\A", 0,
     "SOFTWARE\\Wow6432Node\\TesselConformance\\A", KEY_WOW64_64KEY, ERROR_SUCCESS},
    {"32-bit write is not in the 64-bit SOFTWARE", "SOFTWARE\\TesselConformance\\A", 0,
     "SOFTWARE\\TesselConformance\\A", KEY_WOW64_64KEY, ERROR_FILE_NOT_FOUND},
    {"KEY_WOW64_64KEY reaches the 64-bit key", "SOFTWARE\\TesselConformance\\B", KEY_WOW64_64KEY,
     "SOFTWARE\\TesselConformance\\B", KEY_WOW64_64KEY, ERROR_SUCCESS},
    {"a 64-bit key is hidden from the 32-bit view", "SOFTWARE\\TesselConformance\\B", KEY_WOW64_64KEY,
     "SOFTWARE\\TesselConformance\\B", 0, ERROR_FILE_NOT_FOUND},
    {"KEY_WOW64_32KEY is the 32-bit view", "SOFTWARE\\TesselConformance\\C", KEY_WOW64_32KEY,
     "SOFTWARE\\Wow6432Node\\TesselConformance\\C", KEY_WOW64_64KEY, ERROR_SUCCESS},
    // row 5
    {"a path naming Wow6432Node is not redirected twice", "SOFTWARE\\Wow6432Node\\TesselConformance\\D", 0,
     "SOFTWARE\\TesselConformance\\D", 0, ERROR_SUCCESS},
    {"no doubled Wow6432Node appears", "SOFTWARE\\Wow6432Node\\TesselConformance\\D", 0,
     "SOFTWARE\\Wow6432Node\\Wow6432Node\\TesselConformance\\D", KEY_WOW64_64KEY, ERROR_FILE_NOT_FOUND},
    {"the names are matched without case", "software\\wow6432node\\TesselConformance\\E", 0,
     "SOFTWARE\\TesselConformance\\E", 0, ERROR_SUCCESS},
    {"SYSTEM is shared: 32-bit write, 64-bit open", "SYSTEM\\TesselConformance\\F", 0,
     "SYSTEM\\TesselConformance\\F", KEY_WOW64_64KEY, ERROR_SUCCESS},
    {"SYSTEM is shared: 64-bit write, 32-bit open", "SYSTEM\\TesselConformance\\G", KEY_WOW64_64KEY,
     "SYSTEM\\TesselConformance\\G", 0, ERROR_SUCCESS},
};

TEST_F(RegistryViewsTest, A32BitProcessSeesSoftwareThroughWow6432Node) {
    int index = 0;
    for (const auto& row : kViewCases) {
        SCOPED_ROW(index++, row);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, row.created, 0, nullptr, 0, KEY_ALL_ACCESS | row.create_view,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        // Closing does not clear the variable. The reset keeps a failed open from leaving the old
        // handle here to be closed a second time.
        key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, row.opened, 0, KEY_READ | row.open_view, &key), row.status);
        if (key) RegCloseKey(key);
    }
}

// Both opens use the default view, so the plain path and the one that spells out Wow6432Node must
// lead to one key.
TEST_F(RegistryViewsTest, AValueWrittenThroughOneNameIsReadThroughTheOther) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char text[] = "32-bit";
    ASSERT_EQ(RegSetValueExA(key, "View", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\TesselConformance", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // Zero-filled, so the comparison below reads a terminated string even if the query fails.
    char data[16] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(key, "View", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, "32-bit");
    RegCloseKey(key);
}

TEST_F(RegistryViewsTest, DeletingInOneViewLeavesTheOther) {
    HKEY key = nullptr;
    // The same path is created once in each view, which makes two separate keys.
    for (REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_64KEY}}) {
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", 0, nullptr, 0,
                                  KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // RegDeleteKeyA takes no view flag, so from a 32-bit process it removes the key below
    // Wow6432Node.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The 64-bit key of the same name must have survived that delete.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // RegDeleteKeyExA accepts a view, which is what lets a 32-bit process delete the 64-bit key.
    EXPECT_EQ(RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TesselConformance", 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
