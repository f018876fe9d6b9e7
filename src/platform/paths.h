// Path building within the Windows path limit.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The longest path the system builds: MAX_PATH less the terminating zero.
constexpr std::size_t kMaxPathLength = 259;

// The parts joined as they are (the caller supplies any backslashes); nullopt
// when the result would be longer than kMaxPathLength, so that no such path is
// ever used.
std::optional<std::string> JoinPath(std::initializer_list<std::string_view> parts);

// JoinPath into a working buffer of the caller's, terminated; false, and the buffer untouched, when
// the path would be longer than kMaxPathLength or than the buffer holds.
bool JoinInto(std::span<char> buffer, std::initializer_list<std::string_view> parts);

// The command line that starts `program`, in double quotes (the paths hold spaces), with
// `argument` after a space when there is one. The sequences start programs with it and the
// deployment writes it into the start-up key.
std::string CommandLine(std::string_view program, std::string_view argument = {});

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether `name` stands for itself as one component of a path: not empty, not "." or "..", without
// a separator, a drive colon, a wildcard or another character that Windows refuses in a name, and
// without a dot or space at its end, which Windows drops (so that ".. " would name the parent).
bool IsPlainName(std::string_view name);

}  // namespace platform
