// The library's one diagnostic channel: what it passes over in the package (a line, a value, a
// file, an option, an overlay, a mixer mapping) and which step of a sequence failed, one event
// at a time. Nothing else changes for it: no file, no registry value, no result. In the DLL each
// event becomes one line of debug output (OutputDebugStringA), which a debugger or a debug-output
// viewer shows and which costs next to nothing when none listens; a program that runs the
// library in its own process, as the package check does, collects the events instead.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <string_view>

namespace platform {

// One event. Its texts need to live only until Report returns.
struct Diagnostic {
    std::string_view code;     // short and stable, lower case with hyphens: what happened (below)
    std::string_view file;     // the package file, for an event about package text; else empty
    DWORD line = 0;            // the line of that file, counted from 1; 0 for the file as a whole
    std::string_view step;     // the step of a sequence, for an event that is not about package text
    std::string_view subject;  // what the step acted on: a key, a path, a command line; may be empty
    std::string_view reason;   // why, in one line
    DWORD error = 0;           // the Windows error of the failed call, 0 when there is none
};

// ---- The codes ----
// Each code once, its constant beside its text: the constants and kDiagnosticCodes are both made
// from this list, so no code can be reported that the documents and the tests do not know.
#define TESSEL_DIAGNOSTIC_CODES(CODE) \
    /* Package text passed over: the file and line say where. */ \
    CODE(kUtf16Text, "utf16-text")                            /* a file of 16-bit text */ \
    CODE(kLoneCarriageReturns, "cr-line-ends")                /* lines ended by CR alone */ \
    CODE(kLineTooLong, "line-too-long")                       /* a line longer than a piece, split */ \
    CODE(kSidLineShort, "sid-line-short")                     /* an SID line of fewer than four words */ \
    CODE(kSidLineNoFile, "sid-line-no-file")                  /* an applying SID line of fewer than six */ \
    CODE(kValueFileMissing, "value-file-missing")             /* named by an applying SID line */ \
    CODE(kValueFileTooLong, "value-file-too-long")            /* a 256th value line */ \
    CODE(kValueLineShort, "value-line-short")                 /* a value line of fewer than four words */ \
    CODE(kValueNameTooLong, "value-name-too-long")            /* a name of more than 63 characters */ \
    CODE(kValueTypeUnknown, "value-type-unknown")             /* neither 4 nor 3 */ \
    CODE(kOptionsFileMissing, "options-file-missing") \
    CODE(kOptionsSectionMissing, "options-section-missing")   /* named, but no such section */ \
    CODE(kOptionsSectionCase, "options-section-case")         /* the board's in another letter case */ \
    CODE(kOptionsInstallMissing, "options-install-missing")   /* [Install] read, and not there */ \
    CODE(kOptionNotANumber, "option-not-a-number") \
    CODE(kMixerNamesMissing, "mixer-names-missing") \
    CODE(kMixerLineComment, "mixer-line-comment")             /* "-->" with a ";" */ \
    CODE(kMixerLineOneName, "mixer-line-one-name") \
    CODE(kOverlayEmpty, "overlay-empty") \
    CODE(kOverlayLineOutside, "overlay-line-outside")         /* a key line in no section */ \
    CODE(kOverlayHeaderOpen, "overlay-header-open")           /* "[" without "]" */ \
    CODE(kNameNotPlain, "name-not-plain")                     /* a listed name that is no single component */ \
    /* Steps of the sequences: the step, and what it acted on, say where. */ \
    CODE(kCallStart, "call-start")                            /* an export begins: its version and its own path */ \
    CODE(kCallEnd, "call-end")                                /* an export ends: the same, and its result */ \
    CODE(kPackagePathNotAnsi, "package-path-not-ansi")        /* its ANSI path names no folder */ \
    CODE(kStepFailed, "step-failed")                          /* a call failed; the step goes on or ends as it does */ \
    CODE(kNoDevice, "no-device") \
    CODE(kUnknownCodec, "unknown-codec")                      /* a device ID that no table row has */ \
    CODE(kNoSubsystemId, "no-subsystem-id")                   /* a hardware ID without "SUBSYS_" */ \
    CODE(kInstallerToolFailed, "installer-tool-failed")       /* its result value is 0 */ \
    CODE(kInstallerToolNoResult, "installer-tool-no-result") \
    CODE(kInfRemovedThroughStore, "inf-removed-through-store") /* SetupUninstallOEMInfA */ \
    CODE(kInfDeletedDirectly, "inf-deleted-directly")         /* not through the store, and why */

#define TESSEL_DIAGNOSTIC_CONSTANT(name, text) inline constexpr std::string_view name = text;
TESSEL_DIAGNOSTIC_CODES(TESSEL_DIAGNOSTIC_CONSTANT)
#undef TESSEL_DIAGNOSTIC_CONSTANT

// Every code above, for the documents that explain them and the tests that hold them to it.
inline constexpr std::string_view kDiagnosticCodes[] = {
#define TESSEL_DIAGNOSTIC_LISTED(name, text) name,
    TESSEL_DIAGNOSTIC_CODES(TESSEL_DIAGNOSTIC_LISTED)
#undef TESSEL_DIAGNOSTIC_LISTED
};
#undef TESSEL_DIAGNOSTIC_CODES

// Every step that an event names, for the same documents and tests: the exports, the library's
// own functions and the Windows calls whose names the lines carry.
inline constexpr std::string_view kDiagnosticSteps[] = {
    "InstallAudio",          "UnInstallAudio",         "ClearMediaClassSettings", "RegDeleteKeyA",
    "SHGetSpecialFolderPathA", "UpdateOldBusDriver",   "SetAudioServiceAutoStart", "FindCodecDevice",
    "SelectCodec",           "FormSubsysId",           "ImportCodecIni",          "RunProgram",
    "UpdaterSucceeded",      "RollbackDriverInstall",  "ClearUpdaterError",       "ChooseOptionsSection",
    "ReadSetupOption",       "DeployControlPanelApp",  "CopyTree",                "MergeIniFile",
    "CreateShortcut",        "ApplyMixerNames",        "SetRecordingDefault",     "EnableVolumeTrayIcon",
    "WriteDirectSoundDefaults", "SetDirectSoundEmulated", "DeleteFile",          "DeleteTree",
    "listing",               "DeviceIdStem",           "RemoveControlPanelApp",   "ScheduleUpdaterDelete",
    "RemoveOemInfsByScan",   "RemoveOemInfsByRegistry", "SetupUninstallOEMInfA", "ReenumerateDevices",
};

// Receives the events in place of the debug output; `context` is the one given with it.
using DiagnosticSink = void (*)(const Diagnostic& event, void* context);

// What begins each line of the library's debug output.
inline constexpr std::string_view kDiagnosticPrefix = "Tessel64: ";

// The room a line takes at most, its terminator included; a longer line is cut.
inline constexpr std::size_t kDiagnosticLineSize = 1024;

// Sends one event to the sink of the moment, or as one line of debug output when there is none;
// within a call of an export, only the first time it is reported.
// GetLastError reads afterwards as it read before: the code around a report may still look at
// the error of its own last call, and OutputDebugStringA does not keep it.
void Report(const Diagnostic& event);

// Something of the package's text passed over, at `line` of `file` (0: the file as a whole).
void ReportText(std::string_view code, std::string_view file, DWORD line, std::string_view reason, DWORD error = 0);

// A step that failed or found what it needs missing: the step, what it acted on, why.
void ReportStep(std::string_view code, std::string_view step, std::string_view subject, std::string_view reason,
                DWORD error = 0);

// The event's line of debug output, terminated, into `buffer` of `size` bytes: "Tessel64: <code>
// <file>:<line>: <reason> (error <n>)\n" for package text (without ":<line>" for the file as a
// whole), "Tessel64: <code> <step> <subject>: <reason> (error <n>)\n" otherwise; without the
// error part when there is no error. A line too long for the buffer is cut in its reason, which
// then ends in "...", so that the code, the place and the error stay; only a place too long for
// the buffer by itself is cut too. The line always ends in a line feed. Returns the length
// written, the terminator not counted.
std::size_t FormatDiagnostic(const Diagnostic& event, char* buffer, std::size_t size);

// One call of an export, for the holder's life: an event reported in it once is not reported
// again until the call ends (a file held open that two steps fail to delete, an option read
// twice), so that a capture holds each thing that went wrong once. Outside a call every event is
// reported.
class ScopedDiagnosticCall {
public:
    ScopedDiagnosticCall();
    ~ScopedDiagnosticCall();
    ScopedDiagnosticCall(const ScopedDiagnosticCall&) = delete;
    ScopedDiagnosticCall& operator=(const ScopedDiagnosticCall&) = delete;

private:
    bool previous_in_call_;
};

// Sends the events to `sink` for the holder's life, in place of the one before it, which it
// puts back at the end. The channel is process-wide, like the sequences that use it.
class ScopedDiagnosticSink {
public:
    ScopedDiagnosticSink(DiagnosticSink sink, void* context);
    ~ScopedDiagnosticSink();
    ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
    ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
    DiagnosticSink previous_sink_;
    void* previous_context_;
};

}  // namespace platform
