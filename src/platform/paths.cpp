#include "platform/paths.h"

#include <cstring>

namespace platform {

std::optional<std::string> JoinPath(std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (auto part : parts) length += part.size();
    if (length > kMaxPathLength) return std::nullopt;
    std::string path;
    path.reserve(length);
    for (auto part : parts) path += part;
    return path;
}

bool JoinInto(std::span<char> buffer, std::initializer_list<std::string_view> parts) {
    const auto path = JoinPath(parts);
    if (!path || path->size() >= buffer.size()) return false;
    std::memcpy(buffer.data(), path->c_str(), path->size() + 1);
    return true;
}

bool IsPlainName(std::string_view name) {
    // "." and ".." end in a dot too
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    return true;
}

std::string CommandLine(std::string_view program, std::string_view argument) {
    std::string command = "\"" + std::string(program) + "\"";
    if (!argument.empty()) command += " " + std::string(argument);
    return command;
}

}  // namespace platform
