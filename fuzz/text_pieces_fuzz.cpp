// The text reader that every package file goes through, with the input as a
// file: its pieces at each buffer size that the readers use must be the
// model's, byte for byte, and the byte search of the INF scan must find a text
// exactly where the file's bytes hold it. The first byte of the input chooses
// the size of the blocks read: a control character the reader's own 64 KiB
// (the inputs go up to 140,000 bytes, so that they cross it twice), any other
// byte a block of 1 to 224 bytes, so that small inputs cross many block edges;
// a large input is read in at most 512 blocks a pass (a byte at a time, one of
// 140,000 bytes would take a second an input and teach no more).
#include "fuzz_support.h"

#include "platform/text_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kFile = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\Text.ini";
// The mixer names and options files, the codec settings, the INF search, the settings merge.
constexpr std::size_t kCapacities[] = {80, 120, 256, 260};
constexpr const char* kTexts[] = {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", "\r\n", "\n\r", "=", "\x1a"};

constexpr std::size_t kMostBlocks = 512;

// Ends the run naming the first piece that differs from the model's: the pieces read
// were the model's up to `same`, then `rest`.
[[noreturn]] void PiecesDiffer(const model::TextFile& expected, std::size_t same, const std::vector<std::string>& rest,
                               std::size_t capacity) {
    const std::vector<std::string> pieces(expected.pieces().begin(), expected.pieces().end());
    std::vector<std::string> actual(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(same));
    actual.insert(actual.end(), rest.begin(), rest.end());
    fuzz::RequireSame(actual, pieces, "the pieces of " + std::to_string(capacity - 1) + " characters");
    fuzz::Require(false, "the pieces are the model's");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    const std::size_t chosen = data[0] < 0x20 ? platform::kTextBlock : data[0] - 0x1Fu;
    const std::size_t block = std::max(chosen, (size + kMostBlocks - 1) / kMostBlocks);
    const std::string_view content = fuzz::Text(data + 1, size - 1);
    m.write_file(kFile, content);

    for (const std::size_t capacity : kCapacities) {
        const model::TextFile expected(content, capacity);
        platform::TextPieces file(kFile, capacity, block);
        fuzz::Require(file.opened(), "the file opens");
        std::size_t same = 0;
        while (const auto piece = file.next()) {
            if (same < expected.pieces().size() && *piece == expected.pieces()[same]) {
                ++same;
                continue;
            }
            std::vector<std::string> rest{std::string(*piece)};
            while (const auto more = file.next()) rest.emplace_back(*more);
            PiecesDiffer(expected, same, rest, capacity);
        }
        if (same != expected.pieces().size()) PiecesDiffer(expected, same, {}, capacity);
    }
    for (const char* text : kTexts)
        if (platform::FileHoldsBytes(kFile, text, block) != (content.find(text) != std::string_view::npos))
            fuzz::Require(false, std::string("the bytes hold the text exactly where they do: ") + text);
    fuzz::RequireReleased(m);
    fuzz::Require(m.journal().empty(), "reading changes nothing");
    return 0;
}
