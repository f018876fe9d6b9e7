#include "command.h"

#include "analysis.h"
#include "diff.h"
#include "overrides.h"
#include "package_names.h"
#include "report.h"
#include "text.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>

#ifndef TESSEL_VERSION
#define TESSEL_VERSION "unknown"
#endif

namespace check {

namespace {

constexpr const char* kUsage =
    "Usage: tessel64-check PACKAGE_FOLDER [--hardware-id ID]... [--json | --sarif] [--fail-on LEVEL] [options]\n"
    "       tessel64-check --diff OLD_PACKAGE NEW_PACKAGE [--hardware-id ID]... [--json] [--data-only]\n";

constexpr const char* kHelp = R"(
Checks a driver package of the QEV HD audio codec before it ships, and previews, device by device,
what Tessel64.dll's InstallAudio and then UnInstallAudio will do with it. The library's own code
runs on a simulated 64-bit Windows that holds the package as read from PACKAGE_FOLDER (the folder
with qevudio.ini and QEVHDAud); nothing on this machine is written.

Findings: what the package's layout needs and lacks, what cannot be read or used as it stands,
what can never be reached, the mistakes builders make most often, and what the library passes
over in the package's text; each with a severity, a short code, the file, line and column, and a
reason (docs/package-check.md explains every code). The report opens with a summary of the
findings and of what each device's install changes. The preview lists what each call changes, grouped
by key and folder: the codec settings, the options in effect, the files copied and the merged
HTarn.ini, the shortcuts, the start-up entries, the mixer names and the Windows audio settings.

  --hardware-id ID   preview the device whose first hardware ID is ID, for example
                     HDAUDIO\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001; may be given
                     more than once. Without it: every board that the options sections and the
                     SID lines name, and one that the package does not name, each with a codec
                     model of each variant folder the package has
  --json             the findings and the previews as one JSON document (its shape:
                     docs/package-check.schema.json)
  --sarif            the findings as SARIF 2.1.0, for code-scanning services
  --fail-on LEVEL    the least severity that makes the exit status 1: error, warning (the
                     default) or note
  --overrides FILE   accept the findings that FILE's lines name, each "CODE[ FILE[:LINE]]: REASON":
                     they are reported apart, with the reason, and leave the exit status alone
  --data-only        the package's data before its build places the programs (Tessel64.dll,
                     PkgStage64.exe, Pelmet64.exe, qevhdcpl.cpl, HTarn.exe, QEVJDS.exe,
                     qevaudXP.exe): their absence is no finding, and the preview stands in for them
  --no-preview       the findings alone
  --diff OLD NEW     what the install and uninstall of each device do differently with the
                     package NEW than with OLD (each device that either package names): options,
                     results, programs started, registry values and files; exit status 0 when
                     nothing differs, 1 when something does
  --ignore CODE      report no finding with this code; may be given more than once
  --list-findings    the codes of the findings, with what each means
  --help             this text
  --version          the version of the library this check runs

Findings are errors (the install will do something other than the package asks for), warnings
(it most likely does) and notes (it does what was asked, in a way that is easily misread).

Exit status: 0 no finding at the --fail-on level or above, 1 such findings, 2 the package cannot
be read or the command line (or the overrides file) is wrong.
)";

enum class Format { Text, Json, Sarif };

struct Request {
    std::string package;
    bool diff = false;
    std::string new_package;  // --diff's second
    CheckSettings settings;
    Format format = Format::Text;
    Severity fail_on = Severity::Warning;
    std::set<std::string> ignored;
    std::vector<Override> overrides;
};

// Why a hardware ID cannot be a device's; empty when it can.
std::string WhyNoHardwareId(std::string_view id) {
    if (id.empty() || id.size() > kMaxHardwareIdLength)
        return "a hardware ID has 1 to " + std::to_string(kMaxHardwareIdLength) + " characters";
    for (char c : id)
        if (c <= ' ' || c > '~') return "a hardware ID is printable ASCII without spaces";
    return {};
}

// The request, or nullopt with `message` set (empty for a request that is already answered).
std::optional<Request> Parse(const std::vector<std::string>& args, std::ostream& out, std::string& message) {
    Request request;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--name=value" and "--name value" alike
        const auto value_of = [&](std::string_view name) -> std::optional<std::string> {
            if (arg.starts_with(std::string(name) + "=")) return arg.substr(name.size() + 1);
            if (arg != name) return std::nullopt;
            if (i + 1 == args.size()) {
                message = std::string(name) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (options_end || !arg.starts_with("-") || arg == "-") {
            if (request.diff && !request.package.empty() && request.new_package.empty()) {
                request.new_package = arg;
            } else if (!request.package.empty()) {
                message = request.diff ? "--diff takes two package folders, the old and the new"
                                       : "one package folder at a time: " + request.package + " and " + arg;
                return std::nullopt;
            } else {
                request.package = arg;
            }
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help" || arg == "-h") {
            out << kUsage << kHelp;
            return std::nullopt;
        } else if (arg == "--version") {
            out << "tessel64-check " << TESSEL_VERSION << "\n";
            return std::nullopt;
        } else if (arg == "--list-findings") {
            for (const auto& kind : FindingKinds()) out << kind.code << "\t" << kind.summary << "\n";
            return std::nullopt;
        } else if (arg == "--json" || arg == "--sarif") {
            const Format format = arg == "--json" ? Format::Json : Format::Sarif;
            if (request.format != Format::Text && request.format != format) {
                message = "--json and --sarif: one report at a time";
                return std::nullopt;
            }
            request.format = format;
        } else if (const auto level = value_of("--fail-on")) {
            const auto severity = SeverityNamed(*level);
            if (!severity) {
                message = "--fail-on " + *level + ": the levels are error, warning and note";
                return std::nullopt;
            }
            request.fail_on = *severity;
        } else if (const auto file = value_of("--overrides")) {
            std::string why;
            auto overrides = ReadOverrides(*file, why);
            if (!overrides) {
                message = why;
                return std::nullopt;
            }
            request.overrides.insert(request.overrides.end(), overrides->begin(), overrides->end());
        } else if (arg == "--diff") {
            if (!request.package.empty()) {
                message = "--diff comes before the two package folders";
                return std::nullopt;
            }
            request.diff = true;
        } else if (arg == "--data-only") {
            request.settings.data_only = true;
        } else if (arg == "--no-preview") {
            request.settings.preview = false;
        } else if (const auto id = value_of("--hardware-id")) {
            if (const std::string why = WhyNoHardwareId(*id); !why.empty()) {
                message = "--hardware-id " + *id + ": " + why;
                return std::nullopt;
            }
            request.settings.hardware_ids.push_back(*id);
        } else if (const auto code = value_of("--ignore")) {
            if (!IsFindingCode(*code)) {
                message = "--ignore " + *code + ": no finding has this code (--list-findings lists them)";
                return std::nullopt;
            }
            request.ignored.insert(*code);
        } else {
            if (message.empty()) message = "unknown option " + arg;
            return std::nullopt;
        }
        if (!message.empty()) return std::nullopt;
    }
    if (request.package.empty()) {
        message = "no package folder given";
        return std::nullopt;
    }
    if (request.diff && request.new_package.empty()) {
        message = "--diff takes two package folders, the old and the new";
        return std::nullopt;
    }
    if (request.diff && request.format == Format::Sarif) {
        message = "--diff writes text or --json";
        return std::nullopt;
    }
    return request;
}

// The driver package at `folder`, or nullopt with the reason on `err`.
std::optional<Package> ReadDriverPackage(const std::string& folder, std::ostream& err) {
    auto read = ReadPackage(folder);
    if (const auto* unreadable = std::get_if<Unreadable>(&read)) {
        err << "tessel64-check: " << unreadable->message << "\n";
        return std::nullopt;
    }
    Package& package = std::get<Package>(read);
    if (!package.HasFolder(kModuleFolder)) {
        err << "tessel64-check: \"" << Printable(folder) << "\" is no driver package: it has no " << kModuleFolder
            << " folder, the folder of the setup library (give the folder that holds " << kOptionsFile << " and "
            << kModuleFolder << ")\n";
        return std::nullopt;
    }
    return std::move(package);
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string message;
    const auto request = Parse(args, out, message);
    if (!request) {
        if (message.empty()) return kExitClean;
        err << "tessel64-check: " << message << "\n" << kUsage << "Try 'tessel64-check --help' for more.\n";
        return kExitUnreadable;
    }
    const std::optional<Package> package = ReadDriverPackage(request->package, err);
    if (!package) return kExitUnreadable;
    if (request->diff) {
        const std::optional<Package> changed = ReadDriverPackage(request->new_package, err);
        if (!changed) return kExitUnreadable;
        // the same devices for both: those that either package names, or those asked for
        CheckSettings settings = request->settings;
        if (settings.hardware_ids.empty()) {
            settings.preview = false;
            std::set<std::string> ids;
            for (const Package* each : {&*package, &*changed})
                for (const auto& id : CheckPackage(*each, settings).default_devices)
                    if (ids.insert(id).second) settings.hardware_ids.push_back(id);
        }
        settings.preview = true;
        const auto devices = ComparePreviews(CheckPackage(*package, settings), CheckPackage(*changed, settings));
        out << (request->format == Format::Json ? DiffJson(request->package, request->new_package, devices)
                                                : DiffText(request->package, request->new_package, devices));
        return std::all_of(devices.begin(), devices.end(), [](const DeviceDifference& d) { return d.same(); })
                   ? kExitClean
                   : kExitFindings;
    }
    CheckResult result = CheckPackage(*package, request->settings);
    std::erase_if(result.findings, [&](const Finding& finding) { return request->ignored.count(finding.code); });
    ApplyOverrides(request->overrides, result);
    switch (request->format) {
        case Format::Text:
            out << TextReport(request->package, result, request->fail_on);
            break;
        case Format::Json:
            out << JsonReport(request->package, result, request->fail_on);
            break;
        case Format::Sarif:
            out << SarifReport(request->package, result, TESSEL_VERSION);
            break;
    }
    return Fails(result, request->fail_on) ? kExitFindings : kExitClean;
}

}  // namespace check
