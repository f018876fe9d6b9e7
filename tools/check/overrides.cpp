#include "overrides.h"

#include "text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace check {

namespace {

std::string_view Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// The package path as the check keeps it: "\"-separated, without a leading separator.
std::string PackagePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    while (out.starts_with('\\')) out.erase(0, 1);
    return out;
}

bool Matches(const Override& rule, const Finding& finding) {
    return rule.code == finding.code && (rule.file.empty() || EqualNoCase(rule.file, finding.file)) &&
           (rule.line == 0 || rule.line == finding.line);
}

}  // namespace

std::optional<std::vector<Override>> ParseOverrides(std::string_view text, std::string_view name, std::string& why) {
    std::vector<Override> overrides;
    unsigned number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.starts_with('#')) continue;
        const auto fail = [&](const std::string& message) {
            why = std::string(name) + ":" + std::to_string(number) + ": " + message +
                  " (an override is CODE[ FILE[:LINE]]: REASON)";
            return std::nullopt;
        };
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos || Trim(line.substr(colon + 2)).empty())
            return fail("no reason: an override says why the finding is accepted");
        Override rule;
        rule.reason = std::string(Trim(line.substr(colon + 2)));
        rule.at = number;
        const std::string_view place = Trim(line.substr(0, colon));
        const auto space = place.find_first_of(" \t");
        rule.code = std::string(place.substr(0, space));
        if (!IsFindingCode(rule.code)) return fail("no finding has the code " + rule.code);
        if (space != std::string_view::npos) {
            std::string_view file = Trim(place.substr(space));
            if (const auto at = file.rfind(':'); at != std::string_view::npos && at + 1 < file.size() &&
                                                 std::all_of(file.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                                             file.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const std::string digits(file.substr(at + 1));
                if (digits.size() > 9 || std::stoul(digits) == 0) return fail("a line is a number from 1");
                rule.line = static_cast<unsigned>(std::stoul(digits));
                file = file.substr(0, at);
            }
            if (file.find_first_of(" \t") != std::string_view::npos) return fail("a file without blanks, or no file");
            rule.file = PackagePath(file);
        }
        overrides.push_back(std::move(rule));
    }
    return overrides;
}

std::optional<std::vector<Override>> ReadOverrides(const std::filesystem::path& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read the overrides file \"" + Printable(path.string()) + "\"";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseOverrides(text, Printable(path.string()), why);
}

void ApplyOverrides(const std::vector<Override>& overrides, CheckResult& result) {
    std::vector<bool> used(overrides.size(), false);
    std::vector<Finding> kept;
    for (auto& finding : result.findings) {
        const auto rule = std::find_if(overrides.begin(), overrides.end(),
                                       [&](const Override& o) { return Matches(o, finding); });
        if (rule == overrides.end()) {
            kept.push_back(std::move(finding));
            continue;
        }
        used[static_cast<std::size_t>(rule - overrides.begin())] = true;
        result.overridden.push_back({std::move(finding), rule->reason, rule->at});
    }
    result.findings = std::move(kept);
    for (std::size_t i = 0; i < overrides.size(); ++i)
        if (!used[i]) result.unused_overrides.push_back(overrides[i].at);
}

}  // namespace check
