// What the check finds in a package: a short stable code, the package file (and line) it is
// about, and a one-line reason. docs/package-check.md has a paragraph on each code.
#pragma once

#include <compare>
#include <span>
#include <string>
#include <string_view>

namespace check {

struct Finding {
    std::string code;
    std::string file;   // below the package root, "\"-separated; empty for the package as a whole
    unsigned line = 0;  // of that file, from 1; 0 for the file as a whole
    std::string reason;
    auto operator<=>(const Finding&) const = default;
};

// ---- The codes ----
// What the layout needs and lacks.
inline constexpr std::string_view kNoLibrary = "no-library";
inline constexpr std::string_view kNoInstallerTool = "no-installer-tool";
inline constexpr std::string_view kNoBusDriverTool = "no-bus-driver-tool";
inline constexpr std::string_view kNoApplet = "no-applet";
inline constexpr std::string_view kNoOptionsFile = "no-options-file";
inline constexpr std::string_view kNoVariantFolder = "no-variant-folder";
inline constexpr std::string_view kNoCodecSettings = "no-codec-settings";
inline constexpr std::string_view kNoApplication = "no-application";
inline constexpr std::string_view kNoApplicationProgram = "no-application-program";
inline constexpr std::string_view kNoMixerNames = "no-mixer-names";
// What cannot be read or used as it stands.
inline constexpr std::string_view kUnusableEntry = "unusable-entry";
inline constexpr std::string_view kFileTooLarge = "file-too-large";
// What can never be reached.
inline constexpr std::string_view kSectionNeverRead = "section-never-read";
inline constexpr std::string_view kOverlayNeverMerged = "overlay-never-merged";
inline constexpr std::string_view kUnknownBoard = "unknown-board";

struct FindingKind {
    std::string_view code;
    std::string_view summary;
};

// Every code the check reports, with what it means in a few words.
std::span<const FindingKind> FindingKinds();
bool IsFindingCode(std::string_view code);

// "file:line: code: reason", as compilers write theirs; the file and line only where there are.
std::string FindingText(const Finding& finding);

}  // namespace check
