// The text reader that every package file goes through, with the input as a
// file: its pieces at each buffer size that the readers use must be the
// model's, byte for byte, and the byte search of the INF scan must find a text
// exactly where the file's bytes hold it. The first byte of the input chooses
// the size of the blocks read: a control character the reader's own 64 KiB
// (the inputs go up to 140,000 bytes, so that they cross it twice), any other
// byte a block of 1 to 224 bytes, so that small inputs cross many block edges.
#include "fuzz_support.h"

#include "platform/text_pieces.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kFile = "C:\\Package\\QEVHDAud\\Present\\IniFiles\\Text.ini";
// The mixer names and options files, the codec settings, the INF search, the settings merge.
constexpr std::size_t kCapacities[] = {80, 120, 256, 260};
constexpr const char* kTexts[] = {"HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262", "\r\n", "\n\r", "=", "\x1a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static fuzz::TargetMachine machine;
    const fuzz::Run run(machine);
    winsim::Machine& m = run.m;
    const std::size_t block = data[0] < 0x20 ? platform::kTextBlock : data[0] - 0x1Fu;
    const std::string_view content = fuzz::Text(data + 1, size - 1);
    m.write_file(kFile, content);

    for (const std::size_t capacity : kCapacities) {
        const model::TextFile expected(content, capacity);
        std::vector<std::string> pieces;
        platform::TextPieces file(kFile, capacity, block);
        fuzz::Require(file.opened(), "the file opens");
        while (const auto piece = file.next()) pieces.emplace_back(*piece);
        fuzz::RequireSame(pieces, {expected.pieces().begin(), expected.pieces().end()},
                          "the pieces of " + std::to_string(capacity - 1) + " characters");
    }
    for (const char* text : kTexts)
        fuzz::Require(platform::FileHoldsBytes(kFile, text, block) == (content.find(text) != std::string_view::npos),
                      std::string("the bytes hold the text exactly where they do: ") + text);
    fuzz::RequireReleased(m);
    fuzz::Require(m.journal().empty(), "reading changes nothing");
    return 0;
}
