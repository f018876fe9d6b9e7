#include "platform/diagnostics.h"

#include <winsim/machine.h>

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

using platform::Diagnostic;
using ::testing::ElementsAre;

namespace {

// The returned length leaves the terminator out, which the comparison with strlen checks. The size
// must be at least 1, or there is no room for the zero byte that strlen stops at.
std::string Line(const Diagnostic& event, std::size_t size = platform::kDiagnosticLineSize) {
    std::vector<char> buffer(size + 1, '\xbd');  // one sentinel byte past the given size
    const std::size_t length = platform::FormatDiagnostic(event, buffer.data(), size);
    EXPECT_EQ(buffer[size], '\xbd') << "written past the buffer";
    EXPECT_EQ(std::strlen(buffer.data()), length);
    return std::string(buffer.data(), length);
}

TEST(DiagnosticsTest, ALineNamesTheCodeThePlaceTheReasonAndTheError) {
    struct Case {
        Diagnostic event;
        const char* line;
    };
    const Case cases[] = {
        // 0: package text, with its line
        {{"value-line-short", "C:\\Pkg\\QEVHDAud\\Present\\IniFiles\\Caps.ini", 3, "", "", "fewer than four words", 0},
         "Tessel64: value-line-short C:\\Pkg\\QEVHDAud\\Present\\IniFiles\\Caps.ini:3: fewer than four words\n"},
        // 1: a file as a whole
        {{"value-file-missing", "C:\\Pkg\\X.ini", 0, "", "", "no such file", 2},
         "Tessel64: value-file-missing C:\\Pkg\\X.ini: no such file (error 2)\n"},
        // 2: a step and what it acted on, with the Windows error
        {{"step-failed", "", 0, "RunProgram", "\"C:\\P\\PkgStage64.exe\" 1", "did not start", 193},
         "Tessel64: step-failed RunProgram \"C:\\P\\PkgStage64.exe\" 1: did not start (error 193)\n"},
        // 3: a step alone
        {{"no-device", "", 0, "InstallAudio", "", "none", 0}, "Tessel64: no-device InstallAudio: none\n"},
        // 4: a file goes before the step
        {{"overlay-empty", "C:\\A.ini", 7, "MergeIniFile", "T", "r", 0}, "Tessel64: overlay-empty C:\\A.ini:7: r\n"},
        // 5: nothing given but the code
        {{"code", "", 0, "", "", "", 0}, "Tessel64: code : \n"},
    };
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Line(cases[row].event), cases[row].line);
    }
}

TEST(DiagnosticsTest, ALineTooLongIsCutInItsReasonAndKeepsItsCodePlaceAndError) {
    const std::string reason(3000, 'r');
    const std::string subject = "\"C:\\P\\PkgStage64.exe\" 1";
    struct Case {
        const char* label;
        Diagnostic event;
        std::string begins, ends;
    };
    const Case cases[] = {
        {"package text", {"code", "C:\\F.ini", 1, "", "", reason, 5}, "Tessel64: code C:\\F.ini:1: rrr",
         "rrr... (error 5)\n"},
        {"a step", {"step-failed", "", 0, "RunProgram", subject, reason, 193},
         "Tessel64: step-failed RunProgram " + subject + ": rrr", "rrr... (error 193)\n"},
        {"no error", {"code", "", 0, "Step", "", reason, 0}, "Tessel64: code Step: rrr", "rrr...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string cut = Line(c.event);
        EXPECT_EQ(cut.size(), platform::kDiagnosticLineSize - 1);
        EXPECT_TRUE(cut.starts_with(c.begins)) << cut.substr(0, 80);
        EXPECT_TRUE(cut.ends_with(c.ends)) << cut.substr(cut.size() - 40);
    }
    // a line that just fits is not cut
    const std::string longest(platform::kDiagnosticLineSize - 1 - std::string_view("Tessel64: c S: \n").size(), 'r');
    const Diagnostic fits{"c", "", 0, "S", "", longest, 0};
    EXPECT_EQ(Line(fits).find("..."), std::string::npos);
    EXPECT_EQ(Line(fits).size(), platform::kDiagnosticLineSize - 1);
}

TEST(DiagnosticsTest, ABufferTooSmallEvenForThePlaceStillGetsALine) {
    const Diagnostic event{"code", "C:\\F.ini", 1, "", "", "why", 5};
    const std::string full = Line(event);
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{20}}) {
        SCOPED_TRACE(size);
        const std::string cut = Line(event, size);
        EXPECT_EQ(cut.size(), size - 1);
        if (size >= 2) {
            EXPECT_EQ(cut.substr(0, size - 2), full.substr(0, size - 2));
            EXPECT_EQ(cut.back(), '\n');
        }
    }
    EXPECT_EQ(platform::FormatDiagnostic(event, nullptr, 10), 0u);
}

TEST(DiagnosticsTest, WithinACallAnEventIsReportedOnceAndOutsideEveryTime) {
    winsim::Machine m;
    const auto report_twice = [] {
        platform::ReportStep("step-failed", "DeleteTree", "C:\\A\\held.exe", "not deleted", 32);
        platform::ReportStep("step-failed", "DeleteTree", "C:\\A\\held.exe", "not deleted", 32);
        platform::ReportStep("step-failed", "DeleteTree", "C:\\A\\held.exe", "not deleted", 5);  // another error
    };
    {
        const platform::ScopedDiagnosticCall call;
        report_twice();
    }
    EXPECT_EQ(m.debug_output().size(), 2u);
    {
        const platform::ScopedDiagnosticCall call;
        report_twice();
    }
    EXPECT_EQ(m.debug_output().size(), 4u);
    report_twice();
    EXPECT_EQ(m.debug_output().size(), 7u);
}

TEST(DiagnosticsTest, WithoutASinkEachEventIsOneLineOfDebugOutput) {
    winsim::Machine m;
    platform::ReportText("first", "C:\\A.ini", 2, "one");
    platform::ReportStep("second", "UnInstallAudio", "", "two", 5);
    EXPECT_THAT(m.debug_output(),
                ElementsAre("Tessel64: first C:\\A.ini:2: one\n", "Tessel64: second UnInstallAudio: two (error 5)\n"));
}

TEST(DiagnosticsTest, AReportKeepsTheLastErrorThatDebugOutputChanges) {
    winsim::Machine m;
    SetLastError(ERROR_NO_MORE_FILES);
    // The direct call proves that debug output on this machine does change the last error;
    // otherwise the check on ReportStep would show nothing.
    OutputDebugStringA("bare\n");
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    SetLastError(ERROR_NO_MORE_FILES);
    platform::ReportStep("code", "step", "", "why");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST(DiagnosticsTest, DebugOutputCannotFailAndIsNotAFaultableCall) {
    winsim::Machine m;
    m.fail({});  // every faultable call fails
    const auto before = m.faultable_calls();
    platform::ReportStep("code", "step", "", "why");
    EXPECT_EQ(m.faultable_calls(), before);
    EXPECT_EQ(m.debug_output().size(), 1u);
}

// The context is the list given to the sink's constructor. Code and file are copied into a new
// string, so an entry outlives its event.
void Collect(const Diagnostic& event, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(event.code) + " " + std::string(event.file));
    SetLastError(ERROR_ACCESS_DENIED);  // a sink that calls Windows
}

TEST(DiagnosticsTest, ASinkTakesTheEventsForItsLifeAndPutsTheOneBeforeItBack) {
    winsim::Machine m;
    std::vector<std::string> outer, inner;
    {
        const platform::ScopedDiagnosticSink outer_sink(Collect, &outer);
        platform::ReportText("a", "F1", 1, "");
        {
            const platform::ScopedDiagnosticSink inner_sink(Collect, &inner);
            SetLastError(ERROR_MORE_DATA);
            platform::ReportText("b", "F2", 1, "");
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
        }
        platform::ReportText("c", "F3", 1, "");
    }
    // Both sinks have ended, so this event goes to debug output. It is the single line there
    // because a sink takes events in place of debug output.
    platform::ReportStep("d", "S", "", "");
    EXPECT_THAT(outer, ElementsAre("a F1", "c F3"));
    EXPECT_THAT(inner, ElementsAre("b F2"));
    EXPECT_THAT(m.debug_output(), ElementsAre("Tessel64: d S: \n"));
}

}  // namespace
