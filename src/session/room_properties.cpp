/*
 * Reads and writes single keys of the current room's custom properties through the room service of
 * the current world. The typed getters share one template over Find and the typed setters share
 * Set, so the case of having no room is decided once for reading and once for writing. Nothing is
 * cached here: each call asks the service for its room again.
 */
#include "session/room_properties.h"

#include "engine/log.h"
#include "engine/world.h"
#include "platform/room_service.h"

namespace ZidoDizi {

namespace {

platform::RoomService& Service() {
    return platform::RoomService::Of(engine::World::Current());
}

template <class T>
T Get(const std::string& key, T def) {
    const auto found = RoomProperties::Find(key);
    if (!found) return def;
    // The type must match exactly, with no conversion between numbers: a key holding the int 5,
    // read with GetFloat(key, 0), logs and gives 0.
    if (const T* value = std::get_if<T>(&*found)) return *value;
    engine::Log("RoomProperties: " + key + " holds another type than asked for; read as default");
    return def;
}

}  // namespace

std::optional<platform::RoomValue> RoomProperties::Find(const std::string& key) {
    const platform::Room* room = Service().CurrentRoom();
    if (!room) return std::nullopt;
    auto it = room->customProperties.find(key);
    if (it == room->customProperties.end()) return std::nullopt;
    // Returned as a copy, so the caller's value outlives later changes to the map.
    return it->second;
}

void RoomProperties::Set(const std::string& key, platform::RoomValue value) {
    auto& service = Service();
    if (!service.CurrentRoom()) {
        engine::Log("RoomProperties: " + key + " set outside a room; dropped");
        return;
    }
    service.SetRoomProperties({{key, std::move(value)}});
}

int RoomProperties::GetInt(const std::string& key, int def) {
    return Get<int>(key, def);
}
float RoomProperties::GetFloat(const std::string& key, float def) {
    return Get<float>(key, def);
}
bool RoomProperties::GetBool(const std::string& key, bool def) {
    return Get<bool>(key, def);
}
std::string RoomProperties::GetString(const std::string& key, const std::string& def) {
    return Get<std::string>(key, def);
}

// The parameter's type decides which type is stored, and the matching getter needs that same one.
void RoomProperties::SetInt(const std::string& key, int val) {
    Set(key, val);
}
void RoomProperties::SetFloat(const std::string& key, float val) {
    Set(key, val);
}
void RoomProperties::SetBool(const std::string& key, bool val) {
    Set(key, val);
}
void RoomProperties::SetString(const std::string& key, const std::string& val) {
    Set(key, val);
}

}  // namespace ZidoDizi
