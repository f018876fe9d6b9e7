// The settings-file merge with the input as an overlay file, merged into the
// sample package's "HTarn.ini": the result, and every key written through the
// profile writer (section, key and value, in order), must be the model's.
#include "fuzz_support.h"

#include "panelapp/settings_merge.h"

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kTarget = "C:\\Program Files (x86)\\QEV\\QEVudioi\\HDATarn\\HTarn.ini";
constexpr const char* kSource = "C:\\Package\\QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini";

void SetUp(winsim::Machine& m) {
    m.set_tracing(true);  // the merge's writes are read from the trace
    m.write_file(kTarget, fuzz::PackageFile("QEVHDAud/Present/HDATarn/HTarn.ini"));
}

std::string TrimSpaces(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct Merge {
    LONG result = 0;
    std::vector<std::string> writes;  // as the machine's trace names each profile write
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
        merge.writes.push_back(std::string(kTarget) + " [" + *section + "] " + TrimSpaces(line.substr(0, equals)) +
                               "=" + TrimSpaces(value));
    }
    return merge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine(SetUp);
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    m.write_file(kSource, fuzz::Text(data, size));
    const Merge expected = MergeModel(fuzz::Text(data, size));

    const LONG result = panelapp::MergeIniFile(kTarget, kSource);

    fuzz::Require(result == expected.result, "1 for a source with a line, 0 for an empty one");
    std::vector<std::string> writes;
    for (const auto& call : m.calls_of("WritePrivateProfileStringA")) writes.push_back(call.subject);
    fuzz::RequireSame(writes, expected.writes, "the keys written, in order");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kTarget});
    return 0;
}
