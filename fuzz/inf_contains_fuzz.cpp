// The OEM INF text search with the input as an oem*.inf file: for a few texts,
// every matching piece in turn (as a caller that passes each result back in
// finds them), each compared with the model's pieces and counts; and the folder
// scan, which deletes the file in each INF folder exactly when it names the
// codec, and no file that the pattern does not match. An input that begins with
// a byte of 1 to 31 is placed 8 times that many bytes before the end of the
// readers' first 64 KiB block, after comment lines that fill it, so that small
// inputs cross the block edge (larger ones, up to 140,000 bytes, cross it too);
// the comment lines are longer than a piece, and after its first match each
// search goes on from the end of them.
// A last line "!fail " picks platform calls to fail: an INF file that does not
// open (the search gives -1, the scan leaves it), an INF folder that does not
// list, a deletion that fails.
#include "fuzz_support.h"

#include "infcleanup/oem_inf_scan.h"
#include "platform/text_pieces.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
constexpr const char* kInfFile = "C:\\Windows\\INF\\oem3.inf";
constexpr const char* kScannedFiles[] = {kInfFile, "C:\\Windows\\INF\\other\\OEM12.INF"};
constexpr const char* kOtherFile = "C:\\Windows\\INF\\machine.inf";
constexpr const char* kTexts[] = {kStem, "HDAUDIO", "=", "\n", "\r"};
constexpr int kMostMatches = 32;

struct File {
    std::string content;
    LONG filler_count = 0;  // the running count through the comment lines that fill the block
};

// The file that the input stands for (see above): lines of 300 bytes, the first longer by
// what the division leaves, that fill the block up to where the input's own bytes begin.
File FileContent(std::string_view input) {
    constexpr std::size_t kLine = 300;
    if (input.empty() || input[0] < 1 || input[0] >= 0x20) return {std::string(input)};
    const std::size_t filler = platform::kTextBlock - 8 * static_cast<std::size_t>(input[0]);
    File file;
    file.content.reserve(filler + input.size());
    std::size_t lines = 0;
    for (std::size_t line = filler % kLine + kLine; file.content.size() < filler; line = kLine, ++lines)
        file.content.append(";").append(line - 3, 'x').append("\r\n");
    file.filler_count = static_cast<LONG>(filler - lines);  // text mode drops each line's carriage return
    file.content.append(input.substr(1));
    return file;
}

struct Piece {
    std::string text;  // up to its first zero byte, as the line buffer holds it
    LONG count;        // the running count through it
};

std::vector<Piece> Pieces(std::string_view content) {
    std::vector<Piece> pieces;
    LONG count = 0;
    const model::TextFile file(content, infcleanup::kInfLineBuffer);
    for (std::string_view piece : file.pieces()) {
        const std::string text(model::CString(piece));
        count += static_cast<LONG>(text.size());
        pieces.push_back({text, count});
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    static const std::vector<winsim::Fault> faults = {
        {"CreateFileA", ERROR_SHARING_VIOLATION, 0, "oem3.inf"},
        {"CreateFileA", ERROR_ACCESS_DENIED, 0, "OEM12.INF"},
        {"FindFirstFileA", ERROR_ACCESS_DENIED, 0, "\\inf\\other\\"},
        {"DeleteFileA", ERROR_ACCESS_DENIED, 0, "oem3.inf"},
    };
    const auto failures = fuzz::PickFailures(m, fuzz::Text(data, size), faults);
    const File inf = FileContent(failures.input);
    const std::string& content = inf.content;
    for (const char* file : kScannedFiles) m.write_file(file, content);
    m.write_file(kOtherFile, content);
    const auto pieces = Pieces(content);

    // a heap block of exactly the promised size, so that a write past it is caught
    const auto line = std::make_unique<char[]>(infcleanup::kInfLineBuffer);
    for (const char* text : kTexts) {
        LONG offset = 0;
        auto piece = pieces.begin();
        for (int match = 0; match < kMostMatches; ++match) {
            piece = std::find_if(piece, pieces.end(), [&](const Piece& p) {
                return p.count > offset && p.text.find(text) != std::string::npos;
            });
            const LONG count = infcleanup::InfContains(kInfFile, text, line.get(), offset);
            if (failures[0]) {
                fuzz::Require(count == -1, "-1 for a file that does not open");
                break;
            }
            if (piece == pieces.end()) {
                fuzz::Require(count == 0, "no match where the model finds none");
                break;
            }
            fuzz::Require(count == piece->count, "the count through the first matching piece after the offset");
            fuzz::Require(line.get() == piece->text, "that piece in the line buffer");
            offset = std::max(count, inf.filler_count);
        }
    }
    fuzz::RequireReleased(m);

    const bool names_the_codec = std::any_of(pieces.begin(), pieces.end(),
                                             [](const Piece& p) { return p.text.find(kStem) != std::string::npos; });
    infcleanup::RemoveOemInfsByScan("oem*.inf", kStem);
    // a file that does not open is not searched, a folder that does not list is not scanned, and a
    // failed deletion is not examined: the file stays, and the scan goes on
    std::vector<std::string> expected;
    if (names_the_codec && !failures[0] && !failures[3]) expected.push_back(kScannedFiles[0]);
    if (names_the_codec && !failures[1] && !failures[2]) expected.push_back(kScannedFiles[1]);
    fuzz::Require(fuzz::DeletedFiles(m) == expected, "each oem*.inf is deleted exactly when a piece names the codec");
    for (const char* file : kScannedFiles)
        if (std::find(expected.begin(), expected.end(), file) == expected.end())
            fuzz::Require(m.exists(file), std::string("a file that is not deleted stays: ") + file);
    fuzz::RequireReleased(m);
    return 0;
}
