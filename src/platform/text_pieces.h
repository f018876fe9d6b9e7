// Reading a text file in the pieces that the C library's fgets gives.
#pragma once

#include "platform/handles.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The size of the blocks in which the readers below read a file.
constexpr std::size_t kTextBlock = 64 * 1024;

// Reads a text file as fgets with a buffer of `capacity` bytes would, in text
// mode: a piece holds at most capacity - 1 characters and ends after a line
// feed; a carriage return directly before a line feed is dropped; a Ctrl-Z
// (0x1A) ends the file. The file is read in blocks of `block` bytes, which is
// much faster than a call per line; the pieces are the same for every size,
// which the tests of the block edges rely on.
class TextPieces {
public:
    TextPieces(LPCSTR path, std::size_t capacity, std::size_t block = kTextBlock);

    bool opened() const { return static_cast<bool>(file_); }
    // The next piece, valid until the next call; nullopt at the end of the file.
    std::optional<std::string_view> next();
    // The line of the file on which the last piece begins, counted from 1.
    DWORD line() const { return line_; }
    // Whether the last piece goes on with the line of the piece before it: that line was longer
    // than a piece holds, and its rest is read as a line of its own.
    bool continues_line() const { return continues_; }

private:
    bool fill();  // reads the next block; false at the end or on a read error
    std::optional<char> get();

    // Hands a block of kTextBlock bytes on to the next reader instead of freeing it.
    struct BlockRelease {
        std::size_t size = 0;
        void operator()(char* block) const;
    };

    UniqueFile file_;
    std::size_t limit_;
    std::size_t block_size_;
    std::unique_ptr<char[], BlockRelease> block_;  // not zeroed: only what the last read gave is used
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
    std::string piece_;
    DWORD line_ = 0;
    DWORD next_line_ = 1;
    bool continues_ = false;
};

// The text of a piece as the C string that fgets fills sees it: up to its first zero byte.
inline std::string_view LineText(std::string_view piece) { return piece.substr(0, piece.find('\0')); }

// Whether the bytes of the file at `path` hold `text` anywhere, read in blocks
// of `block` bytes as they are stored (not as text); nullopt when the file does
// not open. A read error ends the search as the end of the file would.
std::optional<bool> FileHoldsBytes(LPCSTR path, std::string_view text, std::size_t block = kTextBlock);

}  // namespace platform
