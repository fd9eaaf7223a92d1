/*
 * Keeps the sign-in values in a per-World slot that later reads return by reference.
 */
#include "platform/realtime_auth.h"

#include "engine/world.h"

namespace platform {

namespace {
struct Kept {
    RoomAuthValues values;
};
}  // namespace

void SetRealtimeAuth(engine::World& world, RoomAuthValues values) {
    // Copied first, because the next line moves from values.
    world.Static<Kept>().values = values;
    RoomService::Of(world).SetAuthValues(std::move(values));
}

const RoomAuthValues& RealtimeAuth(engine::World& world) {
    return world.Static<Kept>().values;
}

}  // namespace platform
