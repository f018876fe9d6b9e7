// A JSON document, built and then written out: enough for the check's one document.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace check {

class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;  // in the order the members were added

    Json() = default;  // null
    Json(bool value) : value_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Json(T value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::string value) : value_(std::move(value)) {}
    Json(const char* value) : value_(std::string(value)) {}
    Json(Array value) : value_(std::move(value)) {}
    Json(Object value) : value_(std::move(value)) {}

    // Written with two spaces of indentation a level; texts must be UTF-8 (see JsonString).
    std::string Text(int indent = 0) const;

private:
    std::variant<std::monostate, bool, std::int64_t, std::string, Array, Object> value_;
};

}  // namespace check
