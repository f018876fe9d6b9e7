// docs/troubleshooting.md against the library's lists: a row for every code and every step that
// a line can name and for nothing else, the Windows errors and the status values that the lines
// carry with their right numbers, and example lines that begin with a code of the library.
#include "device/device_scan.h"
#include "platform/diagnostics.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> DocumentLines() {
    std::ifstream file(std::string(TESSEL_DOCS_DIR) + "/troubleshooting.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    EXPECT_FALSE(lines.empty()) << "docs/troubleshooting.md not read";
    return lines;
}

// The first cell of each table row below the heading `heading`, up to the next heading of its level
// or above; each name in backticks of it when `backticked`.
std::set<std::string> FirstCells(const std::vector<std::string>& lines, const std::string& heading, bool backticked) {
    std::set<std::string> cells;
    bool inside = false;
    for (const auto& line : lines) {
        if (line.starts_with("#")) {
            if (inside && line.find(' ') <= heading.find(' ')) break;
            inside = inside || line == heading;
            continue;
        }
        if (!inside || !line.starts_with("| ") || line.starts_with("|---")) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (!backticked) {
            cells.insert(cell);
            continue;
        }
        for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
            const std::size_t end = cell.find('`', at + 1);
            if (end == std::string::npos) break;
            cells.insert(cell.substr(at + 1, end - at - 1));
            at = end + 1;
        }
    }
    return cells;
}

template <typename List>
std::set<std::string> AsSet(const List& list) {
    std::set<std::string> out;
    for (std::string_view item : list) out.insert(std::string(item));
    return out;
}

TEST(TroubleshootingDocument, HasARowForEveryCodeOfTheLinesAndForNoOther) {
    const auto lines = DocumentLines();
    auto rows = FirstCells(lines, "### What each line means", true);
    rows.erase("Code");
    EXPECT_EQ(rows, AsSet(platform::kDiagnosticCodes));
}

TEST(TroubleshootingDocument, HasARowForEveryStepThatALineNamesAndForNoOther) {
    const auto lines = DocumentLines();
    auto rows = FirstCells(lines, "### The steps the lines name", true);
    rows.erase("Step");
    EXPECT_EQ(rows, AsSet(platform::kDiagnosticSteps));
}

TEST(TroubleshootingDocument, NamesEachWindowsErrorOfTheLinesByItsNumber) {
    struct Error {
        DWORD number;
        const char* name;
    };
    const Error errors[] = {
        {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"}, {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND"},
        {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},   {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION"},
        {ERROR_INVALID_NAME, "ERROR_INVALID_NAME"},     {193, "ERROR_BAD_EXE_FORMAT"},  // CreateProcessA's, which winsim does not declare
    };
    std::set<std::string> wanted;
    for (const auto& error : errors) wanted.insert(std::to_string(error.number) + " | `" + error.name + "`");
    std::set<std::string> rows;
    bool inside = false;
    for (const auto& line : DocumentLines()) {
        if (line.starts_with("#")) inside = line == "### Windows errors and status values";
        if (inside && line.starts_with("| ") && line[2] >= '0' && line[2] <= '9')
            rows.insert(line.substr(2, line.find(" |", line.find(" |", 2) + 2) - 2));
    }
    EXPECT_EQ(rows, wanted);
}

TEST(TroubleshootingDocument, GivesTheDeviceScansStatusesAsTheLibraryHasThem) {
    const auto rows = FirstCells(DocumentLines(), "### Windows errors and status values", true);
    for (SetupStatus status : {device::kScanNoDevice, device::kScanNoSetupLibrary, device::kScanNoDeviceList}) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
        EXPECT_TRUE(rows.count(text)) << text;
    }
}

TEST(TroubleshootingDocument, ItsExampleLinesBeginWithACodeOfTheLibrary) {
    const auto codes = AsSet(platform::kDiagnosticCodes);
    int examples = 0;
    for (const auto& line : DocumentLines()) {
        const std::size_t at = line.find(platform::kDiagnosticPrefix);
        if (line.starts_with("| ") || at == std::string::npos) continue;
        const std::size_t begin = at + platform::kDiagnosticPrefix.size();
        const std::string code = line.substr(begin, line.find(' ', begin) - begin);
        if (code.front() == '<') continue;  // the form of a line
        ++examples;
        EXPECT_TRUE(codes.count(code)) << line;
    }
    EXPECT_GT(examples, 0);
}

}  // namespace
