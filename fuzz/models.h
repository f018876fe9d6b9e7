// Plain models of the reading rules, for the oracles of the fuzz targets: each
// is written from the rules themselves, a character at a time where that is
// plainest, and shares no code with the library. A target runs the real reader
// on the machine and compares what it did with what the model says it must do.
// The models that only one target needs live in that target.
#pragma once

#include <winsim/win32.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// ---- Text files, as the C library reads them ----

// A file's content as fgets with a buffer of `capacity` bytes reads it, opened
// as text: a carriage return right before a line feed is dropped and a Ctrl-Z
// ends the file; a piece ends after a line feed or after capacity - 1 characters.
class TextFile {
public:
    TextFile(std::string_view content, std::size_t capacity);
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const std::vector<std::string_view>& pieces() const { return pieces_; }

private:
    std::string text_;
    std::vector<std::string_view> pieces_;  // into text_
};

// What a C string holds of `bytes`: everything before the first zero byte.
std::string_view CString(std::string_view bytes);

// The letters a to z upper-cased, every other byte as it is.
std::string UpperAscii(std::string_view text);

// The maximal runs of bytes that are none of `delimiters`, in order, as views into `text`.
std::vector<std::string_view> Tokens(std::string_view text, std::string_view delimiters);

// What the ANSI code page (Windows-1252) of the A functions means by `ansi`, in
// UTF-8, as the machine's control API names files.
std::string AnsiToUtf8(std::string_view ansi);

// The ANSI bytes of a UTF-8 text whose every character the code page holds exactly, so that
// an ANSI listing gives the name back as it is; nullopt for any other text (or broken UTF-8).
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// ---- Registry values ----

struct Value {
    std::string name;
    DWORD type = 0;
    std::string data;
    bool operator==(const Value&) const = default;
};

// `value` written into a key whose values are `values`, in creation order: a value of the
// same name (letter case aside) takes the new type and data and keeps its place and spelling.
void SetValue(std::vector<Value>& values, Value value);
// Each value of `list` written in turn, as SetValue writes one.
void SetValues(std::vector<Value>& values, std::vector<Value> list);

// The four bytes of `data`, least significant first.
std::string DwordBytes(DWORD data);

// A readable account of a key's values for a failure message.
std::string Describe(const std::vector<Value>& values);

// ---- The codec settings import ----

// A hexadecimal number of the codec settings files: an optional sign, an optional
// "0x", hexadecimal digits up to the first other byte; none give 0, more than 32
// bits give 0xFFFFFFFF, a minus sign the negation modulo 2^32.
DWORD Hex(std::string_view token);

// The content of the file at a full path, nullopt when there is none to open.
using FileContent = std::function<std::optional<std::string>(const std::string& path)>;

struct CodecImport {
    LONG result = 1;
    bool key_opened = false;    // the target key was created or opened at least once
    std::vector<Value> values;  // the target key's values afterwards
};

// The import's registry calls that fail: the target key does not create or open (the import
// stops with 0 where it would), and the value writes of these numbers, counting from 1 over the
// whole import, fail unnoticed. (Files that do not open or read are the FileContent's to say.)
struct ImportFailures {
    bool key_fails = false;
    std::vector<std::size_t> failing_writes;
};

// ImportCodecIni of the index file `index_name` in `folder` for `hardware_id`,
// into a target key that holds `values` beforehand.
CodecImport ImportCodecIni(std::string_view hardware_id, const std::string& folder, const std::string& index_name,
                           const FileContent& file, std::vector<Value> values, const ImportFailures& failures = {});

// ---- The setup options file ----

// The section choice of the options file's `content` for `subsys_id`: 1 when a
// piece of 79 characters holds the vendor-wide text, plus 2 when one holds the ID.
LONG OptionsSectionChoice(std::string_view content, std::string_view subsys_id);

// The section that options are read from after `choice`.
std::string OptionsSection(LONG choice, std::string_view subsys_id);

// An option's text as a number: what the C library's strtol makes of it, held to 32 bits.
LONG Decimal(std::string_view text);

}  // namespace model
