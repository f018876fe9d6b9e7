#include "json.h"

#include "text.h"

namespace check {

std::string Json::Text(int indent) const {
    const std::string inner(static_cast<std::size_t>(indent + 2), ' '), outer(static_cast<std::size_t>(indent), ' ');
    if (std::holds_alternative<std::monostate>(value_)) return "null";
    if (const bool* b = std::get_if<bool>(&value_)) return *b ? "true" : "false";
    if (const auto* n = std::get_if<std::int64_t>(&value_)) return std::to_string(*n);
    if (const auto* s = std::get_if<std::string>(&value_)) return JsonString(*s);
    if (const auto* a = std::get_if<Array>(&value_)) {
        if (a->empty()) return "[]";
        std::string out = "[\n";
        for (std::size_t i = 0; i < a->size(); ++i)
            out += inner + (*a)[i].Text(indent + 2) + (i + 1 < a->size() ? ",\n" : "\n");
        return out + outer + "]";
    }
    const auto& o = std::get<Object>(value_);
    if (o.empty()) return "{}";
    std::string out = "{\n";
    for (std::size_t i = 0; i < o.size(); ++i)
        out += inner + JsonString(o[i].first) + ": " + o[i].second.Text(indent + 2) + (i + 1 < o.size() ? ",\n" : "\n");
    return out + outer + "}";
}

}  // namespace check
