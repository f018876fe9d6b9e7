// The OEM INF text search with the input as an oem*.inf file: for a few texts,
// every matching piece in turn (as a caller that passes each result back in
// finds them), each compared with the model's pieces and counts; and the folder
// scan, which deletes the file in each INF folder exactly when it names the
// codec, and no file that the pattern does not match.
#include "fuzz_support.h"

#include "infcleanup/oem_inf_scan.h"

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
    const std::string_view content = fuzz::Text(data, size);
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
            if (piece == pieces.end()) {
                fuzz::Require(count == 0, "no match where the model finds none");
                break;
            }
            fuzz::Require(count == piece->count, "the count through the first matching piece after the offset");
            fuzz::Require(line.get() == piece->text, "that piece in the line buffer");
            offset = count;
        }
    }
    fuzz::RequireReleased(m);

    const bool names_the_codec = std::any_of(pieces.begin(), pieces.end(),
                                             [](const Piece& p) { return p.text.find(kStem) != std::string::npos; });
    infcleanup::RemoveOemInfsByScan("oem*.inf", kStem);
    std::vector<std::string> expected;
    if (names_the_codec) expected.assign(std::begin(kScannedFiles), std::end(kScannedFiles));
    fuzz::Require(fuzz::DeletedFiles(m) == expected, "each oem*.inf is deleted exactly when a piece names the codec");
    fuzz::RequireReleased(m);
    return 0;
}
