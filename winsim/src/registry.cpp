// winsim: the registry, with the WOW64 view of a 32-bit process.
#include "state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <span>

namespace winsim {

// Knows four roots; any other handle gives an empty name.
std::string RootName(HKEY root) {
    switch (reinterpret_cast<ULONG_PTR>(root)) {
        case 0x80000000u: return "HKCR";
        case 0x80000001u: return "HKCU";
        case 0x80000002u: return "HKLM";
        case 0x80000003u: return "HKU";
    }
    return "";
}

// Returns the slot itself and not a copy, which is why an unknown root needs the static empty
// pointer: the reference must have something lasting to refer to.
const std::shared_ptr<RegKey>& RootKey(HKEY root) {
    static const std::shared_ptr<RegKey> none;
    auto& s = Current();
    auto it = s.roots.find(reinterpret_cast<ULONG_PTR>(root));
    return it == s.roots.end() ? none : it->second;
}

namespace {

// The rights that a key with Access::ReadOnly refuses; one of them in a request is enough.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// The range covers exactly the four values that RootName knows.
bool IsRoot(HKEY key) {
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    return value >= 0x80000000u && value <= 0x80000003u;
}

// The slot of the key that a link leads to, through every link on the way: the key's own
// when it is no link.
const std::shared_ptr<RegKey>& Follow(const std::shared_ptr<RegKey>& key) {
    // A pointer to the slot walks along the links without touching a reference count. The result
    // lies inside the last link, if there was one, and lives no longer than it. An empty slot is
    // returned as it is.
    const std::shared_ptr<RegKey>* slot = &key;
    while (*slot && (*slot)->link) slot = &(*slot)->link;
    return *slot;
}

// The key and the physical path that a handle stands for: the slot that holds the key and the
// path are the handle's own (or the root key's), valid until a handle is opened or closed.
struct Base {
    const std::shared_ptr<RegKey>* key;
    std::string_view path;
    // Set for root keys alone. The WOW64 view depends on it, and so does the check of the handle's
    // rights when a key is created.
    bool root = false;
    // The rights the handle was opened with; a root key has them all.
    REGSAM access = KEY_ALL_ACCESS;
};

// Gives no base for a handle that is unknown or closed, or a root that this machine lacks. Callers
// turn that into ERROR_INVALID_HANDLE.
std::optional<Base> BaseOf(HKEY handle) {
    auto& s = Current();
    if (IsRoot(handle)) {
        const auto& root = RootKey(handle);
        if (!root) return std::nullopt;
        return Base{&root, root->name, true, KEY_ALL_ACCESS};
    }
    const auto it = s.keys.find(handle);
    if (it == s.keys.end()) return std::nullopt;
    return Base{&it->second.key, it->second.path, false, it->second.access};
}

// The parts of a key path as SplitPath cuts it, as views into the path: the walks below are
// the registry's most frequent work, so a path of usual depth takes no storage of its own.
class Parts {
public:
    explicit Parts(std::string_view path) {
        // Reserved while the arena is still empty, so the vector takes the whole room at once.
        // Growing step by step would waste it, since the arena does not reuse freed memory. A 17th
        // part moves the vector to the heap.
        parts_.reserve(kUsualDepth);
        for (PathNames names(path); !names.done();) parts_.push_back(names.next());
    }
    // The vector's storage lies in this object's own room, so a copy or a move must not share it.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // A 32-bit process sees HKLM\SOFTWARE through SOFTWARE\Wow6432Node unless it asks for the 64-bit view.
    Parts& View(const Base& base, REGSAM sam) {
        // Only a path that starts at HKLM itself is redirected. A handle opened on SOFTWARE
        // earlier already stands for the redirected key, and redirecting below it would be wrong.
        if (!base.root || base.path != "HKLM" || (sam & KEY_WOW64_64KEY)) return *this;
        if (parts_.empty() || !EqualNoCase(parts_[0], "SOFTWARE")) return *this;
        // A path that names Wow6432Node itself is already where it should be; a second one would
        // lead nowhere.
        if (parts_.size() >= 2 && EqualNoCase(parts_[1], "Wow6432Node")) return *this;
        // "Software\App" becomes Software\Wow6432Node\App. The view of the literal stays valid, as
        // the literal outlives everything.
        parts_.insert(parts_.begin() + 1, "Wow6432Node");
        return *this;
    }
    // Valid while this object lives and View is not called again.
    std::span<const std::string_view> all() const { return parts_; }

private:
    static constexpr std::size_t kUsualDepth = 16;
    alignas(std::string_view) std::byte room_[kUsualDepth * sizeof(std::string_view)];
    std::pmr::monotonic_buffer_resource arena_{room_, sizeof room_};
    std::pmr::vector<std::string_view> parts_{&arena_};
};

// Either key is set and missing equals the number of parts, or key is empty, parent is set and
// missing is the index where the walk stopped.
struct Walk {
    std::shared_ptr<RegKey> key;     // the key reached, when every part exists
    std::shared_ptr<RegKey> parent;  // the last key that exists on the way
    std::size_t missing = 0;         // index of the first part that does not exist
    std::string path;                // physical path as far as it exists, when asked for
};

// Walked through the slots that hold the keys, so that only the keys reached are shared.
Walk WalkParts(const Base& base, std::span<const std::string_view> parts, bool with_path = true) {
    Walk walk;
    if (with_path) {
        // stored names differ from the parts in case alone
        std::size_t size = base.path.size();
        // Each part adds a backslash and its name, so one reservation is enough for all the
        // appends below.
        for (const auto part : parts) size += 1 + part.size();
        walk.path.reserve(size);
        walk.path = base.path;
    }
    // The base may itself be a link, so the walk starts at what it leads to. Without parts, that
    // key is the result.
    const std::shared_ptr<RegKey>* key = &Follow(*base.key);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto it = (*key)->subkeys.find(UpperKey(parts[i]));
        if (it == (*key)->subkeys.end()) {
            // The path now ends at this parent, which is what RegCreateKeyExA needs to go on from.
            // For "A\B\C" with only A there, missing is 1.
            walk.parent = *key;
            walk.missing = i;
            return walk;
        }
        // The name is the one stored in the slot, in its own spelling. For a link it is the link's
        // name and not the target's, so the path tells how the key was reached.
        if (with_path) walk.path.append("\\").append(it->second->name);
        key = &Follow(it->second);
    }
    walk.key = *key;
    walk.missing = parts.size();
    return walk;
}

// Judges the access set on the key itself by set_key_access. The rights of a handle are another
// matter, checked in Target.
bool Allows(const RegKey& key, REGSAM sam) {
    if (key.access == Access::None) return false;
    if (key.access == Access::ReadOnly && (sam & kWriteRights)) return false;
    return true;
}

// Takes over the key and the path, so the handle keeps the key alive even after it has left the
// tree. Rights are not checked here: the caller must have done so.
HKEY NewKeyHandle(std::shared_ptr<RegKey> key, std::string path, REGSAM sam) {
    auto& s = Current();
    HKEY handle = reinterpret_cast<HKEY>(s.next_key += 4);
    // a new handle is greater than every other, so the list stays in order
    s.keys.add(handle, KeyHandle{std::move(key), std::move(path), sam});
    return handle;
}

// Writes a value's data for the journal: a number as REG_DWORD 0x1F, a string as REG_SZ "abc",
// anything else as its type number and bytes, such as "type 3, 0A FF".
void AppendDescription(std::string& out, DWORD type, const BYTE* data, DWORD size) {
    // The longest text put here, a REG_DWORD with eight digits, takes 21 bytes with its zero.
    char buffer[32];
    switch (type) {
        case REG_DWORD:
            // A REG_DWORD of another size can't be read as a number and falls to the byte list
            // below.
            if (size == 4) {
                DWORD v;
                std::memcpy(&v, data, 4);
                std::snprintf(buffer, sizeof buffer, "REG_DWORD 0x%X", v);
                out.append(buffer);
                return;
            }
            break;
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::string_view text(reinterpret_cast<const char*>(data), size);
            // One terminating zero is dropped, since it would otherwise end up inside the quotes;
            // further zeros stay.
            if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
            out.append(type == REG_SZ ? "REG_SZ \"" : "REG_EXPAND_SZ \"").append(text).append("\"");
            return;
        }
        default:
            break;
    }
    std::snprintf(buffer, sizeof buffer, "type %u,", type);
    out.append(buffer);
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buffer, sizeof buffer, " %02X", data[i]);
        out.append(buffer);
    }
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Windows keeps strings in UTF-16, and the size limits of RegQueryInfoKeyA are those of the stored data.
DWORD StoredSize(const RegValue& value) {
    // "abc" with its zero is 4 bytes here and counts as 8; data of other types counts as it is.
    const auto size = static_cast<DWORD>(value.data.size());
    return IsString(value.type) ? 2 * size : size;
}

// The empty name finds the key's default value. The pointer is void as soon as a value is added or
// erased.
RegValue* FindValue(RegKey& key, std::string_view name) {
    for (auto& value : key.values)
        if (EqualNoCase(value.name, name)) return &value;
    return nullptr;
}

// The key behind a handle for an operation that needs `right`.
LONG Target(HKEY handle, REGSAM right, RegKey*& key, std::string_view& path) {
    // Fills key and path with things it does not own: the path is a view into the handle's entry,
    // the key is kept alive by that entry. Both must be used before the handle is closed.
    auto base = BaseOf(handle);
    if (!base) return ERROR_INVALID_HANDLE;
    key = Follow(*base->key).get();
    path = base->path;
    // A handle outlives the deletion of its key, so each operation has to ask.
    if (key->deleted) return ERROR_KEY_DELETED;
    // The handle's rights decide, as they were granted when it was opened; a right of 0 skips the
    // check.
    if (right && !(base->access & right)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// A subkey path names a key below its parent: it cannot begin with a backslash.
bool BadSubkey(LPCSTR subkey) { return subkey && subkey[0] == '\\'; }

// Shared by both open calls. The checks go from the arguments to the handle, the path and the key,
// and *result is written only on success. The WOW64 flags choose the view and are not kept among
// the handle's rights.
LONG Open(HKEY parent, LPCSTR subkey, REGSAM sam, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    auto base = BaseOf(parent);
    if (!base) return ERROR_INVALID_HANDLE;
    if (BadSubkey(subkey)) return ERROR_BAD_PATHNAME;
    if (Follow(*base->key)->deleted) return ERROR_KEY_DELETED;
    // The temporary Parts lives to the end of this statement, long enough for the walk that reads
    // its views. A null or empty subkey reaches the handle's own key, which then gets a second
    // handle.
    Walk walk = WalkParts(*base, Parts(subkey ? subkey : "").View(*base, sam).all());
    if (!walk.key) return ERROR_FILE_NOT_FOUND;
    if (!Allows(*walk.key, sam)) return ERROR_ACCESS_DENIED;
    *result = NewKeyHandle(std::move(walk.key), std::move(walk.path), sam & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    return ERROR_SUCCESS;
}

// Control API: physical paths from a root.
Walk ControlWalk(HKEY root, std::string_view path) {
    // Goes without View, so paths are physical: a 32-bit program's key must be named with its
    // Wow6432Node. The root must exist, as its slot is read without a check.
    const auto& root_key = RootKey(root);
    Base base{&root_key, root_key->name, true, KEY_ALL_ACCESS};
    return WalkParts(base, Parts(path).all(), false);
}

// Returns the key at a physical path and makes whatever is missing on the way. Neither access
// settings nor the journal are involved, so preparing a machine leaves no trace among the
// program's own actions.
std::shared_ptr<RegKey> ControlCreate(HKEY root, std::string_view path) {
    auto key = Follow(RootKey(root));
    for (PathNames names(path); !names.done();) {
        const std::string_view part = names.next();
        auto found = key->subkeys.find(UpperKey(part));
        // The slot is put in empty and filled below; a slot that already holds a key is left as it
        // is.
        if (found == key->subkeys.end()) found = key->subkeys.emplace(UpperKey(part), nullptr).first;
        auto& slot = found->second;
        if (!slot) {
            slot = std::make_shared<RegKey>();
            slot->name = part;
        }
        // Goes on in the link's target, so the parts after a link are made there and not in the
        // link.
        key = Follow(slot);
    }
    return key;
}

}  // namespace

}  // namespace winsim

using namespace winsim;

// ---- Win32 ----------------------------------------------------------------------------------

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // Registry functions hand the error back as their result instead of setting the last error.
    if (auto error = Enter("RegOpenKeyA", Subject(lpSubKey))) return *error;
    LONG status = Open(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
    // This call has no parameter for rights, so it asks for all and is content with reading when
    // the key refuses to be written. A key with no access at all fails the second time too.
    if (status == ERROR_ACCESS_DENIED) status = Open(hKey, lpSubKey, KEY_READ, phkResult);
    return status;
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (auto error = Enter("RegOpenKeyExA", Subject(lpSubKey))) return *error;
    return Open(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (auto error = Enter("RegCreateKeyExA", Subject(lpSubKey))) return *error;
    // Checked before the walk, since a key made for a caller who can't receive its handle would
    // stay behind.
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    auto base = BaseOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    if (BadSubkey(lpSubKey)) return ERROR_BAD_PATHNAME;
    if (Follow(*base->key)->deleted) return ERROR_KEY_DELETED;
    // Kept as a named variable because the parts below are views into its storage and are used to
    // the end of the function.
    Parts names(lpSubKey ? lpSubKey : "");
    const auto parts = names.View(*base, samDesired).all();
    Walk walk = WalkParts(*base, parts);
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (!walk.key) {
        // The last key that exists must allow subkeys; nothing has been made yet if it does not.
        if (!Allows(*walk.parent, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        // The handle's own rights matter only when the first missing key goes directly below it.
        // Further down, the parent was reached by the walk and its own access setting decides.
        if (!base->root && walk.missing == 0 && !(base->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        auto key = walk.parent;
        std::string path = walk.path;
        // Makes each missing part in turn: for "A\B\C" with only A there, the loop runs from 1 and
        // makes B and C, with a journal line for each.
        for (std::size_t i = walk.missing; i < parts.size(); ++i) {
            auto node = std::make_shared<RegKey>();
            node->name = parts[i];
            // Stored under the upper-cased name, which the walks look for; the node keeps the
            // spelling of the caller.
            key->subkeys[Upper(parts[i])] = node;
            key = node;
            path.append("\\").append(parts[i]);
            Current().Record("create key", path);
        }
        walk.key = key;
        walk.path = path;
        disposition = REG_CREATED_NEW_KEY;
    } else if (!Allows(*walk.key, samDesired)) {
        return ERROR_ACCESS_DENIED;
    }
    *phkResult =
        NewKeyHandle(std::move(walk.key), std::move(walk.path), samDesired & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY));
    if (lpdwDisposition) *lpdwDisposition = disposition;
    return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY hKey) {
    if (auto error = Enter("RegCloseKey", "")) return *error;
    // Root keys have no entry in the table, so closing one succeeds and changes nothing.
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    auto& s = Current();
    const auto it = s.keys.find(hKey);
    if (it == s.keys.end()) return ERROR_INVALID_HANDLE;
    // Drops the handle's share of the key, and with it the path that any Base or Target result
    // still refers to.
    s.keys.erase(it);
    return ERROR_SUCCESS;
}

namespace {
LONG DeleteKey(HKEY hKey, LPCSTR lpSubKey, REGSAM view) {
    // An empty name would mean the handle's own key, which can't be deleted this way.
    if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
    auto base = BaseOf(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    if (BadSubkey(lpSubKey)) return ERROR_BAD_PATHNAME;
    Parts names(lpSubKey);
    const auto parts = names.View(*base, view).all();
    Walk walk = WalkParts(*base, parts);
    if (!walk.key) return ERROR_FILE_NOT_FOUND;
    // Only a key without subkeys can go; a tree has to be deleted from the bottom up.
    if (!walk.key->subkeys.empty() || !Allows(*walk.key, DELETE)) return ERROR_ACCESS_DENIED;
    // the link itself is what the last part names
    Walk parent_walk = WalkParts(*base, parts.first(parts.size() - 1));
    // This key surely exists, since the full walk has just passed through it.
    auto& siblings = parent_walk.key->subkeys;
    auto it = siblings.find(Upper(parts.back()));
    // Open handles keep the key alive after the erase; the mark makes later calls through them end
    // in ERROR_KEY_DELETED. It must be set first, as the erase voids the iterator.
    it->second->deleted = true;
    walk.key->deleted = true;
    siblings.erase(it);
    Current().Record("delete key", walk.path);
    return ERROR_SUCCESS;
}
}  // namespace

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (auto error = Enter("RegDeleteKeyA", Subject(lpSubKey))) return *error;
    // No view flag is passed, so HKLM\SOFTWARE leads to the 32-bit view.
    return DeleteKey(hKey, lpSubKey, 0);
}

LONG WINAPI RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD) {
    if (auto error = Enter("RegDeleteKeyExA", Subject(lpSubKey))) return *error;
    // Only the flags that choose the view count; other rights in samDesired are dropped.
    return DeleteKey(hKey, lpSubKey, samDesired & (KEY_WOW64_64KEY | KEY_WOW64_32KEY));
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    if (auto error = Enter("RegDeleteValueA", Subject(lpValueName))) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_SET_VALUE, key, path)) return status;
    const std::string name = lpValueName ? lpValueName : "";
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (EqualNoCase(it->name, name)) {
            // The journal line comes before the erase because it uses the value's stored name.
            Current().Record("delete value", std::string(path), it->name);
            key->values.erase(it);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
    if (auto error = Enter("RegQueryValueExA", Subject(lpValueName))) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_QUERY_VALUE, key, path)) return status;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    const RegValue* value = FindValue(*key, lpValueName ? lpValueName : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    // The type is given even when the data turns out not to fit.
    if (lpType) *lpType = value->type;
    // Counts the bytes as stored. A terminating zero is included if it was stored, and none is
    // added if it was not.
    const DWORD size = static_cast<DWORD>(value->data.size());
    // Without a buffer the call only asks for the size, and that is a success.
    if (!lpData) {
        if (lpcbData) *lpcbData = size;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < size) {
        *lpcbData = size;
        // The size needed has been put in *lpcbData, so the caller can come back with a larger
        // buffer; lpData is untouched.
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value->data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (auto error = Enter("RegSetValueExA", Subject(lpValueName))) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_SET_VALUE, key, path)) return status;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    const std::string_view name = lpValueName ? lpValueName : "";
    // Windows counts a string's terminating zero for a caller who left it out but has it right after the data.
    if (lpData && cbData && IsString(dwType) && lpData[cbData - 1] != 0 && lpData[cbData] == 0) ++cbData;
    // The size may have grown by one just above: "abc" passed as 3 bytes with a zero right after
    // it is stored as 4. Null data gives an empty value.
    const std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    RegValue* value = FindValue(*key, name);
    // A new value goes to the end, so RegEnumValueA lists values in the order they were added. An
    // existing one keeps its place and the spelling of its name.
    if (!value) value = &key->values.emplace_back(RegValue{std::string(name), REG_NONE, {}});
    value->type = dwType;
    value->data.assign(data);
    static std::string detail;  // one buffer for every journal line of a value
    // The assignment discards the line before but keeps its storage. A finished line reads:
    // Version = REG_SZ "1.2".
    detail.assign(name).append(" = ");
    AppendDescription(detail, dwType, lpData, lpData ? cbData : 0);
    Current().Record("set value", path, detail);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                             LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                             LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
    if (auto error = Enter("RegQueryInfoKeyA", "")) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_QUERY_VALUE, key, path)) return status;
    // The name lengths leave out the terminating zero, so a caller must add 1 before it passes a
    // buffer of that length to the enumeration calls.
    DWORD max_subkey = 0, max_name = 0, max_data = 0;
    for (const auto& [upper, sub] : key->subkeys) max_subkey = std::max<DWORD>(max_subkey, sub->name.size());
    for (const auto& value : key->values) {
        max_name = std::max<DWORD>(max_name, value.name.size());
        max_data = std::max<DWORD>(max_data, StoredSize(value));
    }
    // Keys have no class here, so it is reported as empty. The buffer must be dealt with first:
    // the next line sets the count that this test reads.
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_subkey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = max_data;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    // No write times are kept; each key reports zero.
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                          LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (auto error = Enter("RegEnumKeyExA", "")) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_ENUMERATE_SUB_KEYS, key, path)) return status;
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    // The index one past the last subkey is how a caller learns that the list is at its end.
    if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->subkeys.begin();
    // The index is a position and not a lasting number: deleting a subkey during an enumeration
    // moves the later ones forward, and a caller that counts on would skip one.
    std::advance(it, dwIndex);
    const std::string& name = it->second->name;
    // The zero must fit as well, though the count returned leaves it out: "App" needs 4 on entry
    // and comes back as 3. When it does not fit, nothing is written.
    if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
    if (lpcchClass) *lpcchClass = 0;
    // Zero, as in RegQueryInfoKeyA.
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    if (auto error = Enter("RegEnumKeyA", "")) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    // Same right and same end of list as RegEnumKeyExA, but this form has no way to return the
    // name's length.
    if (LONG status = Target(hKey, KEY_ENUMERATE_SUB_KEYS, key, path)) return status;
    if (!lpName) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->subkeys.begin();
    std::advance(it, dwIndex);
    const std::string& name = it->second->name;
    // cchName counts the terminating zero, so a name of 3 characters needs 4.
    if (name.size() + 1 > cchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    return ERROR_SUCCESS;
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (auto error = Enter("RegEnumValueA", "")) return *error;
    RegKey* key = nullptr;
    std::string_view path;
    if (LONG status = Target(hKey, KEY_QUERY_VALUE, key, path)) return status;
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    // The index follows the order in which the values were added; deleting one moves the later
    // ones forward.
    const RegValue& value = key->values[dwIndex];
    const DWORD size = static_cast<DWORD>(value.data.size());
    LONG status = ERROR_SUCCESS;
    // The data comes first: when it does not fit, the name is left alone.
    if (lpData) {
        if (*lpcbData < size)
            status = ERROR_MORE_DATA;
        else
            std::memcpy(lpData, value.data.data(), size);
    }
    // Reached with an error only when the data did not fit, and then the name buffer and its count
    // are passed over.
    if (status == ERROR_SUCCESS) {
        const std::size_t room = *lpcchValueName;
        if (value.name.size() + 1 > room) {
            // a name too long for the buffer is cut to it, and the count is left as it was
            status = ERROR_MORE_DATA;
            // With room for 4, "Version" becomes "Ver" and its zero. With no room at all nothing
            // can be written, and room - 1 would wrap round.
            if (room) {
                std::memcpy(lpValueName, value.name.data(), room - 1);
                lpValueName[room - 1] = '\0';
            }
        } else {
            std::memcpy(lpValueName, value.name.c_str(), value.name.size() + 1);
            *lpcchValueName = static_cast<DWORD>(value.name.size());
        }
    }
    // Type and size are set even with ERROR_MORE_DATA, so the caller learns how large a buffer to
    // bring.
    if (lpType) *lpType = value.type;
    if (lpcbData) *lpcbData = size;
    return status;
}

namespace winsim {

// ---- Control API ----------------------------------------------------------------------------

void Machine::create_key(HKEY root, std::string_view path) { ControlCreate(root, path); }

// Links are followed, so a path through a link exists when its target has the rest.
bool Machine::key_exists(HKEY root, std::string_view path) const { return ControlWalk(root, path).key != nullptr; }

void Machine::delete_key_tree(HKEY root, std::string_view path) {
    auto parts = SplitPath(path);
    // An empty path would mean the root itself, which is left alone.
    if (parts.empty()) return;
    const std::string last = parts.back();
    parts.pop_back();
    std::string parent;
    // "A\B\C" gives the parent "A\B\" and the last part "C"; a single part gives an empty parent,
    // which stands for the root.
    for (const auto& part : parts) parent += part + "\\";
    Walk walk = ControlWalk(root, parent);
    // Erasing the slot takes everything below the key out of the tree with it, unlike DeleteKey,
    // which insists on an empty key. If the last part is a link, the link goes and its target
    // stays. A missing parent means there is nothing to do.
    if (walk.key) walk.key->subkeys.erase(Upper(last));
}

void Machine::link_key(HKEY root, std::string_view path, std::string_view target) {
    // The target is made first if it is missing, so the link has a key to lead to.
    auto target_key = ControlCreate(root, target);
    auto parts = SplitPath(path);
    // The path must have at least one part, since the link needs a name.
    const std::string last = parts.back();
    parts.pop_back();
    std::string parent;
    for (const auto& part : parts) parent += part + "\\";
    auto holder = ControlCreate(root, parent);
    auto link = std::make_shared<RegKey>();
    link->name = last;
    // The link shares the target, so a change made through one path is seen through the other.
    link->link = target_key;
    // A key that was already there under this name is replaced, with all it held.
    holder->subkeys[Upper(last)] = link;
}

// Stores the bytes as they are, making the key if needed. Unlike RegSetValueExA it checks no
// access, writes no journal line and adds no terminating zero; set_string and set_multi_string
// bring their own.
void Machine::set_value(HKEY root, std::string_view path, std::string_view name, DWORD type, std::string data) {
    auto key = ControlCreate(root, path);
    if (RegValue* value = FindValue(*key, name)) {
        value->type = type;
        value->data = std::move(data);
    } else {
        key->values.push_back({std::string(name), type, std::move(data)});
    }
}

void Machine::set_dword(HKEY root, std::string_view path, std::string_view name, DWORD data) {
    // The four bytes go in as they lie in memory, which is how dword reads them back.
    set_value(root, path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&data), 4));
}

void Machine::set_string(HKEY root, std::string_view path, std::string_view name, std::string_view data) {
    std::string bytes(data);
    // The zero is part of the stored data, so RegQueryValueExA reports 4 bytes for "abc".
    bytes.push_back('\0');
    set_value(root, path, name, REG_SZ, std::move(bytes));
}

void Machine::set_multi_string(HKEY root, std::string_view path, std::string_view name,
                               const std::vector<std::string>& strings) {
    std::string bytes;
    // Each string gets its zero and the list one more: "a" and "bc" make 6 bytes. An empty list is
    // a single zero.
    for (const auto& s : strings) bytes += s + '\0';
    bytes.push_back('\0');
    set_value(root, path, name, REG_MULTI_SZ, std::move(bytes));
}

// Returns a copy, which later changes to the registry do not reach. A missing key and a missing
// value look the same.
std::optional<Value> Machine::value(HKEY root, std::string_view path, std::string_view name) const {
    Walk walk = ControlWalk(root, path);
    if (!walk.key) return std::nullopt;
    const RegValue* value = FindValue(*walk.key, name);
    if (!value) return std::nullopt;
    return Value{value->type, value->data};
}

std::optional<DWORD> Machine::dword(HKEY root, std::string_view path, std::string_view name) const {
    auto v = value(root, path, name);
    // A value of another type or size gives nothing, so a string "1" is not taken for a number.
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
    DWORD out;
    std::memcpy(&out, v->data.data(), 4);
    return out;
}

std::optional<std::string> Machine::string(HKEY root, std::string_view path, std::string_view name) const {
    auto v = value(root, path, name);
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
    std::string text = std::move(v->data);
    // Takes off the one zero that set_string adds; a string stored without it comes back
    // unchanged. REG_EXPAND_SZ is returned with its variables unexpanded.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Lists the names in the order they were added. A missing key gives an empty list, just like a key
// without values; key_exists tells the two apart.
std::vector<std::string> Machine::value_names(HKEY root, std::string_view path) const {
    std::vector<std::string> out;
    Walk walk = ControlWalk(root, path);
    if (walk.key)
        for (const auto& value : walk.key->values) out.push_back(value.name);
    return out;
}

// Copies of the values, with the same order and the same answer for a missing key as value_names.
std::vector<std::pair<std::string, Value>> Machine::values(HKEY root, std::string_view path) const {
    std::vector<std::pair<std::string, Value>> out;
    Walk walk = ControlWalk(root, path);
    if (walk.key)
        for (const auto& value : walk.key->values) out.push_back({value.name, Value{value.type, value.data}});
    return out;
}

// Names as they are spelled in the keys, not the upper-cased ones used for lookup. A link is
// listed under its own name.
std::vector<std::string> Machine::subkey_names(HKEY root, std::string_view path) const {
    std::vector<std::string> out;
    Walk walk = ControlWalk(root, path);
    if (walk.key)
        for (const auto& [upper, key] : walk.key->subkeys) out.push_back(key->name);
    return out;
}

void Machine::set_key_access(HKEY root, std::string_view path, Access access) {
    // Makes the key if it is missing; for a link the setting goes to its target. Allows reads it
    // when a key is opened, created or deleted, so handles that are already open keep the rights
    // they have.
    ControlCreate(root, path)->access = access;
}

}  // namespace winsim
