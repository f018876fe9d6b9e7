#include "diff.h"

#include "device/codec_table.h"
#include "json.h"
#include "report.h"
#include "text.h"

#include <map>
#include <tuple>

namespace check {

namespace {

// The behaviour of a call, line by line: each line's place and its text.
using Behaviour = std::map<std::tuple<std::string, std::string, std::string>, std::string>;  // (what, group, item)

Behaviour BehaviourOf(const CallPreview* call) {
    Behaviour lines;
    if (!call) return lines;
    lines[{"result", "", ""}] = std::to_string(call->result) + " (" + ResultMeaning(call->result) + ")";
    for (const auto& run : call->programs)
        lines[{"program", "", run.command_line}] = run.command_line + (run.started ? "" : "   (did not start)");
    for (const auto& box : call->message_boxes) lines[{"message box", "", box}] = "\"" + box + "\"";
    for (const auto& change : call->changes) {
        const std::string what = change.area == Difference::Area::Registry ? "registry" : "files";
        lines[{what, change.group, change.itself ? "" : change.name}] = change.text();
    }
    return lines;
}

std::vector<CallDifference> Compare(const CallPreview* old_call, const CallPreview* new_call) {
    const Behaviour was = BehaviourOf(old_call), now = BehaviourOf(new_call);
    std::vector<CallDifference> out;
    auto a = was.begin(), b = now.begin();
    while (a != was.end() || b != now.end()) {
        if (b == now.end() || (a != was.end() && a->first < b->first)) {
            out.push_back({std::get<0>(a->first), std::get<1>(a->first), a->second, ""});
            ++a;
        } else if (a == was.end() || b->first < a->first) {
            out.push_back({std::get<0>(b->first), std::get<1>(b->first), "", b->second});
            ++b;
        } else {
            if (a->second != b->second)
                out.push_back({std::get<0>(a->first), std::get<1>(a->first), a->second, b->second});
            ++a;
            ++b;
        }
    }
    return out;
}

std::string Model(LONG row) {
    if (row < 0) return "none";
    return std::string(device::CodecDeviceId(static_cast<std::size_t>(row)));
}

void CallText(std::string& out, const char* name, const std::vector<CallDifference>& lines) {
    if (lines.empty()) return;
    out += "  " + std::string(name) + ":\n";
    std::string group = "\x01";
    for (const auto& line : lines) {
        if (line.group != group || line.group.empty()) {
            group = line.group;
            out += "    " + line.what + (group.empty() ? "" : " " + Printable(group)) + "\n";
        }
        out += "      was: " + (line.was.empty() ? std::string("(not done)") : Printable(line.was)) + "\n";
        out += "      now: " + (line.now.empty() ? std::string("(not done)") : Printable(line.now)) + "\n";
    }
}

Json CallJson(const std::vector<CallDifference>& lines) {
    Json::Array out;
    for (const auto& line : lines)
        out.emplace_back(Json::Object{{"what", line.what},
                                      {"group", line.group.empty() ? Json() : Json(line.group)},
                                      {"was", line.was.empty() ? Json() : Json(line.was)},
                                      {"now", line.now.empty() ? Json() : Json(line.now)}});
    return out;
}

}  // namespace

std::vector<DeviceDifference> ComparePreviews(const CheckResult& old_result, const CheckResult& new_result) {
    std::vector<DeviceDifference> out;
    for (const auto& before : old_result.previews) {
        const BoardPreview* after = nullptr;
        for (const auto& candidate : new_result.previews)
            if (candidate.hardware_id == before.hardware_id) after = &candidate;
        if (!after) continue;
        DeviceDifference device{before.hardware_id, before.subsys_id, before.codec_row, {}, {}, {}};
        std::map<std::string, std::pair<std::string, std::string>> options;
        for (const auto& option : before.options.values) options[option.name].first = std::to_string(option.value);
        for (const auto& option : after->options.values) options[option.name].second = std::to_string(option.value);
        options["(section)"] = {"[" + before.options.section + "]", "[" + after->options.section + "]"};
        for (const auto& [name, values] : options)
            if (values.first != values.second) device.options.push_back({name, "", values.first, values.second});
        device.install = Compare(&before.install, &after->install);
        device.uninstall = Compare(before.uninstall ? &*before.uninstall : nullptr,
                                   after->uninstall ? &*after->uninstall : nullptr);
        out.push_back(std::move(device));
    }
    return out;
}

std::string DiffText(const std::string& old_package, const std::string& new_package,
                     const std::vector<DeviceDifference>& devices) {
    std::string out = "tessel64-check --diff: " + Printable(old_package) + " -> " + Printable(new_package) + "\n\n";
    std::size_t differing = 0;
    for (const auto& device : devices) differing += device.same() ? 0 : 1;
    out += "Summary: " + std::to_string(differing) + " of " + std::to_string(devices.size()) +
           " devices are installed or uninstalled differently with the new package\n";
    for (const auto& device : devices)
        out += "  " + device.board + " " + Model(device.codec_row) + ": " +
               (device.same() ? std::string("the same")
                              : std::to_string(device.options.size()) + " options, " +
                                    std::to_string(device.install.size()) + " install lines, " +
                                    std::to_string(device.uninstall.size()) + " uninstall lines differ") +
               "\n";
    for (const auto& device : devices) {
        if (device.same()) continue;
        out += "\n==> " + Printable(device.hardware_id) + ": board " + device.board + ", codec " + Model(device.codec_row) +
               "\n";
        for (const auto& option : device.options)
            out += "  option " + Printable(option.what) + ": " + Printable(option.was) + " -> " + Printable(option.now) + "\n";
        CallText(out, "InstallAudio", device.install);
        CallText(out, "UnInstallAudio", device.uninstall);
    }
    return out;
}

std::string DiffJson(const std::string& old_package, const std::string& new_package,
                     const std::vector<DeviceDifference>& devices) {
    Json::Array items;
    for (const auto& device : devices) {
        Json::Array options;
        for (const auto& option : device.options)
            options.emplace_back(Json::Object{{"name", option.what}, {"was", option.was}, {"now", option.now}});
        items.emplace_back(Json::Object{{"hardware_id", device.hardware_id},
                                        {"board", device.board},
                                        {"codec", device.codec_row < 0 ? Json() : Json(Model(device.codec_row))},
                                        {"same", device.same()},
                                        {"options", std::move(options)},
                                        {"install", CallJson(device.install)},
                                        {"uninstall", CallJson(device.uninstall)}});
    }
    return Json(Json::Object{{"schema_version", kJsonSchemaVersion},
                             {"old_package", old_package},
                             {"new_package", new_package},
                             {"devices", std::move(items)}})
               .Text() +
           "\n";
}

}  // namespace check
