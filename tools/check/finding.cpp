#include "finding.h"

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
    FindingKind{kNoValueFile, "an index line names a value file that is not there"},
    FindingKind{kNoApplication, "a board gets the application, and a variant's HDATarn folder is missing"},
    FindingKind{kNoApplicationProgram, "a program that the shortcuts or start-up values start is missing"},
    FindingKind{kNoMixerNames, "a board gets mixer names, and a variant's MixNamMd.ini is missing"},
    FindingKind{kUnusableEntry, "a name Windows cannot hold, or an entry that is not a file or a folder"},
    FindingKind{kFileTooLarge, "a file too large for what the library does with it"},
    FindingKind{kSectionNeverRead, "a section of qevudio.ini that no board reads"},
    FindingKind{kOverlayNeverMerged, "a settings overlay that no board merges"},
    FindingKind{kUnknownBoard, "an options section or overlay for a board that no index line or section names"},
};

}  // namespace

std::span<const FindingKind> FindingKinds() { return kKinds; }

std::string FindingText(const Finding& finding) {
    std::string text;
    if (!finding.file.empty()) {
        text = finding.file;
        if (finding.line > 0) text += ":" + std::to_string(finding.line);
        text += ": ";
    }
    return text + finding.code + ": " + finding.reason;
}

}  // namespace check
