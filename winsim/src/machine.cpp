// winsim: the machine itself, its default contents, the call trace, faults,
// the journal and the resource account.
#include "state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace winsim {

namespace {
Machine* g_current = nullptr;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

const std::string& UpperKey(std::string_view name) {
    static std::string upper;
    upper.assign(name);
    for (char& c : upper) c = UpperChar(c);
    return upper;
}

// Compared a character at a time, from the end: names are compared far more often than they
// are stored, and names of one family ("Value1", "Value2", paths in one folder) differ at the end.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string Change::text() const {
    std::string out = kind + " " + path;
    if (!detail.empty()) out += " " + detail;
    return out;
}

Machine::State& Current() {
    if (!g_current) {
        std::fprintf(stderr, "winsim: a Win32 function was called with no winsim::Machine alive\n");
        std::abort();
    }
    return g_current->state();
}

Machine& Machine::current() {
    Current();
    return *g_current;
}

namespace {

bool SubjectAtOrBelow(std::string_view subject, std::string_view path) {
    return StartsWithNoCase(subject, path) && (subject.size() == path.size() || subject[path.size()] == '\\');
}

// Each hook that is due runs once, taken off the list first, so that it may add another.
void RunHooks(Machine::State& s, std::uint64_t index, std::string_view subject) {
    for (std::size_t i = 0; i < s.hooks.size();) {
        CallHook& hook = s.hooks[i];
        const bool due = hook.index ? *hook.index == index : SubjectAtOrBelow(subject, hook.below);
        if (!due) {
            ++i;
            continue;
        }
        auto change = std::move(hook.change);
        s.hooks.erase(s.hooks.begin() + static_cast<std::ptrdiff_t>(i));
        change(*s.machine);
    }
}

}  // namespace

std::optional<DWORD> Enter(const char* function, std::string_view subject) {
    auto& s = Current();
    s.Trace(function, subject, true);
    const std::uint64_t index = s.faultable++;
    if (!s.hooks.empty()) RunHooks(s, index, subject);
    if (s.failing_call && s.failing_call->first == index) return s.failing_call->second;
    for (auto& [fault, seen] : s.faults) {
        if (!fault.function.empty() && fault.function != function) continue;
        if (!fault.subject_contains.empty() && subject.find(fault.subject_contains) == std::string_view::npos)
            continue;
        ++seen;
        if (fault.nth == 0 || fault.nth == seen) return fault.error;
    }
    return std::nullopt;
}

std::string JoinSubject(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string subject;
    subject.reserve(size);
    for (const std::string_view part : parts) subject.append(part);
    return subject;
}

void EnterQuiet(const char* function, std::string_view subject) {
    Current().Trace(function, subject, false);
}

namespace {

void AddDefaultFolders(Machine& m) {
    for (const char* folder : {
             "C:\\Windows\\System32\\drivers\\etc",
             "C:\\Windows\\SysWOW64\\drivers",
             "C:\\Windows\\INF",
             "C:\\Windows\\Temp",
             "C:\\Program Files\\Common Files",
             "C:\\Program Files (x86)\\Common Files",
             "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
             "C:\\Users\\Public\\Desktop",
         })
        m.make_folders(folder);
    // the tray program is started through the system folder
    m.write_file("C:\\Windows\\System32\\systray.exe", "MZ");
    m.write_file("C:\\Windows\\SysWOW64\\systray.exe", "MZ");
    m.write_file("C:\\Windows\\System32\\cmd.exe", "MZ");
    m.write_file("C:\\Windows\\SysWOW64\\cmd.exe", "MZ");
    // the system's libraries carry versions, as the ones that GetModuleFileNameA names do on Windows
    m.set_file_version("C:\\Windows\\System32\\kernel32.dll", 10, 0, 19041, 1);
    m.set_file_version("C:\\Windows\\SysWOW64\\kernel32.dll", 10, 0, 19041, 1);
}

void AddDefaultKeys(Machine& m) {
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Services");
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Class");
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Enum");
    m.create_key(HKEY_LOCAL_MACHINE, "SYSTEM\\Select");
    m.link_key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet", "SYSTEM\\ControlSet001");
    for (const char* view : {"SOFTWARE", "SOFTWARE\\Wow6432Node"}) {
        const std::string base = std::string(view) + "\\Microsoft\\Windows\\CurrentVersion";
        m.create_key(HKEY_LOCAL_MACHINE, base + "\\Run");
        m.create_key(HKEY_LOCAL_MACHINE, base + "\\RunOnce");
        m.create_key(HKEY_LOCAL_MACHINE, base + "\\Uninstall");
    }
    m.create_key(HKEY_CURRENT_USER, "Software\\Microsoft");
}

}  // namespace

Machine::Machine() : state_(std::make_unique<State>()) {
    if (g_current) {
        std::fprintf(stderr, "winsim: only one winsim::Machine may be alive at a time\n");
        std::abort();
    }
    g_current = this;
    state_->machine = this;
    for (ULONG_PTR root : {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u}) {
        auto key = std::make_shared<RegKey>();
        key->name = RootName(reinterpret_cast<HKEY>(root));
        state_->roots[root] = key;
    }
    auto drive = std::make_shared<FsNode>();
    drive->name = "C:";
    drive->folder = true;
    state_->drives['C'] = drive;
    state_->special_folders = {
        {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Users\\Public\\Desktop"},
        {CSIDL_WINDOWS, "C:\\Windows"},
        {CSIDL_SYSTEM, "C:\\Windows\\system32"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files (x86)"},
        {CSIDL_SYSTEMX86, "C:\\Windows\\SysWOW64"},
        {CSIDL_PROGRAM_FILESX86, "C:\\Program Files (x86)"},
    };
    AddDefaultFolders(*this);
    AddDefaultKeys(*this);
    state_->journal.clear();
}

Machine::~Machine() { g_current = nullptr; }

void Machine::set_special_folder(int csidl, std::optional<std::string> path) {
    state_->special_folders[csidl] = std::move(path);
}

void Machine::set_apartment(Apartment apartment) {
    state_->apartment = apartment;
    state_->caller_apartment = apartment != Apartment::None;
    state_->com_inits = 0;
}
Machine::Apartment Machine::apartment() const { return state_->apartment; }
int Machine::com_init_count() const { return state_->com_inits; }

DWORD Machine::ticks() const { return state_->ticks; }
void Machine::set_ticks(DWORD ticks) { state_->ticks = ticks; }
void Machine::set_tick_step(DWORD step) { state_->tick_step = step; }

void Machine::fail(Fault fault) { state_->faults.emplace_back(std::move(fault), 0); }
void Machine::fail_call(std::uint64_t index, DWORD error) { state_->failing_call = {index, error}; }
void Machine::clear_faults() {
    state_->faults.clear();
    state_->failing_call.reset();
}
std::uint64_t Machine::faultable_calls() const { return state_->faultable; }

void Machine::before_call(std::uint64_t index, std::function<void(Machine&)> change) {
    state_->hooks.push_back({index, {}, std::move(change)});
}

void Machine::before_call_below(std::string_view path, std::function<void(Machine&)> change) {
    state_->hooks.push_back({std::nullopt, std::string(path), std::move(change)});
}
const std::vector<Call>& Machine::calls() const { return state_->calls; }
void Machine::set_tracing(bool on) { state_->tracing = on; }
std::vector<Call> Machine::calls_of(std::string_view function) const {
    std::vector<Call> out;
    for (const auto& call : state_->calls)
        if (call.function == function) out.push_back(call);
    return out;
}
const std::vector<Change>& Machine::journal() const { return state_->journal; }
std::vector<std::string> Machine::journal_text() const {
    std::vector<std::string> out;
    for (const auto& change : state_->journal) out.push_back(change.text());
    return out;
}
void Machine::clear_journal() { state_->journal.clear(); }

std::vector<std::string> Machine::open_resources() const {
    std::vector<std::string> out;
    const auto& s = *state_;
    for (const auto& [handle, key] : s.keys) out.push_back("registry key " + key.path);
    out.insert(out.end(), s.finds.size(), "file listing");
    for (const auto& [handle, file] : s.files)
        if (!file.other_program) out.push_back("file " + file.path);
    for (const auto& [handle, process] : s.process_handles)
        out.push_back(std::string(process.thread ? "thread of " : "process ") + s.processes[process.process].program);
    out.insert(out.end(), s.device_lists.size(), "device list");
    out.insert(out.end(), s.local_blocks.size(), "local heap block");
    out.insert(out.end(), s.global_blocks.size(), "global heap block");
    out.insert(out.end(), static_cast<std::size_t>(s.com_objects), "COM object");
    if (s.com_inits > 0) out.push_back("COM initialisation");
    for (const auto& [name, refs] : s.library_refs)
        if (refs > 0) out.push_back("library " + name);
    return out;
}

}  // namespace winsim
