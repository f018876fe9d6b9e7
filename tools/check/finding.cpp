#include "finding.h"

#include "platform/diagnostics.h"

#include <algorithm>
#include <array>

namespace check {

namespace {

constexpr std::array kKinds = {
    FindingKind{kNoLibrary, "the setup library QEVHDAud\\Tessel64.dll is missing"},
    FindingKind{kNoInstallerTool, "the installer tool QEVHDAud\\PkgStage64.exe is missing"},
    FindingKind{kNoBusDriverTool, "the bus driver tool QEVHDAud\\HDBusDrv\\Pelmet64.exe is missing"},
    FindingKind{kNoApplet, "a board gets the applet, and QEVHDAud\\CPLFiles\\x64\\qevhdcpl.cpl is missing"},
    FindingKind{kNoOptionsFile, "the setup options file qevudio.ini is missing"},
    FindingKind{kNoVariantFolder, "a variant folder (QEVHDAud\\Legacy, QEVHDAud\\Present) is missing"},
    FindingKind{kNoCodecSettings, "a variant's IniFiles folder or one of its index files is missing"},
    FindingKind{kNoApplication, "a board gets the application, and a variant's HDATarn folder is missing"},
    FindingKind{kNoApplicationProgram, "a program that the shortcuts or start-up values start is missing"},
    FindingKind{kNoMixerNames, "a board gets mixer names, and a variant's MixNamMd.ini is missing"},
    FindingKind{kUnusableEntry, "a name Windows cannot hold, or an entry that is not a file or a folder"},
    FindingKind{kFileTooLarge, "a file too large for what the library does with it"},
    FindingKind{kSectionNeverRead, "a section of qevudio.ini that no board reads"},
    FindingKind{kOverlayNeverMerged, "a settings overlay that no board merges"},
    FindingKind{kUnknownBoard, "an options section or overlay for a board that no index line or section names"},
    // what the library passes over in the package's text, as it reports it
    FindingKind{platform::kUtf16Text, "a text file of 16-bit text, which the library reads as 8-bit text"},
    FindingKind{platform::kLoneCarriageReturns, "a text file whose lines end in a carriage return alone"},
    FindingKind{platform::kLineTooLong, "a line longer than its reader's piece, which cuts what the reader looks for"},
    FindingKind{platform::kSidLineShort, "an SID line of fewer than four words"},
    FindingKind{platform::kSidLineNoFile, "an SID line that applies to a board and names no value file"},
    FindingKind{platform::kValueFileMissing, "an SID line names a value file that does not open"},
    FindingKind{platform::kValueFileTooLong, "a value file of more than 255 value lines"},
    FindingKind{platform::kValueLineShort, "a value line of fewer than four words"},
    FindingKind{platform::kValueNameTooLong, "a value name of more than 63 characters"},
    FindingKind{platform::kValueTypeUnknown, "a value type other than 4 (REG_DWORD) and 3 (REG_BINARY)"},
    FindingKind{platform::kOptionsSectionMissing, "qevudio.ini names a board whose section it does not have"},
    FindingKind{platform::kOptionNotANumber, "an option whose value is not a decimal number"},
    FindingKind{platform::kMixerLineComment, "a mixer mapping with a \";\", which makes it a comment"},
    FindingKind{platform::kMixerLineOneName, "a mixer mapping of one name"},
    FindingKind{platform::kOverlayEmpty, "an empty settings overlay"},
    FindingKind{platform::kOverlayLineOutside, "a key line of an overlay before its first section header"},
    FindingKind{platform::kOverlayHeaderOpen, "a section header of an overlay without its \"]\""},
};

}  // namespace

std::span<const FindingKind> FindingKinds() { return kKinds; }

bool IsFindingCode(std::string_view code) {
    return std::any_of(kKinds.begin(), kKinds.end(), [&](const FindingKind& kind) { return kind.code == code; });
}

std::string FindingText(const Finding& finding) {
    std::string text;
    if (!finding.file.empty()) {
        text = finding.file;
        if (finding.line > 0) {
            text += ':';
            text += std::to_string(finding.line);
        }
        text += ": ";
    }
    text += finding.code;
    text += ": ";
    text += finding.reason;
    return text;
}

}  // namespace check
