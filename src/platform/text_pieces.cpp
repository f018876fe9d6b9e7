#include "platform/text_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace platform {

namespace {
// Text mode takes Ctrl-Z for the end of the file, as old editors wrote it.
constexpr char kEndOfText = 0x1A;
// As the C runtime opens a file to read it: another program may hold it open, for writing too.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The readers open file after file, most of them small: the block of one reader,
// kept for the next, spares a 64 KiB allocation for each file. Taken and left by
// exchange, so that readers on two threads never share it.
std::atomic<char*> g_spare_block{nullptr};
struct SpareBlockRelease {
    ~SpareBlockRelease() { delete[] g_spare_block.exchange(nullptr); }
} g_spare_block_release;

char* TakeBlock(std::size_t size) {
    if (size == kTextBlock)
        if (char* spare = g_spare_block.exchange(nullptr)) return spare;
    return new char[size];
}

void ReturnBlock(char* block, std::size_t size) {
    char* empty = nullptr;
    if (size == kTextBlock && g_spare_block.compare_exchange_strong(empty, block)) return;
    delete[] block;
}

struct ReturnedBlock {
    std::size_t size = 0;
    void operator()(char* block) const { ReturnBlock(block, size); }
};
}  // namespace

namespace {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// Every 64-bit Windows, and so every WOW64 process this library runs in, has SSE2.
#define TESSEL_BYTE_LANES __attribute__((target("sse2")))
#else
#define TESSEL_BYTE_LANES
#endif
typedef char ByteLanes __attribute__((vector_size(16)));

TESSEL_BYTE_LANES inline bool AnyLane(ByteLanes lanes) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    return __builtin_ia32_pmovmskb128(lanes) != 0;
#else
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
#endif
}

// Whether `bytes` hold `text` (two bytes or more). Sixteen windows at a time are tested on their
// first and last byte together, and only a window whose two ends match is compared in full: the
// bytes of INF files match a hardware ID's single letters all the time, its two ends seldom.
// (A byte-wise search spends more on the bytes of a file than Wine spends reading them.)
TESSEL_BYTE_LANES bool FoundByEnds(std::string_view bytes, std::string_view text) {
    const std::size_t last = text.size() - 1;
    if (bytes.size() < text.size()) return false;
    const auto matches_at = [&](std::size_t at) {
        return bytes[at] == text[0] && bytes[at + last] == text[last] &&
               std::memcmp(bytes.data() + at + 1, text.data() + 1, last - 1) == 0;
    };
    ByteLanes first{};
    ByteLanes final_byte{};
    first += text[0];
    final_byte += text[last];
    std::size_t at = 0;
    for (; at + last + sizeof(ByteLanes) <= bytes.size(); at += sizeof(ByteLanes)) {
        ByteLanes starts;
        ByteLanes ends;
        std::memcpy(&starts, bytes.data() + at, sizeof starts);
        std::memcpy(&ends, bytes.data() + at + last, sizeof ends);
        const ByteLanes both = (starts == first) & (ends == final_byte);
        if (!AnyLane(both)) continue;
        for (std::size_t lane = 0; lane < sizeof(ByteLanes); ++lane)
            if (both[lane] && matches_at(at + lane)) return true;
    }
    for (; at + last < bytes.size(); ++at)
        if (matches_at(at)) return true;
    return false;
}
}  // namespace

void TextPieces::BlockRelease::operator()(char* block) const { ReturnBlock(block, size); }

TextPieces::TextPieces(LPCSTR path, std::size_t capacity, std::size_t block)
    : file_(CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        nullptr)),
      limit_(capacity > 1 ? capacity - 1 : 1),
      block_size_(block > 0 ? block : 1),
      block_(nullptr, BlockRelease{block_size_}) {
    piece_.reserve(std::min<std::size_t>(limit_, 1024));  // a piece of the usual size never grows
}

bool TextPieces::fill() {
    if (ended_ || !file_) return false;
    if (!block_) block_.reset(TakeBlock(block_size_));
    DWORD read = 0;
    if (!ReadFile(file_.get(), block_.get(), static_cast<DWORD>(block_size_), &read, nullptr) || read == 0) {
        ended_ = true;
        filled_ = 0;
        position_ = 0;
        return false;
    }
    filled_ = read;
    position_ = 0;
    return true;
}

// The next character of the file as text mode gives it.
std::optional<char> TextPieces::get() {
    if (position_ >= filled_ && !fill()) return std::nullopt;
    const char c = block_[position_++];
    if (c == kEndOfText) {
        ended_ = true;
        filled_ = 0;
        position_ = 0;
        return std::nullopt;
    }
    if (c != '\r') return c;
    if (position_ >= filled_ && !fill()) return c;
    if (block_[position_] == '\n') {
        ++position_;
        return '\n';
    }
    return c;
}

std::optional<std::string_view> TextPieces::next() {
    piece_.clear();
    while (piece_.size() < limit_) {
        if (position_ >= filled_ && !fill()) break;
        // copy the run up to the next line end or carriage return in one go
        const char* run = block_.get() + position_;
        const std::size_t room = std::min(filled_ - position_, limit_ - piece_.size());
        std::size_t length = room;
        for (const char stop : {'\n', '\r', kEndOfText})
            if (const void* found = std::memchr(run, stop, length)) length = static_cast<const char*>(found) - run;
        piece_.append(run, length);
        position_ += length;
        if (length == room) continue;
        const auto c = get();  // a line feed, a carriage return that may precede one, or the end
        if (!c) break;
        piece_ += *c;
        if (*c == '\n') break;
    }
    if (piece_.empty()) return std::nullopt;
    continues_ = line_ == next_line_;
    line_ = next_line_;
    if (piece_.back() == '\n') ++next_line_;
    return std::string_view(piece_);
}

std::optional<bool> FileHoldsBytes(LPCSTR path, std::string_view text, std::size_t block) {
    const UniqueFile file(
        CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::nullopt;
    if (text.empty()) return true;
    // Per file this must cost little more than the reads: the block is the readers' spare one
    // (no 64 KiB allocation for each file), and the search skips ahead instead of stopping at
    // each byte that equals the text's first (the C runtime's memchr under Wine looks at every
    // byte, and INF files are full of the first letters of hardware IDs).
    block = block > 0 ? block : 1;
    const auto found_in = [text](std::string_view bytes) {
        return text.size() < 2 ? bytes.find(text) != std::string_view::npos : FoundByEnds(bytes, text);
    };
    const std::unique_ptr<char[], ReturnedBlock> buffer(TakeBlock(block), ReturnedBlock{block});
    // A text across the edge of two blocks lies within the last text.size() - 1 bytes read
    // before the block and the first text.size() - 1 of it.
    const std::size_t overlap = text.size() - 1;
    std::string tail;
    std::string seam;
    tail.reserve(2 * overlap);
    seam.reserve(2 * overlap);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.get(), static_cast<DWORD>(block), &read, nullptr) || read == 0)
            return false;
        const std::string_view held(buffer.get(), read);
        if (!tail.empty()) {
            seam.assign(tail).append(held.substr(0, overlap));
            if (found_in(seam)) return true;
        }
        if (found_in(held)) return true;
        if (held.size() >= overlap) {
            tail.assign(held.substr(held.size() - overlap));
        } else {
            tail.append(held);
            tail.erase(0, tail.size() - std::min(tail.size(), overlap));
        }
    }
}

}  // namespace platform
