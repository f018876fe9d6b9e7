// winsim internals: the state of a simulated machine and the helpers that every
// simulated Win32 function uses (call trace, faults, last error).
#pragma once

#include <winsim/machine.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>

namespace winsim {

// How long a text a string holds without storage of its own.
inline const std::size_t kInlineText = std::string().capacity();

// Windows' own comparison of names, kept here apart from the library's (platform/letter_case.h):
// winsim is the machine the library runs on and includes nothing of it.
inline char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string Upper(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::vector<std::string> SplitPath(std::string_view path);  // at backslashes and slashes, no empty parts
// `name` upper-cased, as the maps of subkeys and folder entries hold their names: in one buffer
// that the next call overwrites, so that a lookup allocates nothing. The maps compare names with
// memcmp, which libFuzzer watches: the machine's own names reach the fuzzer as hints (a lookup
// that compares a character at a time was faster, and fuzzing found planted faults more slowly).
const std::string& UpperKey(std::string_view name);

// The names of a path as SplitPath cuts it, one at a time and without copies.
class PathNames {
public:
    explicit PathNames(std::string_view path) : rest_(path) { SkipSeparators(); }
    bool done() const { return rest_.empty(); }
    std::string_view next() {
        std::size_t end = 0;
        while (end < rest_.size() && rest_[end] != '\\' && rest_[end] != '/') ++end;
        const std::string_view name = rest_.substr(0, end);
        rest_.remove_prefix(end);
        SkipSeparators();
        return name;
    }

private:
    void SkipSeparators() {
        while (!rest_.empty() && (rest_[0] == '\\' || rest_[0] == '/')) rest_.remove_prefix(1);
    }
    std::string_view rest_;
};

// ---- Code pages: names are stored as UTF-8; the A functions speak Windows-1252 ----
bool Ascii(std::string_view text);  // the same bytes in both
std::string AnsiToUtf8(std::string_view ansi);
// The ANSI form of a stored text. With `best_fit`, as the A functions that return names give it, a
// character without an exact form becomes a near one (a fullwidth backslash a backslash) or "?".
std::string Utf8ToAnsi(std::string_view utf8, bool best_fit = true, bool* used_default = nullptr);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// ---- Registry ----
struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct RegKey {
    std::string name;
    std::map<std::string, std::shared_ptr<RegKey>> subkeys;  // by upper-cased name: Windows' order
    std::vector<RegValue> values;                            // creation order
    std::shared_ptr<RegKey> link;                            // a symbolic link to another key
    Access access = Access::Full;
    bool deleted = false;
};

// The open handles of one kind, each with what it holds, in handle order: handles only grow, so
// a new one goes at the end and a lookup is a binary search, where a map took a node for each.
template <typename Handle, typename Held>
class HandleList {
public:
    using Entry = std::pair<Handle, Held>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    iterator find(Handle handle) {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), handle, [](const Entry& open, Handle wanted) {
            return std::less<Handle>()(open.first, wanted);
        });
        return it != entries_.end() && it->first == handle ? it : entries_.end();
    }
    // `handle` is newer than every handle in the list
    Held& add(Handle handle, Held held) { return entries_.emplace_back(handle, std::move(held)).second; }
    void erase(iterator it) { entries_.erase(it); }
    template <typename Predicate>
    void erase_if(Predicate predicate) {
        std::erase_if(entries_, predicate);
    }
    bool erase(Handle handle) {
        const auto it = find(handle);
        if (it == end()) return false;
        erase(it);
        return true;
    }

private:
    std::vector<Entry> entries_;
};

struct KeyHandle {
    std::shared_ptr<RegKey> key;
    std::string path;  // "HKLM\\..." for the journal
    REGSAM access = 0;
};

// ---- Files ----
struct FsNode {
    std::string name;  // UTF-8
    bool folder = false;
    DWORD attributes = 0;  // without FILE_ATTRIBUTE_DIRECTORY, which `folder` decides
    std::string content;
    std::map<std::string, std::shared_ptr<FsNode>> children;  // by upper-cased name
    std::optional<std::string> junction;                      // physical target of a junction or a file link
    std::optional<std::array<WORD, 4>> version;
    Access access = Access::Full;
    int names = 1;  // a file's hard links: every name shares this node, attributes and content
    // A second name (hard link): this entry holds only its own name; the file is that node.
    std::shared_ptr<FsNode> same_file;
};

// The file that a folder entry names: the entry itself, or the file it is a second name of.
inline const std::shared_ptr<FsNode>& FileOf(const std::shared_ptr<FsNode>& entry) {
    return entry->same_file ? entry->same_file : entry;
}

struct FindHandle {
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

struct FileHandle {
    std::shared_ptr<FsNode> node;
    std::string path;
    bool write = false;
    std::size_t position = 0;
    bool written = false;
    DWORD access = 0;      // what the open asked for: GENERIC_READ, GENERIC_WRITE, DELETE
    DWORD share = 0;       // what it lets later opens have: FILE_SHARE_READ, _WRITE, _DELETE
    bool other_program = false;  // held by another program (Machine::hold_file), not the code under test
    bool delete_on_close = false;  // SetFileInformationByHandle's disposition: gone when the last handle closes
};

// Whether an open of `node` for `access` with `share` is allowed beside the handles open on it;
// otherwise the open fails with ERROR_SHARING_VIOLATION.
bool SharingAllows(const FsNode& node, DWORD access, DWORD share);

// A change that a test makes to the machine between two calls of the code under test: before
// the faultable call with `index`, or before the first call whose subject is `below` or lies below it.
struct CallHook {
    std::optional<std::uint64_t> index;
    std::string below;
    std::function<void(Machine&)> change;
};

struct ProcessHandle {
    std::size_t process;  // index into State::processes
    bool thread = false;
};

struct GlobalBlock {
    std::vector<BYTE> bytes;
    int locks = 0;
};

struct DeviceList {
    std::vector<std::size_t> devices;  // indexes into State::devices
};

struct Window {
    std::string title;
    WindowProc proc;
};

struct Machine::State {
    Machine* machine = nullptr;

    // registry
    std::map<ULONG_PTR, std::shared_ptr<RegKey>> roots;
    HandleList<HKEY, KeyHandle> keys;
    std::uintptr_t next_key = 0x1000;

    // files
    std::map<char, std::shared_ptr<FsNode>> drives;  // by upper-case letter
    std::string windows = "C:\\Windows";
    std::string current = "C:\\";
    bool redirection = true;
    bool has_redirection_switch = true;
    HandleList<HANDLE, FindHandle> finds;
    HandleList<HANDLE, FileHandle> files;
    std::map<HANDLE, ProcessHandle> process_handles;
    std::uintptr_t next_handle = 0x10000;

    // shell, COM
    std::map<int, std::optional<std::string>> special_folders;
    Apartment apartment = Apartment::None;
    bool caller_apartment = false;  // the test's own initialisation, which CoUninitialize must not end
    int com_inits = 0;
    int com_objects = 0;

    // devices
    std::vector<Device> devices;
    std::map<std::string, GUID> setup_classes;  // by upper-cased name
    std::map<HDEVINFO, DeviceList> device_lists;
    int reenumerations = 0;
    std::vector<DriverPackage> driver_packages;
    InfUninstall inf_uninstall = InfUninstall::AsDocumented;

    // modules
    std::string library_path = "C:\\Package\\QEVHDAud\\Tessel64.dll";
    std::map<std::string, int> library_refs;  // by upper-cased base name without ".DLL"

    // heap
    std::set<void*> local_blocks;
    std::map<HGLOBAL, GlobalBlock> global_blocks;

    // programs, windows
    std::map<std::string, Program> programs;  // by upper-cased physical path
    std::vector<ProcessStart> processes;
    std::map<HWND, Window> windows_by_handle;
    std::uintptr_t next_window = 0x100;
    std::vector<SentMessage> sent;
    std::vector<MessageBoxShown> boxes;
    std::vector<std::string> winexecs;

    // clock, errors
    DWORD ticks = 0x00100000;
    DWORD tick_step = 16;
    DWORD last_error = 0;

    // faults, trace, journal
    std::vector<std::pair<Fault, int>> faults;  // with the count of matching calls so far
    std::optional<std::pair<std::uint64_t, DWORD>> failing_call;
    std::vector<CallHook> hooks;
    std::uint64_t faultable = 0;
    std::vector<Call> calls;
    bool tracing = true;
    std::vector<Change> journal;
    // Entries that a restore took off the trace and the journal whose strings had storage of
    // their own, kept with it for the next long texts: a run of many calls then allocates little.
    std::vector<Call> spare_calls;
    std::vector<Change> spare_changes;

    HANDLE NewHandle() { return reinterpret_cast<HANDLE>(next_handle += 4); }
    void Record(std::string_view kind, std::string_view path, std::string_view detail = {}) {
        Change& change = Next(journal, spare_changes, std::max({kind.size(), path.size(), detail.size()}));
        change.kind.assign(kind);
        change.path.assign(path);
        change.detail.assign(detail);
    }
    void Trace(const char* function, std::string_view subject, bool faultable) {
        if (!tracing) return;
        const std::string_view name(function);
        Call& call = Next(calls, spare_calls, std::max(name.size(), subject.size()));
        call.function.assign(name);
        call.subject.assign(subject);
        call.faultable = faultable;
    }

private:
    // A new last entry of `entries` for texts of up to `longest` characters: a spare one when
    // they are too long for a string's own room and there is one.
    template <typename Entry>
    static Entry& Next(std::vector<Entry>& entries, std::vector<Entry>& spares, std::size_t longest) {
        if (spares.empty() || longest <= kInlineText) return entries.emplace_back();
        entries.push_back(std::move(spares.back()));
        spares.pop_back();
        return entries.back();
    }
};

// Whether an entry's strings have storage of their own, worth keeping for a later entry.
inline bool HoldsStorage(const Call& call) {
    return std::max(call.function.capacity(), call.subject.capacity()) > kInlineText;
}
inline bool HoldsStorage(const Change& change) {
    return std::max({change.kind.capacity(), change.path.capacity(), change.detail.capacity()}) > kInlineText;
}

Machine::State& Current();

// Records the call and tells whether a fault makes it fail, with which error.
std::optional<DWORD> Enter(const char* function, std::string_view subject);
// Records a call that cannot fail.
void EnterQuiet(const char* function, std::string_view subject);

inline std::string_view Subject(LPCSTR text) { return text ? std::string_view(text) : std::string_view("(null)"); }
// A call's subject made of `parts`, in one allocation.
std::string JoinSubject(std::initializer_list<std::string_view> parts);

// ---- shared by the parts of winsim ----
std::string RootName(HKEY root);
const std::shared_ptr<RegKey>& RootKey(HKEY root);  // empty for no root key

// Resolves a Win32 path as the calling process sees it (current folder,
// redirection when `redirect`, the last name's trailing dots and spaces
// dropped when `trim_last_name`), into a physical path. Empty on a bad path.
std::string PhysicalPath(std::string_view path, bool redirect = true, bool trim_last_name = true);
// The same into `out`, whose storage it keeps; `out` must not be `path`.
void PhysicalPathInto(std::string& out, std::string_view path, bool redirect = true, bool trim_last_name = true);

struct Lookup {
    std::shared_ptr<FsNode> node;    // the item itself, when present
    std::shared_ptr<FsNode> parent;  // the folder that holds (or would hold) it
    std::string name;                // its last component
    std::string path;                // physical path, with the stored case where known
    DWORD error = 0;                 // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...
};
// Looks a physical path up; junctions on the way are followed, the last one
// only when `follow_last`. The lookup's path is made only `with_path`.
Lookup Find(std::string_view physical, bool follow_last = false, bool with_path = true);
// Looks a Win32 path up as the calling process sees it: an A function's path, in the ANSI code page.
Lookup FindPath(LPCSTR path, bool follow_last = false, bool with_path = true);
// The same for a path in UTF-8, as the W functions and COM give it.
Lookup FindPathUtf8(std::string_view path, bool follow_last = false, bool with_path = true);
bool WildcardMatch(std::string_view pattern, std::string_view name);
DWORD AttributesOf(const FsNode& node);

}  // namespace winsim
