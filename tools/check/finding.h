// What the check finds in a package: a short stable code, the package file (and line) it is
// about, and a one-line reason. docs/package-check.md has a paragraph on each code.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// How much a finding matters: an error means the install will do something other than the package
// asks for; a warning, that it most likely does; a note, that it does what was asked, in a way
// that is easily misread.
enum class Severity { Note, Warning, Error };

std::string_view SeverityName(Severity severity);  // "note", "warning", "error"
std::optional<Severity> SeverityNamed(std::string_view name);

struct Finding {
    std::string code;
    std::string file;   // below the package root, "\"-separated; empty for the package as a whole
    unsigned line = 0;  // of that file, from 1; 0 for the file as a whole
    std::string reason;
    unsigned column = 0;  // of that line, from 1 (bytes); 0 where none is known
    std::optional<Severity> severity;  // the code's own where none is given
    std::vector<std::string> notes;    // what the library says of the same place, as it says it
    auto operator<=>(const Finding&) const = default;
};

// The severity of `finding`: its own, else its code's.
Severity SeverityOf(const Finding& finding);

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
inline constexpr std::string_view kNameNotAnsi = "name-not-ansi";
// What can never be reached.
inline constexpr std::string_view kSectionNeverRead = "section-never-read";
inline constexpr std::string_view kOverlayNeverMerged = "overlay-never-merged";
inline constexpr std::string_view kUnknownBoard = "unknown-board";
inline constexpr std::string_view kSectionIdLength = "section-id-length";
// What builders most often get wrong in the text, though the library reads it as it stands.
inline constexpr std::string_view kOptionUnknown = "option-unknown";
inline constexpr std::string_view kOptionNotZeroOrOne = "option-not-zero-or-one";
inline constexpr std::string_view kNoDefaultSection = "no-default-section";
inline constexpr std::string_view kDuplicateSection = "duplicate-section";
inline constexpr std::string_view kDuplicateKey = "duplicate-key";
inline constexpr std::string_view kEmptyFile = "empty-file";
inline constexpr std::string_view kCommentIsLive = "comment-is-live";
inline constexpr std::string_view kValueDataTooLong = "value-data-too-long";
inline constexpr std::string_view kMixerNameSpaces = "mixer-name-spaces";
inline constexpr std::string_view kMixerNameEmpty = "mixer-name-empty";
inline constexpr std::string_view kMixerNameUnknown = "mixer-name-unknown";

struct FindingKind {
    std::string_view code;
    std::string_view summary;
    Severity severity;
};

// Every code the check reports, with what it means in a few words.
std::span<const FindingKind> FindingKinds();
bool IsFindingCode(std::string_view code);

// The file of `finding` as editors and CI open it: the package folder as given (`package`), then
// the file below it, with "/" throughout; empty for the package as a whole.
std::string FindingPath(std::string_view package, const Finding& finding);

// "path:line:column: severity: code: reason", as compilers write theirs (FindingPath); the path,
// line and column only where there are.
std::string FindingText(std::string_view package, const Finding& finding);

}  // namespace check
