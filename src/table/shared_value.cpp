/*
 * Chooses between a local field and the room's properties on each read and write, so the dealer's
 * code need not know which kind of table it runs. The small Read and Write overloads pick the
 * property call that fits the value's type.
 */
#include "table/shared_value.h"

#include "engine/world.h"
#include "platform/room_service.h"
#include "session/game_manager.h"
#include "session/room_properties.h"

namespace ZidoDizi {
namespace {

bool Online() {
    return GameManager::MultiPlayer();
}

bool MasterHere() {
    return platform::RoomService::Of(engine::World::Current()).IsMasterClient();
}

int Read(const char* key, int def) {
    return RoomProperties::GetInt(key, def);
}
float Read(const char* key, float def) {
    return RoomProperties::GetFloat(key, def);
}
std::string Read(const char* key, const std::string& def) {
    return RoomProperties::GetString(key, def);
}
void Write(const char* key, int v) {
    RoomProperties::SetInt(key, v);
}
void Write(const char* key, float v) {
    RoomProperties::SetFloat(key, v);
}
void Write(const char* key, const std::string& v) {
    RoomProperties::SetString(key, v);
}

}  // namespace

template <class T>
T SharedValue<T>::Get() const {
    // Online the field is not consulted, so a value set by a client that is not the master does
    // not show up in its own Get.
    return Online() ? Read(_key, _roomDefault) : _field;
}

template <class T>
void SharedValue<T>::Set(const T& value) {
    _field = value;
    // Only the master client writes the room's copy; the room would refuse anybody else.
    if (Online() && MasterHere()) Write(_key, value);
}

// The member bodies live in this source file, so another value type needs a line here as well as
// its own Read and Write overloads.
template class SharedValue<int>;
template class SharedValue<float>;
template class SharedValue<std::string>;

}  // namespace ZidoDizi
