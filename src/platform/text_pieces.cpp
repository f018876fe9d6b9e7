#include "platform/text_pieces.h"

#include <algorithm>

namespace platform {

namespace {
constexpr DWORD kBlockSize = 64 * 1024;
}

TextPieces::TextPieces(LPCSTR path, std::size_t capacity)
    : file_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                        nullptr)),
      limit_(capacity > 1 ? capacity - 1 : 1) {}

bool TextPieces::fill() {
    if (ended_ || !file_) return false;
    block_.resize(kBlockSize);
    DWORD read = 0;
    if (!ReadFile(file_.get(), block_.data(), kBlockSize, &read, nullptr) || read == 0) {
        ended_ = true;
        block_.clear();
        position_ = 0;
        return false;
    }
    block_.resize(read);
    position_ = 0;
    return true;
}

// The next character of the file as text mode gives it.
std::optional<char> TextPieces::get() {
    if (position_ >= block_.size() && !fill()) return std::nullopt;
    const char c = block_[position_++];
    if (c != '\r') return c;
    if (position_ >= block_.size() && !fill()) return c;
    if (block_[position_] == '\n') {
        ++position_;
        return '\n';
    }
    return c;
}

std::optional<std::string_view> TextPieces::next() {
    piece_.clear();
    while (piece_.size() < limit_) {
        if (position_ >= block_.size() && !fill()) break;
        // copy the run up to the next line end or carriage return in one go
        const char* run = block_.data() + position_;
        const std::size_t room = std::min(block_.size() - position_, limit_ - piece_.size());
        std::size_t length = 0;
        while (length < room && run[length] != '\n' && run[length] != '\r') ++length;
        piece_.append(run, length);
        position_ += length;
        if (length == room) continue;
        const auto c = get();  // a line feed, or a carriage return that may precede one
        piece_ += *c;
        if (*c == '\n') break;
    }
    if (piece_.empty()) return std::nullopt;
    return std::string_view(piece_);
}

}  // namespace platform
