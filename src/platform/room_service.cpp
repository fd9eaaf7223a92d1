/*
 * Gives each World one room service slot and supplies the offline service that fills it on first
 * use. Install destroys the service it replaces, so a reference from an earlier Of must not be
 * kept across it.
 */
#include "platform/room_service.h"

#include "engine/world.h"
#include "platform/room_callbacks.h"

namespace platform {

namespace {
struct Installed {
    std::unique_ptr<RoomService> service;
};
}  // namespace

const RoomPlayer* Room::FindPlayer(int actorNumber) const {
    for (const auto& p : players)
        if (p.actorNumber == actorNumber) return &p;
    return nullptr;
}

RoomService& RoomService::Of(engine::World& world) {
    auto& installed = world.Static<Installed>();
    if (!installed.service) installed.service = std::make_unique<OfflineRoomService>(world);
    return *installed.service;
}

void RoomService::Install(engine::World& world, std::unique_ptr<RoomService> service) {
    world.Static<Installed>().service = std::move(service);
}

bool RoomService::IsMasterClient() const {
    const Room* room = CurrentRoom();
    return room && room->masterClientActorNumber == LocalPlayer().actorNumber;
}

void OfflineRoomService::Connect(const std::string&) {
    engine::World* world = &_world;
    // Captures the World and not the service, which may have been replaced by the time this runs.
    world->Post([world] {
        for (auto* receiver : world->FindObjectsOfType<RoomCallbacks>())
            receiver->OnDisconnected("no room service on this device");
    });
}

void OfflineRoomService::SetPlayerProperties(int actorNumber, const RoomPropertyMap& changes) {
    // The offline player keeps actor number 0, so other numbers match nobody. Keys missing from
    // the changes keep their values.
    if (actorNumber != 0) return;
    for (const auto& [key, value] : changes) _local.customProperties.insert_or_assign(key, value);
}

}  // namespace platform
