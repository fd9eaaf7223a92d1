/*
 * Helpers over PropertyValue that name its type, count the bytes it is charged and tell whether a
 * float is finite.
 */
#include "services/rooms/property_value.h"

#include <cmath>

namespace services::rooms {

std::string_view TypeName(PropertyType type) {
    switch (type) {
        case PropertyType::Int:
            return "int";
        case PropertyType::Float:
            return "float";
        case PropertyType::Bool:
            return "bool";
        case PropertyType::String:
            return "string";
    }
    return "unknown";
}

std::size_t ContentBytes(const PropertyValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return s->size();
    return 4;
}

std::size_t ContentBytes(const PropertyMap& map) {
    std::size_t total = 0;
    // The keys count too: {"pot": 200, "name": "abc"} comes to 3 + 4 for pot and 4 + 3 for name,
    // 14 bytes.
    for (const auto& [key, value] : map) total += key.size() + ContentBytes(value);
    return total;
}

bool IsCarriable(const PropertyValue& value) {
    if (const auto* f = std::get_if<float>(&value)) return std::isfinite(*f);
    return true;
}

}  // namespace services::rooms
