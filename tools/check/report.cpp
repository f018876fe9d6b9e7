#include "report.h"

#include "device/codec_table.h"
#include "json.h"
#include "package_names.h"
#include "text.h"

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
    const std::string_view id = device::CodecTable.hardware_ids[static_cast<std::size_t>(board.codec_row)];
    return std::string(id.substr(id.size() - 4));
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
        Json::Object item{{"area", change.area == Change::Area::Registry ? "registry" : "files"},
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

}  // namespace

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

std::string TextReport(const std::string& package, const CheckResult& result) {
    std::string out = "tessel64-check: " + Printable(package) + "\n\n";
    if (result.findings.empty())
        out += "Findings: none\n";
    else
        out += "Findings: " + std::to_string(result.findings.size()) + "\n";
    for (const auto& finding : result.findings) {
        out += "  " + Printable(FindingText(package, finding)) + "\n";
        for (const auto& note : finding.notes) out += "      the library: " + Printable(note) + "\n";
    }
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
            out += "codec: none of the sixteen models, so no variant folder\n";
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

std::string JsonReport(const std::string& package, const CheckResult& result) {
    Json::Array findings, previews;
    for (const auto& finding : result.findings)
    {
        Json::Array notes;
        for (const auto& note : finding.notes) notes.emplace_back(note);
        findings.emplace_back(Json::Object{{"code", finding.code},
                                           {"severity", std::string(SeverityName(SeverityOf(finding)))},
                                           {"file", finding.file},
                                           {"path", FindingPath(package, finding)},
                                           {"line", finding.line},
                                           {"column", finding.column},
                                           {"reason", finding.reason},
                                           {"notes", std::move(notes)}});
    }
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
    return Json(Json::Object{{"package", package},
                             {"package_on_machine", std::string(kPackageRoot)},
                             {"findings", std::move(findings)},
                             {"previews", std::move(previews)}})
               .Text() +
           "\n";
}

}  // namespace check
