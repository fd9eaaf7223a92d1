/*
 * Links one World's room client to the relay of this process: opening registers an inbox and a
 * clock, and a _connection of 0 means no link.
 */
#include "platform/local/local_room_client.h"

#include "engine/world.h"

namespace platform::local {

LocalRoomClient::LocalRoomClient(LocalRelay& relay, engine::World& world)
    : RelayRoomClient(world), _relay(relay), _world(world) {}

LocalRoomClient::~LocalRoomClient() {
    // Closed here because the base destructor can no longer reach this class's CloseLink.
    if (_connection) _relay.Close(_connection);
}

void LocalRoomClient::OpenLink() {
    std::weak_ptr<char> alive = _alive;
    // Stamps this link's messages, so Arrived can refuse them after a hang-up.
    std::uint64_t epoch = LinkEpoch();
    _connection = _relay.Open(
        [this, alive, epoch](const Message& m) {
            if (!alive.expired()) Arrived(m, epoch);
        },
        [&world = _world] { return world.NowMicros() / 1000; });
}

void LocalRoomClient::CloseLink() {
    if (_connection) _relay.Close(_connection);
    _connection = 0;
}

void LocalRoomClient::SendToRelay(services::rooms::ClientMessage message) {
    if (_connection) _relay.Send(_connection, std::move(message));
}

}  // namespace platform::local
