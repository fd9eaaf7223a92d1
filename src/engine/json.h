#pragma once
// JSON as the game writes it: members keep the order they were written in, because the text
// forms that travel between clients are compared and read member by member.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::ordered_json;

// Parses text that came from outside (a peer, a file). Never throws: bad text gives nothing.
std::optional<Json> ParseJson(std::string_view text);

// Compact text form, no blanks, members in their stored order. Invalid UTF-8 is replaced rather
// than thrown, so a hostile string can never break the frame loop.
std::string ToJsonText(const Json& value);

// Typed reads of one member, nothing when absent or of another type.
std::optional<int> JsonInt(const Json& object, std::string_view key);
std::optional<std::string> JsonString(const Json& object, std::string_view key);
std::optional<bool> JsonBool(const Json& object, std::string_view key);

}  // namespace engine
