// winsim: a simulated 64-bit Windows machine as a 32-bit (WOW64) process sees it.
//
// Names are stored as Unicode, and given and returned here in UTF-8; the A functions
// convert from and to the ANSI code page (Windows-1252) as Windows does.
// A test builds a Machine (it becomes the machine that the Win32 functions of
// winsim/win32.h act on), shapes it through this control API, runs the code
// under test and looks at the machine afterwards. Paths and key paths given
// here are physical: no file-system or registry redirection applies to them
// ("C:\\Windows\\System32" is the 64-bit system folder, "SOFTWARE\\Wow6432Node"
// is named explicitly).
#pragma once

#include <winsim/win32.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

class Machine;

// Text of the ANSI code page (Windows-1252: what the A functions give, take and store) in UTF-8.
std::string AnsiToUtf8(std::string_view ansi);

// The text of an initialisation file as the profile reader sees it: in the ANSI code page, without
// its byte-order mark, and with each line (ended by CR, LF or CR LF) ended by a line feed.
std::string ProfileText(std::string_view file_bytes);

// A value as stored: its type and its raw bytes.
struct Value {
    DWORD type = REG_NONE;
    std::string data;
};

// Who may open a key, or read or delete a file.
enum class Access {
    Full,      // everything allowed
    ReadOnly,  // opens that ask for any write right fail with ERROR_ACCESS_DENIED
    None,      // every open fails with ERROR_ACCESS_DENIED
};

// One change to the registry, the files or the devices, in the order made.
struct Change {
    std::string kind;    // "create key", "delete key", "set value", "delete value", "create folder",
                         // "remove folder", "write file", "delete file", "set attributes", "remove device",
                         // "remove driver package", "install driver"
    std::string path;    // "HKLM\\SYSTEM\\..." or "C:\\Windows\\...": after the registry view and file redirection, with
                         // the stored case; a key reached through a link (CurrentControlSet) is named by the link
    std::string detail;  // value name and data, attributes, byte counts
    std::string text() const;
};

// One call of a winsim Win32 function.
struct Call {
    std::string function;
    std::string subject;  // the call's main argument: a path, a key path, a name
    bool faultable = true;
};

// How a program was started by CreateProcessA, and what happened to its handles.
struct ProcessStart {
    std::optional<std::string> application_name;
    std::string command_line;
    std::string program;  // the resolved program path, physical
    bool process_attributes_null = true;
    bool thread_attributes_null = true;
    BOOL inherit_handles = FALSE;
    DWORD creation_flags = 0;
    bool environment_null = true;
    std::optional<std::string> current_directory;
    DWORD startup_cb = 0;
    bool startup_rest_zero = true;  // every field of the start-up record after cb is zero
    std::vector<DWORD> waits;       // the time-outs of the waits on the process handle
    bool process_handle_closed = false;
    bool thread_handle_closed = false;
};

struct MessageBoxShown {
    HWND owner = nullptr;
    std::string text;
    std::optional<std::string> caption;
    UINT type = 0;
};

struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

struct Device {
    std::vector<std::string> hardware_ids;  // as SetupAPI reports them; empty: the property cannot be read
    GUID class_guid{};
    bool present = true;
    bool refuse_removal = false;  // the class installer refuses DIF_REMOVE
    bool unterminated_list = false;  // the list is stored without its closing zeros, as a raw registry value can be
    bool removed = false;
    // The published name ("oem7.inf") of the driver package the device was installed with; empty: the
    // device has no driver, and a re-enumeration gives it one from the driver store when a package there
    // serves one of its hardware IDs.
    std::string driver_package{};
};

// A driver package in the driver store, as Windows keeps it once the package was staged: a store
// folder with the INF and its catalog, and the INF under its published name in the INF folder.
// Modelled from Windows' documentation: Wine has no driver store.
struct DriverPackage {
    std::string published_name;             // "oem7.inf"
    std::string original_name;              // the package's own INF name, "qevhda.inf"
    std::string inf_text;                   // the INF, in the store and under its published name
    std::vector<std::string> hardware_ids;  // the devices it serves
    // Files of the package run from the store (DirId 13): SetupUninstallOEMInfA then ignores its
    // force flag and refuses while a device was installed with the INF.
    bool run_from_store = false;
    std::string store_folder{};  // physical; add_driver_package fills it in
};

// How SetupUninstallOEMInfA behaves: as Windows' documentation says, or as Wine 8 was measured to
// (without SUOI_FORCEDELETE TRUE and nothing deleted; with it only the .inf deleted; no store).
enum class InfUninstall { AsDocumented, AsWine8 };

// Make calls fail. A fault applies to the calls of `function` (any function when
// empty) whose subject contains `subject_contains`; with nth = 0 every such call
// fails, otherwise only the nth one (counting from 1).
struct Fault {
    std::string function;
    DWORD error = ERROR_ACCESS_DENIED;
    int nth = 0;
    std::string subject_contains;
};

using Program = std::function<DWORD(Machine&, const ProcessStart&)>;
using WindowProc = std::function<LRESULT(Machine&, HWND, UINT, WPARAM, LPARAM)>;

class Machine {
public:
    // A fresh machine: drive C: with the usual Windows, Program Files and profile
    // folders, the registry roots HKLM and HKCU with the usual keys, redirection on.
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that winsim's Win32 functions act on.
    static Machine& current();

    // ---- Registry ----
    void create_key(HKEY root, std::string_view path);
    bool key_exists(HKEY root, std::string_view path) const;
    void delete_key_tree(HKEY root, std::string_view path);
    // `path` becomes a link to `target` (as CurrentControlSet is to ControlSet001).
    void link_key(HKEY root, std::string_view path, std::string_view target);
    void set_value(HKEY root, std::string_view path, std::string_view name, DWORD type, std::string data);
    void set_dword(HKEY root, std::string_view path, std::string_view name, DWORD data);
    void set_string(HKEY root, std::string_view path, std::string_view name, std::string_view data);
    void set_multi_string(HKEY root, std::string_view path, std::string_view name,
                          const std::vector<std::string>& strings);
    std::optional<Value> value(HKEY root, std::string_view path, std::string_view name) const;
    std::optional<DWORD> dword(HKEY root, std::string_view path, std::string_view name) const;
    // The string without its terminating zero.
    std::optional<std::string> string(HKEY root, std::string_view path, std::string_view name) const;
    std::vector<std::string> value_names(HKEY root, std::string_view path) const;
    // Every value of the key with its name, in creation order.
    std::vector<std::pair<std::string, Value>> values(HKEY root, std::string_view path) const;
    std::vector<std::string> subkey_names(HKEY root, std::string_view path) const;
    void set_key_access(HKEY root, std::string_view path, Access access);

    // ---- Files ----
    // Creates the missing folders above the file.
    void write_file(std::string_view path, std::string_view content, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE);
    void make_folders(std::string_view path);
    // A directory junction at `path` that leads to the folder `target`.
    void make_junction(std::string_view path, std::string_view target);
    // A file symbolic link at `path` that leads to the file `target` (an empty one when missing).
    void make_file_link(std::string_view path, std::string_view target);
    // A second name (hard link) at `path` of the file `existing`: one file, its attributes and content shared.
    void make_hard_link(std::string_view path, std::string_view existing);
    // Another program opens the file and holds it open (CreateFile's `access` and `share`), until
    // release_held_files; opens that its sharing forbids fail with ERROR_SHARING_VIOLATION.
    void hold_file(std::string_view path, DWORD access, DWORD share);
    void release_held_files();
    bool exists(std::string_view path) const;
    std::optional<std::string> file(std::string_view path) const;
    std::optional<DWORD> attributes(std::string_view path) const;
    void set_attributes(std::string_view path, DWORD attributes);
    // The names in a folder, in listing order, without "." and "..".
    std::vector<std::string> list(std::string_view folder) const;
    // Every file and folder below `folder`, as full paths, depth first.
    std::vector<std::string> tree(std::string_view folder) const;
    // Reads of the file are refused (Access::None) or its deletion and overwrite (ReadOnly: in use).
    void set_file_access(std::string_view path, Access access);
    void set_file_version(std::string_view path, WORD a, WORD b, WORD c, WORD d);
    void remove(std::string_view path);
    // Exchanges two entries (files, folders or links, with what lies below them) in one step, each
    // place keeping its name, as a rename that swaps them does; handles open on them keep their entries.
    void exchange(std::string_view a, std::string_view b);

    void set_windows_folder(std::string_view path);  // default C:\Windows
    std::string windows_folder() const;
    void set_current_folder(std::string_view path);  // default C:\ .
    bool redirection_enabled() const;
    void set_redirection_enabled(bool enabled);

    // ---- Shell ----
    // The folder that SHGetSpecialFolderPathA gives for `csidl`; nullopt: none.
    void set_special_folder(int csidl, std::optional<std::string> path);

    // ---- COM ----
    enum class Apartment { None, SingleThreaded, MultiThreaded };
    // As if the caller had initialised COM on the thread before.
    void set_apartment(Apartment apartment);
    Apartment apartment() const;
    int com_init_count() const;

    // ---- Devices ----
    void add_device(Device device);
    std::vector<Device>& devices();
    // SetupDiClassGuidsFromNameA finds these; unknown names succeed with no GUID.
    void add_setup_class(std::string_view name, GUID guid);
    int reenumerations() const;

    // ---- Driver store (from Windows' documentation) ----
    // Stages `package`: its store folder below System32\DriverStore\FileRepository with the INF and
    // its catalog, and in the INF folder the INF under its published name and its .pnf. Returns the
    // store folder.
    std::string add_driver_package(DriverPackage package);
    // The packages in the store, in the order they were staged.
    const std::vector<DriverPackage>& driver_packages() const;
    bool in_driver_store(std::string_view published_name) const;
    void set_inf_uninstall(InfUninstall mode);

    // ---- Modules ----
    HMODULE library_module() const;
    void set_library_path(std::string_view path);  // what GetModuleFileNameA gives for library_module()
    void remove_redirection_switch();               // GetProcAddress no longer finds it
    int library_references(std::string_view name) const;  // LoadLibraryA minus FreeLibrary

    // ---- Programs and windows ----
    // Creates the program file too. The program runs when CreateProcessA starts it.
    void register_program(std::string_view path, Program program = {});
    const std::vector<ProcessStart>& processes() const;
    HWND add_window(std::string_view title, WindowProc proc = {});
    void remove_window(HWND window);
    bool window_exists(HWND window) const;
    const std::vector<SentMessage>& sent_messages() const;
    const std::vector<MessageBoxShown>& message_boxes() const;
    const std::vector<std::string>& winexec_commands() const;

    // ---- Clock ----
    DWORD ticks() const;
    void set_ticks(DWORD ticks);
    void set_tick_step(DWORD step);  // how far each GetTickCount moves the clock (default 16)

    // ---- Faults, trace, journal, resources ----
    void fail(Fault fault);
    // The faultable call with this index (counting from 0) fails with `error`.
    void fail_call(std::uint64_t index, DWORD error);
    void clear_faults();
    std::uint64_t faultable_calls() const;
    // Changes between two calls, as another program on the machine could make them: `change`
    // runs once, just before the faultable call with this index (counted as fail_call counts) ...
    void before_call(std::uint64_t index, std::function<void(Machine&)> change);
    // ... or just before the first call whose subject (a path) is `path` or lies below it.
    void before_call_below(std::string_view path, std::function<void(Machine&)> change);
    const std::vector<Call>& calls() const;
    std::vector<Call> calls_of(std::string_view function) const;
    // Whether calls are recorded in the trace (they are by default). Off, calls still count and
    // fail as the faults say: for runs that never read the trace, such as the fuzz targets'.
    void set_tracing(bool on);
    // The texts given to OutputDebugStringA, in order: a call that cannot fail and is not faultable.
    std::vector<std::string> debug_output() const;
    const std::vector<Change>& journal() const;
    std::vector<std::string> journal_text() const;
    void clear_journal();
    // Handles, keys, listings, heap blocks, device lists, COM objects and COM
    // initialisations that are still held.
    std::vector<std::string> open_resources() const;

    // ---- Snapshots ----
    // A copy of the whole machine as it stands: registry, files, open handles,
    // devices, programs, windows, modules, clock, faults, trace and journal.
    class Snapshot;
    Snapshot snapshot() const;
    // Makes the machine again what it was when `snapshot` was taken; the snapshot
    // stays as it is, so that many runs can start from one set-up.
    void restore(const Snapshot& snapshot);

    struct State;
    State& state() { return *state_; }
    const State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

class Machine::Snapshot {
public:
    Snapshot(Snapshot&&) noexcept;
    Snapshot& operator=(Snapshot&&) noexcept;
    ~Snapshot();

private:
    friend class Machine;
    explicit Snapshot(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace winsim
