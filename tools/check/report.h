// The check's result for a person (text, the previews laid out as the demo's report is) and for
// a build pipeline (one JSON document).
#pragma once

#include "analysis.h"

#include <string>

namespace check {

std::string TextReport(const std::string& package, const CheckResult& result);
std::string JsonReport(const std::string& package, const CheckResult& result);

// What a result of InstallAudio or UnInstallAudio means.
std::string ResultMeaning(LONG result);

}  // namespace check
