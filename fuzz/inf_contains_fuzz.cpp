// The OEM INF text search with the input as an oem*.inf file: for a few texts,
// every matching piece in turn (as a caller that passes each result back in
// finds them), each compared with what the reading rules themselves give; and
// the folder scan, which deletes the file exactly when it names the codec.
#include "fuzz_support.h"

#include "infcleanup/oem_inf_scan.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
constexpr const char* kInfFile = "C:\\Windows\\INF\\oem3.inf";
constexpr const char* kTexts[] = {kStem, "HDAUDIO", "=", "\n", "\r"};
constexpr int kMostMatches = 32;

struct Piece {
    std::string text;  // up to its first zero byte, as the line buffer holds it
    LONG count;        // the running count through it
};

// The pieces by the rules: text mode drops a carriage return before a line feed and ends
// at a Ctrl-Z; a piece ends after a line feed or after 255 characters.
std::vector<Piece> ReferencePieces(std::string_view content) {
    std::string stream;
    for (std::size_t i = 0; i < content.size() && content[i] != 0x1A; ++i)
        if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) stream += content[i];
    std::vector<Piece> pieces;
    std::string piece;
    LONG count = 0;
    const auto end_piece = [&] {
        const std::string text = piece.substr(0, piece.find('\0'));
        count += static_cast<LONG>(text.size());
        pieces.push_back({text, count});
        piece.clear();
    };
    for (char c : stream) {
        piece += c;
        if (c == '\n' || piece.size() == infcleanup::kInfLineBuffer - 1) end_piece();
    }
    if (!piece.empty()) end_piece();
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    const std::string_view content = fuzz::Text(data, size);
    m.write_file(kInfFile, content);
    m.clear_journal();
    const auto pieces = ReferencePieces(content);

    // a heap block of exactly the promised size, so that a write past it is caught
    const auto line = std::make_unique<char[]>(infcleanup::kInfLineBuffer);
    bool names_the_codec = false;
    for (const char* text : kTexts) {
        LONG offset = 0;
        auto piece = pieces.begin();
        for (int match = 0; match < kMostMatches; ++match) {
            while (piece != pieces.end() && !(piece->count > offset && piece->text.find(text) != std::string::npos))
                ++piece;
            const LONG count = infcleanup::InfContains(kInfFile, text, line.get(), offset);
            if (piece == pieces.end()) {
                fuzz::Require(count == 0, "no match where the rules find none");
                break;
            }
            fuzz::Require(count == piece->count, "the count through the first matching piece after the offset");
            fuzz::Require(line.get() == piece->text, "that piece in the line buffer");
            if (text == kStem) names_the_codec = true;
            offset = count;
        }
    }
    fuzz::RequireReleased(m);

    infcleanup::RemoveOemInfsByScan("oem*.inf", kStem);
    fuzz::Require(m.exists(kInfFile) == !names_the_codec, "the file is deleted exactly when a piece names the codec");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kInfFile});
    return 0;
}
