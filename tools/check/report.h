// The check's result for a person (text, the previews laid out as the demo's report is) and for
// a build pipeline (one JSON document).
#pragma once

#include "analysis.h"

#include <string>

namespace check {

// The version of the JSON document's shape (docs/package-check.schema.json): a new member keeps
// it, a member taken away or changed in meaning raises it.
inline constexpr int kJsonSchemaVersion = 2;

// `fail_on`: the least severity that makes the exit code 1, which the summary says.
std::string TextReport(const std::string& package, const CheckResult& result, Severity fail_on);
std::string JsonReport(const std::string& package, const CheckResult& result, Severity fail_on);
// SARIF 2.1.0 for code-scanning services: a rule per code, a result per finding (the overridden
// ones as suppressed), each with its path as given and its region.
std::string SarifReport(const std::string& package, const CheckResult& result, std::string_view version);

// Whether `result` holds a finding of at least `fail_on`.
bool Fails(const CheckResult& result, Severity fail_on);

// What a result of InstallAudio or UnInstallAudio means.
std::string ResultMeaning(LONG result);

}  // namespace check
