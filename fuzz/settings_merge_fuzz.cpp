// The settings-file merge with the input as an overlay file, merged into the
// sample package's "HTarn.ini": the result, and every key written through the
// profile writer (section, key and value, each apart, in order), must be the model's.
#include "fuzz_support.h"

#include "panelapp/settings_merge.h"

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kTarget = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.ini";
constexpr const char* kSource = "C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini";

void SetUp(winsim::Machine& m) { m.write_file(kTarget, fuzz::PackageFile("QEVHDAud/Present/HDATarn/HTarn.ini")); }

// One call of the profile writer, its arguments apart: a trace's joined "key=value" would read
// the same for the key A with the value B=C and for the key A=B with the value C.
struct Write {
    std::string file, section, key, value;
    bool operator==(const Write&) const = default;
};
std::vector<Write>* recorded_writes = nullptr;

std::string Describe(const std::vector<Write>& writes, std::size_t i) {
    if (i >= writes.size()) return "(none)";
    const Write& w = writes[i];
    return w.file + " [" + w.section + "] key \"" + w.key + "\" value \"" + w.value + "\"";
}


std::string TrimSpaces(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct Merge {
    LONG result = 0;
    std::vector<Write> writes;
};

// The overlay's lines (pieces of 259 characters, each up to its first zero byte): a
// line that begins with "[" opens the section named up to its first "]", or, without
// one, ends the section; inside a section a line that does not begin with ";" and
// holds "=" writes the key before the first "=" with the value after it, less its
// line feed, both trimmed of spaces.
Merge MergeModel(std::string_view content) {
    Merge merge;
    const model::TextFile file(content, 260);
    if (file.pieces().empty()) return merge;
    merge.result = 1;
    std::optional<std::string> section;
    for (std::string_view piece : file.pieces()) {
        const std::string line(model::CString(piece));
        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            section = close == std::string::npos ? std::nullopt
                                                 : std::optional<std::string>(TrimSpaces(line.substr(1, close - 1)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!section || (!line.empty() && line[0] == ';') || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        merge.writes.push_back({kTarget, *section, TrimSpaces(line.substr(0, equals)), TrimSpaces(value)});
    }
    return merge;
}

}  // namespace

// The profile writer that the library calls: the target links with --wrap for the winsim
// function's symbol (fuzz/CMakeLists.txt), so that its arguments reach the model as they are.
extern "C" BOOL __real__Z26WritePrivateProfileStringAPKcS0_S0_S0_(LPCSTR section, LPCSTR key, LPCSTR value,
                                                                  LPCSTR file);
extern "C" BOOL __wrap__Z26WritePrivateProfileStringAPKcS0_S0_S0_(LPCSTR section, LPCSTR key, LPCSTR value,
                                                                  LPCSTR file) {
    if (recorded_writes) {
        // a null argument (which the merge never passes) records as the text "(null)"
        const auto text = [](LPCSTR s) { return std::string(s ? s : "(null)"); };
        recorded_writes->push_back({text(file), text(section), text(key), text(value)});
    }
    return __real__Z26WritePrivateProfileStringAPKcS0_S0_S0_(section, key, value, file);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    m.write_file(kSource, fuzz::Text(data, size));
    const Merge expected = MergeModel(fuzz::Text(data, size));

    std::vector<Write> writes;
    recorded_writes = &writes;
    const LONG result = panelapp::MergeIniFile(kTarget, kSource);
    recorded_writes = nullptr;

    fuzz::Require(result == expected.result, "1 for a source with a line, 0 for an empty one");
    if (writes != expected.writes) {
        std::size_t i = 0;
        while (i < writes.size() && i < expected.writes.size() && writes[i] == expected.writes[i]) ++i;
        fuzz::Require(false, "the keys written, in order: write " + std::to_string(i) + " is " + Describe(writes, i) +
                                 ", the model's " + Describe(expected.writes, i));
    }
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kTarget});
    return 0;
}
