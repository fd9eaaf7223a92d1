#pragma once
// The values a room keeps for the game: custom properties of rooms and players, and the arguments
// of remote calls. Four kinds only, because every client must read them back exactly as written.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services::rooms {

// The order of the alternatives is the order of PropertyType; do not reorder.
using PropertyValue = std::variant<std::int32_t, float, bool, std::string>;

enum class PropertyType { Int = 0, Float = 1, Bool = 2, String = 3 };

// Keys sorted, so that snapshots and their text forms come out the same on every run.
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;

using Arguments = std::vector<PropertyValue>;

inline PropertyType TypeOf(const PropertyValue& value) {
    return static_cast<PropertyType>(value.index());
}

std::string_view TypeName(PropertyType type);

// Bytes a value occupies in the room's books: 4 for the scalars, the length of a string.
std::size_t ContentBytes(const PropertyValue& value);
// Keys plus values.
std::size_t ContentBytes(const PropertyMap& map);

// True when a float is one the text form can carry (JSON has no NaN or infinities).
bool IsCarriable(const PropertyValue& value);

}  // namespace services::rooms
