#include "fuzz_support.h"

#include "entry/module_context.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace fuzz {

namespace {

constexpr DWORD kReadFault = 30;  // ERROR_READ_FAULT, which winsim does not name

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

}  // namespace

std::string StoredKey(std::string_view key) {
    constexpr std::string_view kLink = "SYSTEM\\CurrentControlSet\\";
    Require(key.starts_with(kLink), "the key lies below CurrentControlSet");
    return "SYSTEM\\ControlSet001\\" + std::string(key.substr(kLink.size()));
}

std::string PackageFile(std::string_view relative) {
    // read once: every input of a run asks for the same few files
    static std::map<std::string, std::string, std::less<>> cache;
    if (const auto it = cache.find(relative); it != cache.end()) return it->second;
    const std::string path = std::string(TESSEL_EXAMPLE_PACKAGE) + "/" + std::string(relative);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    Require(file.good() || file.eof(), "the sample package file " + path + " reads");
    return cache.emplace(std::string(relative), content.str()).first->second;
}

void CopyPackageFile(winsim::Machine& m, std::string_view relative) {
    std::string windows_path = std::string(kPackageRoot) + "\\" + std::string(relative);
    for (char& c : windows_path)
        if (c == '/') c = '\\';
    m.write_file(windows_path, PackageFile(relative));
}

// The machine as the set-up left it, and the library's process-wide data.
struct TargetMachine::Saved {
    winsim::Machine::Snapshot machine;
    char module_dir[MAX_PATH];
    char package_root[MAX_PATH];
    char library_path[MAX_PATH];
};

TargetMachine::TargetMachine(SetUp set_up) : set_up_(set_up) {}

TargetMachine::~TargetMachine() = default;

winsim::Machine& TargetMachine::Start() {
    if (machine_) return *machine_;
    machine_ = std::make_unique<winsim::Machine>();
    winsim::Machine& m = *machine_;
    m.set_library_path(std::string(kModuleDir) + "\\Tessel64.dll");
    DllMain(m.library_module(), DLL_PROCESS_ATTACH, nullptr);
    m.set_tracing(false);  // a target that reads the trace turns it on in its set-up
    if (set_up_) set_up_(m);
    m.clear_journal();
    saved_ = std::make_unique<Saved>(Saved{m.snapshot(), {}, {}, {}});
    std::memcpy(saved_->module_dir, entry::ModuleDir, MAX_PATH);
    std::memcpy(saved_->package_root, entry::PackageRoot, MAX_PATH);
    std::memcpy(saved_->library_path, entry::LibraryPath, MAX_PATH);
    Finish();
    return m;
}

void TargetMachine::Finish() {
    machine_->restore(saved_->machine);
    entry::ResetProcessState();
    std::memcpy(entry::ModuleDir, saved_->module_dir, MAX_PATH);
    std::memcpy(entry::PackageRoot, saved_->package_root, MAX_PATH);
    std::memcpy(entry::LibraryPath, saved_->library_path, MAX_PATH);
}

std::vector<Command> Commands(std::string_view input) {
    std::vector<Command> commands;
    while (!input.empty()) {
        const std::string_view line = input.substr(0, input.find('\n'));
        input.remove_prefix(std::min(input.size(), line.size() + 1));
        const std::size_t space = line.find(' ');
        commands.push_back({std::string(line.substr(0, space)),
                            space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1))});
    }
    return commands;
}

std::optional<model::Value> ValueArgument(std::string_view argument) {
    const std::size_t space = argument.find(' ');
    const std::string_view type = argument.substr(0, space);
    const std::string data(space == std::string_view::npos ? std::string_view() : argument.substr(space + 1));
    if (type == "sz") return model::Value{"", REG_SZ, data + '\0'};
    if (type == "raw") return model::Value{"", REG_SZ, data};
    if (type == "binary") return model::Value{"", REG_BINARY, data};
    if (type == "dword") return model::Value{"", REG_DWORD, data};
    return std::nullopt;
}

Failures PickFailures(winsim::Machine& m, std::string_view input, const std::vector<winsim::Fault>& faults) {
    Failures failures{input, std::vector<bool>(faults.size())};
    std::size_t mark = 0;  // where the failure line begins
    if (!input.starts_with(kFailMark)) {
        const std::size_t line_feed = input.rfind("\n" + std::string(kFailMark));
        if (line_feed == std::string_view::npos) return failures;
        mark = line_feed + 1;
    }
    failures.input = input.substr(0, mark);
    for (const char byte : input.substr(mark + kFailMark.size()))
        failures.picked[static_cast<unsigned char>(byte) % faults.size()] = true;
    // in the order of the list, whatever the order of the bytes: the models count on it
    for (std::size_t i = 0; i < faults.size(); ++i)
        if (failures.picked[i]) m.fail(faults[i]);
    return failures;
}

std::vector<winsim::Fault> CodecImportFaults(std::string_view index_name, std::string_view value_file) {
    return {{"CreateFileA", ERROR_ACCESS_DENIED, 0, std::string(index_name)},
            {"ReadFile", kReadFault, 1, ""},
            {"CreateFileA", ERROR_SHARING_VIOLATION, 0, std::string(value_file)},
            {"ReadFile", kReadFault, 2, ""},
            {"RegCreateKeyExA", ERROR_ACCESS_DENIED, 0, ""},
            {"RegSetValueExA", ERROR_ACCESS_DENIED, 1, ""},
            {"RegSetValueExA", ERROR_ACCESS_DENIED, 2, ""},
            {"RegSetValueExA", ERROR_ACCESS_DENIED, 3, ""}};
}

model::CodecImport ImportWithFailures(const winsim::Machine& m, const Failures& failures, std::string_view hardware_id,
                                      const std::string& folder, const std::string& index_name,
                                      std::string_view value_file, std::vector<model::Value> values) {
    // a file does not open by its name's fault; a failed read ends a file as its end would
    bool index_read = false, value_file_read = false;
    const auto file = [&](const std::string& path) -> std::optional<std::string> {
        const bool is_index = !index_read;
        index_read = true;
        // the faults go by the path as opened: a value line may name the index file too
        if ((failures[0] && path.find(index_name) != std::string::npos) ||
            (failures[2] && path.find(value_file) != std::string::npos))
            return std::nullopt;
        auto content = FileOpenedAs(m, path);
        if (!content) return content;
        const bool first_value_file = !is_index && !value_file_read;
        value_file_read = value_file_read || !is_index;
        if ((is_index && failures[1]) || (first_value_file && failures[3])) return std::string();
        return content;
    };
    // winsim fails a call by the first of its faults whose count of the calls reaches its nth, and
    // the faults after that one do not count the call: so the write faults for the first, second
    // and third write fail, together, the first, third and sixth
    model::ImportFailures registry{failures[4], {}};
    std::size_t seen[3] = {};
    for (std::size_t call = 1; call <= 6; ++call)
        for (std::size_t nth = 1; nth <= 3; ++nth)
            if (failures[4 + nth] && ++seen[nth - 1] == nth) {
                registry.failing_writes.push_back(call);
                break;
            }
    return model::ImportCodecIni(hardware_id, folder, index_name, file, std::move(values), registry);
}

void Require(bool condition, std::string_view what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: broken promise: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void RequireSame(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 std::string_view what) {
    if (actual == expected) return;
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    Require(false, std::string(what) + ": entry " + std::to_string(i) + " is \"" +
                       (i < actual.size() ? actual[i] : "(none)") + "\", the model's \"" +
                       (i < expected.size() ? expected[i] : "(none)") + "\"");
}

void RequireReleased(const winsim::Machine& m) {
    const auto open = m.open_resources();
    Require(open.empty(), open.empty() ? "" : "everything released, but still held: " + open.front());
}

void RequireChangesOnlyUnder(const winsim::Machine& m, std::initializer_list<std::string_view> prefixes) {
    for (const auto& change : m.journal()) {
        bool allowed = false;
        for (auto prefix : prefixes) allowed = allowed || StartsWithNoCase(change.path, prefix);
        if (!allowed) Require(false, "no change outside the allowed paths, but: " + change.text());
    }
}

std::vector<model::Value> KeyValues(const winsim::Machine& m, HKEY root, std::string_view path) {
    std::vector<model::Value> values;
    for (auto& [name, value] : m.values(root, path))
        values.push_back({std::move(name), value.type, std::move(value.data)});
    return values;
}

void RequireValues(const winsim::Machine& m, HKEY root, std::string_view path,
                   const std::vector<model::Value>& expected, std::string_view what) {
    const auto values = KeyValues(m, root, path);
    if (values == expected) return;
    Require(false, std::string(what) + ": the model gives" + model::Describe(expected) + ", the key holds" +
                       model::Describe(values));
}

std::optional<std::string> FileOpenedAs(const winsim::Machine& m, std::string_view path) {
    std::string name = model::AnsiToUtf8(path);
    const std::size_t last = name.find_last_of("\\/") + 1;
    if (last < name.size())
        if (const std::size_t kept = name.find_last_not_of(". "); kept != std::string::npos && kept >= last)
            name.erase(kept + 1);
    return m.file(name);
}

std::string ProfileValue(const std::string& file, const std::string& section, const std::string& key) {
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, MAX_PATH, file.c_str());
    return std::string(value, strnlen(value, MAX_PATH));
}

std::vector<std::string> DeletedFiles(const winsim::Machine& m) {
    std::vector<std::string> paths;
    for (const auto& change : m.journal())
        if (change.kind == "delete file") paths.push_back(change.path);
    return paths;
}

}  // namespace fuzz
