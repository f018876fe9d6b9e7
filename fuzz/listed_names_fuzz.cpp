// The handling of names that a listing returns, with the input as the names that others planted:
// one path a line (UTF-8, "\" or "/" between folders; a line that ends in "/" is a folder), made
// in a staging folder of the Windows temporary folder for the tree deletion, and as
// "oem<name>.inf" files naming the codec in the Windows INF folder for the scan. Files outside
// both, which the names may point at, must stay; a name that a model of the plain-name rule
// (written here, apart from the library's) refuses must stay, and the library's rule must be the
// model's for every name listed or planted; a file whose every name is plain and held exactly by
// the code page, which the listing then gives back as it is, must go, unless its path is too long
// to reach.
#include "fuzz_support.h"

#include "fileutil/file_helpers.h"
#include "infcleanup/oem_inf_scan.h"
#include "platform/paths.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kStaging = "C:\\Windows\\Temp\\HD Audio\\QEVHDAud\\Present";
constexpr const char* kInfFolder = "C:\\Windows\\INF";
constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
constexpr const char* kVictims[] = {"C:\\keep\\victim.txt", "C:\\keep\\victimdir\\precious.txt", "C:\\keep\\oem1.inf",
                                    "C:\\Windows\\victim.inf", "C:\\Windows\\Temp\\victim.txt"};

struct Planted {
    std::vector<std::string> components;
    bool folder;  // the line asks for a folder
};

// The lines as relative paths; "." and ".." components, which would leave the folder when the
// path is made, are dropped, as are empty ones.
std::vector<Planted> Plant(std::string_view text) {
    std::vector<Planted> out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        Planted planted{{}, !line.empty() && (line.back() == '/' || line.back() == '\\')};
        std::string component;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\\' || line[i] == '/') {
                if (!component.empty() && component != "." && component != "..")
                    planted.components.push_back(component);
                component.clear();
            } else if (line[i] != '\0') {
                component += line[i];
            }
        }
        if (!planted.components.empty() && out.size() < 64) out.push_back(std::move(planted));
    }
    return out;
}

std::string Join(std::string folder, const std::vector<std::string>& components) {
    for (const auto& component : components) folder += "\\" + component;
    return folder;
}

// The model: a name stands for itself when it is not empty, holds no separator, colon, wildcard,
// quote, angle bracket, bar or control character, and does not end in a dot or a space.
bool PlainInModel(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    return true;
}

// The components as the ANSI functions name them, when each is a plain name that the code page
// holds exactly: such a file is one that the library must reach.
std::optional<std::vector<std::string>> PlainInCodePage(const std::vector<std::string>& components) {
    std::vector<std::string> ansi;
    for (const auto& component : components) {
        auto name = model::Utf8ToAnsi(component);
        if (!name || !PlainInModel(*name)) return std::nullopt;
        ansi.push_back(std::move(*name));
    }
    return ansi;
}

void RequireRuleIsModels(std::string_view name) {
    if (platform::IsPlainName(name) != PlainInModel(name))
        fuzz::Require(false, "the plain-name rule is the model's for \"" + std::string(name) + "\"");
}

// Whether the A functions reach a path: the longest they take is MAX_PATH - 1 characters.
bool Reachable(std::string_view path) { return path.size() <= MAX_PATH - 1; }

// Whether the tree deletion reaches the file: its folder's listing pattern and its own path fit.
bool InReachOfTheTree(const std::vector<std::string>& components) {
    const std::string folder = Join(kStaging, {components.begin(), components.end() - 1});
    return Reachable(folder + "\\*.*") && Reachable(Join(kStaging, components));
}

// The entries of `folder` with the names that the machine's ANSI listing gives them, as
// (name on disk, listed name); the listing lists in the order that the machine keeps.
std::vector<std::pair<std::string, std::string>> Entries(const winsim::Machine& m, const std::string& folder) {
    std::vector<std::string> listed;
    WIN32_FIND_DATAA found{};
    const HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do listed.emplace_back(found.cFileName);
        while (FindNextFileA(listing, &found));
        FindClose(listing);
    }
    // the folder's own "." and ".." come first; an entry may list as ".." too
    listed.erase(listed.begin(), listed.begin() + std::min<std::size_t>(2, listed.size()));
    const auto stored = m.list(folder);
    fuzz::Require(stored.size() == listed.size(), "the listing lists every entry");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < stored.size(); ++i) out.emplace_back(stored[i], listed[i]);
    return out;
}

void SetUp(winsim::Machine& m) {
    for (const char* victim : kVictims) m.write_file(victim, "ID " + std::string(kStem));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    // the files planted in the staging folder, as the oracle's last check needs them
    std::vector<const Planted*> files;
    const auto planted = Plant(fuzz::Text(data, size));
    for (const auto& entry : planted)
        for (const auto& component : entry.components) {
            RequireRuleIsModels(component);
            if (const auto ansi = model::Utf8ToAnsi(component)) RequireRuleIsModels(*ansi);
        }
    for (const auto& entry : planted) {
        // a path is planted only where no file stands for one of its folders
        bool blocked = false;
        for (std::size_t depth = 1; depth < entry.components.size() && !blocked; ++depth)
            blocked = m.file(Join(kStaging, {entry.components.begin(), entry.components.begin() + depth})).has_value();
        const std::string path = Join(kStaging, entry.components);
        if (blocked) continue;
        if (entry.folder)
            m.make_folders(path);
        else if (!m.exists(path))
            m.write_file(path, "x");
        m.write_file(std::string(kInfFolder) + "\\oem" + entry.components.back() + ".inf", "ID " + std::string(kStem));
    }
    for (const auto& entry : planted)
        if (m.file(Join(kStaging, entry.components))) files.push_back(&entry);
    m.make_folders(kStaging);
    // the names as the listing gives them, before anything goes
    const auto staging_entries = Entries(m, kStaging);
    const auto inf_entries = Entries(m, kInfFolder);
    m.clear_journal();

    fuzz::Require(fileutil::DeleteTree(kStaging) == kSetupSuccess, "the tree deletion of an existing folder gives 0");
    fuzz::Require(infcleanup::RemoveOemInfsByScan("oem*.inf", kStem) == 0, "the scan gives 0");

    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kStaging, std::string(kInfFolder) + "\\"});
    for (const char* victim : kVictims)
        if (!m.exists(victim)) fuzz::Require(false, std::string("a file outside stays: ") + victim);
    // an entry whose listed name the model refuses stays where it is
    for (const auto& [folder, entries] : {std::pair{kStaging, &staging_entries}, std::pair{kInfFolder, &inf_entries}})
        for (const auto& [stored, listed] : *entries) {
            RequireRuleIsModels(listed);
            if (!PlainInModel(listed))
                if (!m.exists(std::string(folder) + "\\" + stored))
                    fuzz::Require(false, "an entry of a refused name stays: " + listed);
        }
    // a file of plain names all the way is gone, from both places, where its path (in ANSI
    // characters, as the A functions count) is not too long
    for (const Planted* entry : files) {
        const auto ansi = PlainInCodePage(entry->components);
        if (!ansi) continue;
        if (InReachOfTheTree(*ansi))
            fuzz::Require(!m.exists(Join(kStaging, entry->components)), "a file of plain names is deleted from the tree");
        if (Reachable(std::string(kInfFolder) + "\\oem" + ansi->back() + ".inf"))
            fuzz::Require(!m.exists(std::string(kInfFolder) + "\\oem" + entry->components.back() + ".inf"),
                          "an INF file of a plain name that names the codec is deleted");
    }
    return 0;
}
