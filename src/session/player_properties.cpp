/*
 * Reads and writes two typed values in a room player's custom properties. Both getters go through
 * one template that falls back to a default, and both setters send a single key through the room
 * service of the current world. Nothing is cached here, so a read shows what the player object
 * passed in holds.
 */
#include "session/player_properties.h"

#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi::CodeExtensions {

namespace {

template <class T>
T Get(const platform::RoomPlayer& player, const char* key, T def) {
    auto it = player.customProperties.find(key);
    if (it == player.customProperties.end()) return def;
    // The stored type must match exactly: a float under an int key gives the default and a log
    // line, not a converted number.
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    engine::Log(std::string("Player property ") + key + " holds another type; read as default");
    return def;
}

// The local player writes through the service; it refuses writes to anybody else's.
void Set(const platform::RoomPlayer& player, const char* key, platform::RoomValue value) {
    platform::RoomService::Of(engine::World::Current())
        .SetPlayerProperties(player.actorNumber, {{key, std::move(value)}});
}

}  // namespace

int GetExpectedIndex(const platform::RoomPlayer& player) {
    return Get<int>(player, PlayerKeys::EXPECTED_INDEX, -1);
}

void SetExpectedIndex(const platform::RoomPlayer& player, int index) {
    Set(player, PlayerKeys::EXPECTED_INDEX, index);
}

std::string GetBackendId(const platform::RoomPlayer& player) {
    return Get<std::string>(player, PlayerKeys::PLAYFAB_ID, "1");
}

void SetBackendId(const platform::RoomPlayer& player, const std::string& id) {
    Set(player, PlayerKeys::PLAYFAB_ID, id);
}

}  // namespace ZidoDizi::CodeExtensions
