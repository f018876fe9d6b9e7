// The OEM INF text search with the input as an oem*.inf file: every matching
// piece in turn, as a caller that passes each result back in finds them, and
// the folder scan that deletes the file when it names the codec.
#include "fuzz_support.h"

#include "infcleanup/oem_inf_scan.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kStem = "HDAUDIO\\FUNC_01&VEN_7A3C&DEV_0262";
constexpr const char* kInfFile = "C:\\Windows\\INF\\oem3.inf";
constexpr int kMostMatches = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FreshMachine machine;
    auto& m = machine.m;
    m.write_file(kInfFile, fuzz::Text(data, size));
    m.clear_journal();

    // a heap block of exactly the promised size, so that a write past it is caught
    const auto line = std::make_unique<char[]>(infcleanup::kInfLineBuffer);
    LONG offset = 0;
    LONG first = 0;
    for (int match = 0; match < kMostMatches; ++match) {
        const LONG count = infcleanup::InfContains(kInfFile, kStem, line.get(), offset);
        fuzz::Require(count >= 0, "a file that is there opens");
        if (count == 0) break;
        if (first == 0) first = count;
        fuzz::Require(count > offset, "each match lies after the offset passed in");
        fuzz::Require(std::strstr(line.get(), kStem) != nullptr, "the matching piece is in the line buffer");
        fuzz::Require(std::strlen(line.get()) < infcleanup::kInfLineBuffer, "the piece fits the buffer");
        offset = count;
    }
    fuzz::RequireReleased(m);

    infcleanup::RemoveOemInfsByScan("oem*.inf", kStem);
    fuzz::Require(m.exists(kInfFile) == (first == 0), "the file is deleted exactly when a piece names the codec");
    fuzz::RequireReleased(m);
    fuzz::RequireChangesOnlyUnder(m, {kInfFile});
    return 0;
}
