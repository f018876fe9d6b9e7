#include "finding.h"

#include "platform/diagnostics.h"

#include <algorithm>
#include <array>

namespace check {

namespace {

constexpr std::array kKinds = {
    FindingKind{kNoLibrary, "the setup library QEVHDAud\\Tessel64.dll is missing", Severity::Error},
    FindingKind{kNoInstallerTool, "the installer tool QEVHDAud\\PkgStage64.exe is missing", Severity::Error},
    FindingKind{kNoBusDriverTool, "the bus driver tool QEVHDAud\\HDBusDrv\\Pelmet64.exe is missing", Severity::Warning},
    FindingKind{kNoApplet, "a board gets the applet, and QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl is missing", Severity::Error},
    FindingKind{kNoOptionsFile, "the setup options file qevudio.ini is missing", Severity::Error},
    FindingKind{kNoVariantFolder, "a variant folder (QEVHDAud\\Legacy, QEVHDAud\\Present) is missing", Severity::Error},
    FindingKind{kNoCodecSettings, "a variant's IniFiles folder or one of its index files is missing", Severity::Error},
    FindingKind{kNoApplication, "a board gets the application, and a variant's HDATarn folder is missing", Severity::Error},
    FindingKind{kNoApplicationProgram, "a program that the shortcuts or start-up values start is missing", Severity::Error},
    FindingKind{kNoMixerNames, "a board gets mixer names, and a variant's MixNamMd.ini is missing", Severity::Error},
    FindingKind{kUnusableEntry, "a name Windows cannot hold, or an entry that is not a file or a folder", Severity::Error},
    FindingKind{kFileTooLarge, "a file too large for what the library does with it", Severity::Error},
    FindingKind{kNameNotAnsi, "an application file whose name the ANSI code page cannot hold, which is not copied", Severity::Error},
    FindingKind{kSectionNeverRead, "a section of qevudio.ini that no board reads", Severity::Warning},
    FindingKind{kOverlayNeverMerged, "a settings overlay that no board merges", Severity::Warning},
    FindingKind{kUnknownBoard, "an options section or overlay for a board that no index line or section names", Severity::Warning},
    FindingKind{kSectionIdLength, "an options section named for an ID one digit short or long", Severity::Warning},
    // what builders most often get wrong, though the library reads it as it stands
    FindingKind{kOptionUnknown, "an option name that the library never reads", Severity::Warning},
    FindingKind{kOptionNotZeroOrOne, "an option value that is neither 0 nor 1, where only 1 switches the step on", Severity::Warning},
    FindingKind{kNoDefaultSection, "qevudio.ini has no [Install] section for the boards it does not name", Severity::Warning},
    FindingKind{kDuplicateSection, "a section of qevudio.ini given twice: only the first is read", Severity::Warning},
    FindingKind{kDuplicateKey, "an option given twice in its section: only the first is read", Severity::Warning},
    FindingKind{kEmptyFile, "an empty index, value, mixer names or settings file", Severity::Warning},
    FindingKind{kCommentIsLive, "a line that looks commented out, and that the library reads all the same", Severity::Warning},
    FindingKind{kValueDataTooLong, "value data of more than eight hexadecimal digits, which reads FFFFFFFF", Severity::Error},
    FindingKind{kMixerNameSpaces, "a mixer name that begins or ends with a space or tab, which belongs to the name", Severity::Warning},
    FindingKind{kMixerNameEmpty, "a mixer mapping to the empty name", Severity::Warning},
    FindingKind{kMixerNameUnknown, "a mixer mapping whose old name no category of the preview's machine has", Severity::Note},
    // what the library passes over in the package's text, as it reports it
    FindingKind{platform::kUtf16Text, "a text file of 16-bit text, which the library reads as 8-bit text", Severity::Error},
    FindingKind{platform::kLoneCarriageReturns, "a text file whose lines end in a carriage return alone", Severity::Error},
    FindingKind{platform::kLineTooLong, "a line longer than its reader's piece, which cuts what the reader looks for", Severity::Error},
    FindingKind{platform::kSidLineShort, "an SID line of fewer than four words", Severity::Warning},
    FindingKind{platform::kSidLineNoFile, "an SID line that applies to a board and names no value file", Severity::Error},
    FindingKind{platform::kValueFileMissing, "an SID line names a value file that does not open", Severity::Error},
    FindingKind{platform::kValueFileTooLong, "a value file of more than 255 value lines", Severity::Error},
    FindingKind{platform::kValueLineShort, "a value line of fewer than four words", Severity::Warning},
    FindingKind{platform::kValueNameTooLong, "a value name of more than 63 characters", Severity::Error},
    FindingKind{platform::kValueTypeUnknown, "a value type other than 4 (REG_DWORD) and 3 (REG_BINARY)", Severity::Error},
    FindingKind{platform::kOptionsSectionMissing, "qevudio.ini names a board whose section it does not have", Severity::Error},
    FindingKind{platform::kOptionNotANumber, "an option whose value is not a decimal number", Severity::Error},
    FindingKind{platform::kMixerLineComment, "a mixer mapping with a \";\", which makes it a comment", Severity::Warning},
    FindingKind{platform::kMixerLineOneName, "a mixer mapping of one name", Severity::Warning},
    FindingKind{platform::kOverlayEmpty, "an empty settings overlay", Severity::Warning},
    FindingKind{platform::kOverlayLineOutside, "a key line of an overlay before its first section header", Severity::Warning},
    FindingKind{platform::kOverlayHeaderOpen, "a section header of an overlay without its \"]\"", Severity::Warning},
};

}  // namespace

std::span<const FindingKind> FindingKinds() { return kKinds; }

bool IsFindingCode(std::string_view code) {
    return std::any_of(kKinds.begin(), kKinds.end(), [&](const FindingKind& kind) { return kind.code == code; });
}

std::string_view SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            break;
    }
    return "note";
}

std::optional<Severity> SeverityNamed(std::string_view name) {
    for (Severity severity : {Severity::Error, Severity::Warning, Severity::Note})
        if (SeverityName(severity) == name) return severity;
    return std::nullopt;
}

Severity SeverityOf(const Finding& finding) {
    if (finding.severity) return *finding.severity;
    for (const auto& kind : kKinds)
        if (kind.code == finding.code) return kind.severity;
    return Severity::Error;
}

std::string FindingPath(std::string_view package, const Finding& finding) {
    if (finding.file.empty()) return {};
    std::string path(package);
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (!path.empty() && path != "/") path += '/';
    path += finding.file;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string FindingText(std::string_view package, const Finding& finding) {
    std::string text = FindingPath(package, finding);
    if (!text.empty()) {
        if (finding.line > 0) {
            text += ':' + std::to_string(finding.line);
            if (finding.column > 0) text += ':' + std::to_string(finding.column);
        }
        text += ": ";
    }
    text += SeverityName(SeverityOf(finding));
    text += ": ";
    text += finding.code;
    text += ": ";
    text += finding.reason;
    return text;
}

}  // namespace check
