// The options file and the application's settings file saved as Windows editors save them: as
// UTF-16 with its byte-order mark, with a UTF-8 byte-order mark, or with lines ended by a carriage
// return alone. The profile reader and writer read and write each of them as text (as Wine's do);
// the library's own search of the options file reads them as 8-bit text. The findings and the
// preview of board 1A2B3C4D say what follows, and nothing that does not.
#include "package_copy.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using check_testing::PackageCopy;

constexpr const char* kOptions = "qevudio.ini";
constexpr const char* kSettings = "QEVHDAud\\Present\\HDATarn\\HTarn.ini";
constexpr const char* kBoard = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262&SUBSYS_1A2B3C4D&REV_1001";

// The sample's HTarn.ini with both overlays of board 1A2B3C4D merged, as the application reads it.
constexpr const char* kMergedSettings =
    "[General]\nLanguage=0409\nSkin=Board3C4D\nShowTrayIcon=1\n[Speaker]\nConfig=6\n[Jack]\nDetect=0\n";

std::string AsUtf16(std::string_view ascii) {
    std::string out = "\xff\xfe";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// The text from its first section header on, after a UTF-8 byte-order mark.
std::string WithUtf8Mark(std::string_view text) { return "\xef\xbb\xbf" + std::string(text.substr(text.find('['))); }

std::string WithCrAlone(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

struct Row {
    const char* label;
    const char* file;
    std::function<std::string(std::string)> save;
    std::vector<std::string> findings;  // "code file:line"
    const char* section;                // the options section that board 1A2B3C4D reads
    const char* settings;               // the settings file after the install
    const char* says = "";              // what a finding's reason tells of the outcome
};

const std::vector<Row>& Rows() {
    // the sample's own settings file, when its section does not merge the overlays
    static const std::string unmerged =
        "[General]\nLanguage=0409\nSkin=Default\nShowTrayIcon=1\n\n[Speaker]\nConfig=2\n\n[Jack]\nDetect=1\n";
    static const std::vector<Row> rows = {
        // the search for the board finds no ID in 16-bit text: every board reads [Install], whose
        // options the profile reader reads; [Install] merges no overlay
        {"options as UTF-16", kOptions, AsUtf16,
         {"overlay-never-merged QEVHDAud\\Legacy\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B0000.ini:0",
          "overlay-never-merged QEVHDAud\\Present\\HDATarn\\HTarnIni\\1A2B3C4D.ini:0", "utf16-text qevudio.ini:0",
          "section-never-read qevudio.ini:6", "section-never-read qevudio.ini:18"},
         "Install", unmerged.c_str(), "every board reads [Install], whose options the profile reader reads"},
        {"options with a UTF-8 mark before the board's header", kOptions, WithUtf8Mark, {}, "Install1A2B3C4D",
         kMergedSettings},
        {"options with CR line ends", kOptions, WithCrAlone, {"cr-line-ends qevudio.ini:1"}, "Install1A2B3C4D",
         kMergedSettings, "the profile reader reads the lines as lines"},
        {"settings file as UTF-16", kSettings, AsUtf16, {}, "Install1A2B3C4D", kMergedSettings},
        {"settings file with a UTF-8 mark", kSettings, WithUtf8Mark, {}, "Install1A2B3C4D", kMergedSettings},
        // 5
        {"settings file with CR line ends", kSettings, WithCrAlone, {}, "Install1A2B3C4D", kMergedSettings},
    };
    return rows;
}

TEST(Encodings, FindingsAndPreviewFollowTheProfileReaderAndTheTextSearch) {
    int index = 0;
    for (const auto& row : Rows()) {
        SCOPED_TRACE(testing::Message() << "row " << index++ << ": " << row.label);
        const PackageCopy copy;
        copy.Write(row.file, row.save(copy.Read(row.file)));
        const auto read = check::ReadPackage(copy.root());
        check::CheckSettings settings;
        settings.data_only = true;
        settings.hardware_ids = {kBoard};
        const auto result = check::CheckPackage(std::get<check::Package>(read), settings);

        std::vector<std::string> places;
        bool told = !*row.says;
        for (const auto& finding : result.findings) {
            places.push_back(finding.code + " " + finding.file + ":" + std::to_string(finding.line));
            told = told || finding.reason.find(row.says) != std::string::npos;
        }
        EXPECT_TRUE(told) << "no finding tells: " << row.says;
        EXPECT_THAT(places, testing::UnorderedElementsAreArray(row.findings));
        ASSERT_EQ(result.previews.size(), 1u);
        const auto& preview = result.previews[0];
        EXPECT_EQ(preview.options.section, row.section);
        EXPECT_EQ(preview.options.Value("InstallAudioTarnOnNonVistaOS"), 1);
        EXPECT_EQ(preview.install.settings_file.value_or("(none)"), row.settings);
    }
}

}  // namespace
