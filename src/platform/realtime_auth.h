#pragma once
// The account's realtime sign-in (its id and the token the backend signed for it), which both the
// room service and the table service take. Setting it hands it to the room service too. Per World;
// main thread only.
#include "platform/room_service.h"

namespace platform {

void SetRealtimeAuth(engine::World& world, RoomAuthValues values);
// Empty until set (signed out of everything).
const RoomAuthValues& RealtimeAuth(engine::World& world);

}  // namespace platform
