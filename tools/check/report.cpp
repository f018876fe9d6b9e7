#include "report.h"

#include "device/codec_table.h"
#include "json.h"
#include "package_names.h"
#include "text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace check {

namespace {

// The program a command line starts, by its file name.
std::string ProgramName(std::string_view command_line) {
    std::string_view program = command_line;
    if (program.starts_with('"')) {
        program.remove_prefix(1);
        program = program.substr(0, program.find('"'));
    } else {
        program = program.substr(0, program.find(' '));
    }
    return std::string(program.substr(program.rfind('\\') + 1));
}

std::string Model(const BoardPreview& board) {
    if (board.codec_row < 0) return {};
    return std::string(device::CodecDeviceId(static_cast<std::size_t>(board.codec_row)));
}

std::string Variant(const BoardPreview& board) {
    if (board.codec_row < 0) return {};
    return std::string(device::CodecTable.variant_dirs[static_cast<std::size_t>(board.codec_row)]);
}

std::string SectionWhy(const BoardPreview& board) {
    switch (board.options.choice) {
        case -1:
            return "qevudio.ini is missing: every option reads -1";
        case 0:
            return "as qevudio.ini names neither the board nor its vendor";
        case 1:
            return "as qevudio.ini names the vendor's " + board.subsys_id.substr(0, 4) + "0000 but not the board";
        default:
            return "as qevudio.ini names the board";
    }
}

void AddLines(std::string& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) out += Printable(line) + "\n";
}

void CallText(std::string& out, std::string_view name, const CallPreview& call) {
    out += "\n==> " + std::string(name) + "\n";
    out += "  result: " + std::to_string(call.result) + " (" + ResultMeaning(call.result) + ")\n";
    if (call.message_boxes.empty()) out += "  message boxes: none\n";
    for (const auto& box : call.message_boxes) out += "  message box: \"" + Printable(box) + "\"\n";
    out += "  the package's tools:\n";
    if (call.programs.empty()) out += "    none started\n";
    for (const auto& run : call.programs) {
        out += "    " + Printable(ProgramName(run.command_line)) + (run.started ? " started: " : " did not start: ") +
               Printable(run.command_line);
        out += run.waited ? "\n" : "   (not waited for)\n";
    }
    out += "  the library's diagnostic lines:\n";
    if (call.events.empty()) out += "    none\n";
    for (const auto& event : call.events) out += "    " + Printable(event.text) + "\n";
    out += "  what " + std::string(name) + " changed:\n";
    AddLines(out, ChangeReport(call.changes));
}

Json CallJson(const CallPreview& call) {
    Json::Array boxes, programs, events, changes;
    for (const auto& box : call.message_boxes) boxes.emplace_back(box);
    for (const auto& event : call.events)
        events.emplace_back(Json::Object{{"code", event.code},
                                         {"file", event.file.empty() ? Json() : Json(event.file)},
                                         {"line", event.line},
                                         {"step", event.step.empty() ? Json() : Json(event.step)},
                                         {"subject", event.subject.empty() ? Json() : Json(event.subject)},
                                         {"reason", event.reason},
                                         {"error", event.error},
                                         {"text", event.text}});
    for (const auto& run : call.programs)
        programs.emplace_back(
            Json::Object{{"command_line", run.command_line}, {"started", run.started}, {"waited", run.waited}});
    for (const auto& change : call.changes) {
        const char* kind = change.sign == '+' ? "added" : change.sign == '-' ? "removed" : "changed";
        Json::Object item{{"area", change.area == Difference::Area::Registry ? "registry" : "files"},
                          {"group", change.group},
                          {"change", kind}};
        if (!change.itself) {
            item.emplace_back("name", change.name);
            item.emplace_back("before", change.sign == '+' ? Json() : Json(change.before));
            item.emplace_back("after", change.sign == '-' ? Json() : Json(change.after));
        }
        changes.emplace_back(std::move(item));
    }
    return Json::Object{{"result", call.result},
                        {"meaning", ResultMeaning(call.result)},
                        {"message_boxes", std::move(boxes)},
                        {"programs", std::move(programs)},
                        {"diagnostics", std::move(events)},
                        {"changes", std::move(changes)},
                        {"settings_file", call.settings_file ? Json(*call.settings_file) : Json()}};
}


std::array<std::size_t, 3> SeverityCounts(const std::vector<Finding>& findings) {
    std::array<std::size_t, 3> counts{};  // error, warning, note
    for (const auto& finding : findings) ++counts[2 - static_cast<std::size_t>(SeverityOf(finding))];
    return counts;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A call's changes in one area, as "+3 ~1 -2" ("-" for none).
std::string ChangeCounts(const CallPreview& call, Difference::Area area) {
    std::size_t added = 0, changed = 0, removed = 0;
    for (const auto& change : call.changes) {
        if (change.area != area || change.itself) continue;
        (change.sign == '+' ? added : change.sign == '-' ? removed : changed)++;
    }
    std::string text;
    if (added) text += "+" + std::to_string(added) + " ";
    if (changed) text += "~" + std::to_string(changed) + " ";
    if (removed) text += "-" + std::to_string(removed) + " ";
    if (text.empty()) return "-";
    text.pop_back();
    return text;
}

void SummaryText(std::string& out, const CheckResult& result, Severity fail_on) {
    const auto counts = SeverityCounts(result.findings);
    out += "Summary: " + Counted(counts[0], "error", "errors") + ", " + Counted(counts[1], "warning", "warnings") +
           ", " + Counted(counts[2], "note", "notes");
    if (!result.overridden.empty()) out += "; " + std::to_string(result.overridden.size()) + " overridden";
    out += Fails(result, fail_on) ? " (exit code 1: a finding at " + std::string(SeverityName(fail_on)) + " or above)\n"
                                  : " (exit code 0: none at " + std::string(SeverityName(fail_on)) + " or above)\n";
    if (result.previews.empty()) return;
    // board by what its install changes: a line a device, the registry's values and the files
    std::vector<std::array<std::string, 8>> rows = {
        {"board", "codec", "options section", "install", "registry", "files", "lines", "uninstall"}};
    for (const auto& board : result.previews) {
        const std::string codec = board.codec_row < 0 ? "none" : Model(board);
        rows.push_back({board.subsys_id.empty() ? "-" : board.subsys_id, codec,
                        board.options.section.empty() ? "-" : "[" + Printable(board.options.section) + "]",
                        std::to_string(board.install.result), ChangeCounts(board.install, Difference::Area::Registry),
                        ChangeCounts(board.install, Difference::Area::Files), std::to_string(board.install.events.size()),
                        board.uninstall ? std::to_string(board.uninstall->result) : "-"});
    }
    std::array<std::size_t, 8> widths{};
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    out += "\n";
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) line += " " + row[i] + std::string(widths[i] - row[i].size(), ' ');
        while (line.ends_with(' ')) line.pop_back();
        out += line + "\n";
    }
    out += "  (install: its result; registry and files: values and files the install added +, changed ~ and removed -;\n"
           "   lines: the library's diagnostic lines; uninstall: its result)\n";
}

// A path as a URI reference: the characters that a URI does not hold as they are, %-encoded.
std::string UriReference(std::string_view path) {
    std::string out;
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos) {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            out += escaped;
        }
    }
    if (path.starts_with('/')) return "file://" + out;
    return out;
}

}  // namespace

bool Fails(const CheckResult& result, Severity fail_on) {
    return std::any_of(result.findings.begin(), result.findings.end(),
                       [&](const Finding& finding) { return SeverityOf(finding) >= fail_on; });
}

std::string ResultMeaning(LONG result) {
    switch (result) {
        case 0:
            return "done";
        case -1:
            return "a step that the sequence depends on failed";
        case -2:
            return "no HD audio device of the codec maker";
    }
    return "not a result the library gives";
}

std::string TextReport(const std::string& package, const CheckResult& result, Severity fail_on) {
    std::string out = "tessel64-check: " + Printable(package) + "\n\n";
    SummaryText(out, result, fail_on);
    out += "\n";
    if (result.findings.empty())
        out += "Findings: none\n";
    else
        out += "Findings: " + std::to_string(result.findings.size()) + "\n";
    for (const auto& finding : result.findings) {
        out += "  " + Printable(FindingText(package, finding)) + "\n";
        for (const auto& note : finding.notes) out += "      the library: " + Printable(note) + "\n";
    }
    if (!result.overridden.empty()) {
        out += "\nOverridden: " + std::to_string(result.overridden.size()) + "\n";
        for (const auto& item : result.overridden)
            out += "  " + Printable(FindingText(package, item.finding)) + "\n      accepted (override at line " +
                   std::to_string(item.at) + "): " + Printable(item.reason) + "\n";
    }
    for (unsigned at : result.unused_overrides)
        out += "  the override at line " + std::to_string(at) + " matches no finding\n";
    if (result.previews.empty()) return out;

    out +=
        "\nPreviews: " + std::to_string(result.previews.size()) +
        (result.previews.size() == 1 ? " device" : " devices") +
        ", each installed and then uninstalled by the library on a simulated 64-bit Windows: the demo's machine, with\n"
        "the audio keys, the bus driver 5.10.1.5012 and the device, and the package at " +
        std::string(kPackageRoot) +
        ". The package's\nprograms do not run: the installer tool leaves its result UpDrvErr 1 (success), the others "
        "end at once.\n";
    for (std::size_t i = 0; i < result.previews.size(); ++i) {
        const BoardPreview& board = result.previews[i];
        out += "\n==> Preview " + std::to_string(i + 1) + " of " + std::to_string(result.previews.size()) + ": " +
               Printable(board.hardware_id) + "\n";
        out += "  board " + (board.subsys_id.empty() ? std::string("(no subsystem ID)") : board.subsys_id) + "; ";
        if (board.codec_row < 0)
            out += "codec: none of the codec table's models, so no variant folder\n";
        else
            out += "codec " + Model(board) + ", variant " + Variant(board) + " (its other models install alike)\n";
        if (board.options.section.empty())
            out += "  options: " + SectionWhy(board) + "\n";
        else
            out += "  options: [" + Printable(board.options.section) + "], " + SectionWhy(board) + "\n";
        for (const auto& option : board.options.values)
            out += "    " + option.name + " = " + std::to_string(option.value) + "\n";
        CallText(out, "InstallAudio", board.install);
        if (board.install.settings_file) {
            out += "  the application's settings file, as the install left it (HTarn.ini):\n";
            std::string_view text = *board.install.settings_file;
            while (!text.empty()) {
                const auto end = text.find('\n');
                std::string_view line = text.substr(0, end);
                if (line.ends_with('\r')) line.remove_suffix(1);
                out += "    " + Printable(line) + "\n";
                text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            }
        }
        if (board.uninstall) CallText(out, "UnInstallAudio", *board.uninstall);
    }
    return out;
}

namespace {

Json FindingJson(const std::string& package, const Finding& finding) {
        Json::Array notes;
        for (const auto& note : finding.notes) notes.emplace_back(note);
        return Json::Object{{"code", finding.code},
                            {"severity", std::string(SeverityName(SeverityOf(finding)))},
                            {"file", finding.file},
                            {"path", FindingPath(package, finding)},
                            {"line", finding.line},
                            {"column", finding.column},
                            {"reason", finding.reason},
                            {"notes", std::move(notes)}};
}

}  // namespace

std::string JsonReport(const std::string& package, const CheckResult& result, Severity fail_on) {
    Json::Array findings, previews, overridden, unused;
    for (const auto& finding : result.findings) findings.emplace_back(FindingJson(package, finding));
    for (const auto& item : result.overridden) {
        Json::Object entry{{"finding", FindingJson(package, item.finding)}, {"reason", item.reason}, {"override_line", item.at}};
        overridden.emplace_back(std::move(entry));
    }
    for (unsigned at : result.unused_overrides) unused.emplace_back(at);
    const auto counts = SeverityCounts(result.findings);
    for (const auto& board : result.previews) {
        Json::Object options;
        for (const auto& option : board.options.values) options.emplace_back(option.name, option.value);
        previews.emplace_back(Json::Object{
            {"hardware_id", board.hardware_id},
            {"board", board.subsys_id},
            {"codec", board.codec_row < 0 ? Json() : Json(Model(board))},
            {"variant", board.codec_row < 0 ? Json() : Json(Variant(board))},
            {"options", Json::Object{{"choice", board.options.choice},
                                     {"section", board.options.section.empty() ? Json() : Json(board.options.section)},
                                     {"values", std::move(options)}}},
            {"install", CallJson(board.install)},
            {"uninstall", board.uninstall ? CallJson(*board.uninstall) : Json()},
        });
    }
    return Json(Json::Object{{"schema_version", kJsonSchemaVersion},
                             {"package", package},
                             {"package_on_machine", std::string(kPackageRoot)},
                             {"summary", Json::Object{{"errors", counts[0]},
                                                      {"warnings", counts[1]},
                                                      {"notes", counts[2]},
                                                      {"overridden", result.overridden.size()},
                                                      {"fail_on", std::string(SeverityName(fail_on))},
                                                      {"fails", Fails(result, fail_on)}}},
                             {"findings", std::move(findings)},
                             {"overridden", std::move(overridden)},
                             {"unused_overrides", std::move(unused)},
                             {"previews", std::move(previews)}})
               .Text() +
           "\n";
}

std::string SarifReport(const std::string& package, const CheckResult& result, std::string_view version) {
    Json::Array rules, results;
    const auto kinds = FindingKinds();
    for (const auto& kind : kinds)
        rules.emplace_back(Json::Object{
            {"id", std::string(kind.code)},
            {"shortDescription", Json::Object{{"text", std::string(kind.summary)}}},
            {"defaultConfiguration", Json::Object{{"level", std::string(SeverityName(kind.severity))}}},
            {"help", Json::Object{{"text", "docs/package-check.md, the paragraph " + std::string(kind.code)}}}});
    const auto add = [&](const Finding& finding, const std::string* accepted) {
        std::string text = finding.reason;
        for (const auto& note : finding.notes) text += " (the library: " + note + ")";
        const auto index = std::find_if(kinds.begin(), kinds.end(), [&](const FindingKind& k) { return k.code == finding.code; });
        Json::Object item{{"ruleId", finding.code},
                          {"ruleIndex", static_cast<std::int64_t>(index - kinds.begin())},
                          {"level", std::string(SeverityName(SeverityOf(finding)))},
                          {"message", Json::Object{{"text", text}}}};
        if (!finding.file.empty()) {
            Json::Object physical{{"artifactLocation", Json::Object{{"uri", UriReference(FindingPath(package, finding))}}}};
            if (finding.line > 0) {
                Json::Object region{{"startLine", finding.line}};
                if (finding.column > 0) region.emplace_back("startColumn", finding.column);
                physical.emplace_back("region", std::move(region));
            }
            item.emplace_back("locations", Json::Array{Json::Object{{"physicalLocation", std::move(physical)}}});
        }
        if (accepted)
            item.emplace_back("suppressions",
                              Json::Array{Json::Object{{"kind", "external"}, {"justification", *accepted}}});
        results.emplace_back(std::move(item));
    };
    for (const auto& finding : result.findings) add(finding, nullptr);
    for (const auto& item : result.overridden) add(item.finding, &item.reason);
    Json::Object driver{{"name", "tessel64-check"},
                        {"version", std::string(version)},
                        {"rules", std::move(rules)}};
    return Json(Json::Object{{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                             {"version", "2.1.0"},
                             {"runs", Json::Array{Json::Object{{"tool", Json::Object{{"driver", std::move(driver)}}},
                                                               {"results", std::move(results)}}}}})
               .Text() +
           "\n";
}

}  // namespace check
