#include "platform/paths.h"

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

}  // namespace platform
