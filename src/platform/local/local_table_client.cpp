/*
 * Connects a World's table client to the table service of this process and keeps that service's
 * time moving. The service's callbacks feed Opened, Arrived and Ended with the epoch of their
 * link, while Pump reposts itself frame after frame for as long as a connection exists.
 */
#include "platform/local/local_table_client.h"

#include "engine/world.h"
#include "platform/room_service.h"

namespace platform::local {

LocalTableClient::LocalTableClient(LocalTables& tables, engine::World& world)
    : QueuedTableClient(world), _tables(tables) {}

LocalTableClient::~LocalTableClient() {
    // Runs here because the base destructor cannot reach this override any more.
    CloseLink();
}

void LocalTableClient::OpenLink(const std::string& userId, const std::string& token,
                                std::uint64_t epoch) {
    std::weak_ptr<char> alive = _alive;
    auto opened = _tables.Open(userId, token,
                               {.opened =
                                    [this, alive, epoch] {
                                        if (!alive.expired()) Opened(epoch);
                                    },
                                .frame =
                                    [this, alive, epoch](const std::string& frame) {
                                        if (!alive.expired()) Arrived(frame, epoch);
                                    },
                                .closed =
                                    [this, alive, epoch](const std::string& reason) {
                                        if (!alive.expired()) Ended(reason, epoch);
                                    }},
                               RoomService::Of(World()).LocalPlayer().nickName);
    // A refusal yields text instead of an id: _connection is left alone and no pump starts.
    if (auto* reason = std::get_if<std::string>(&opened)) return Ended(std::move(*reason), epoch);
    _connection = std::get<services::tables::ClientId>(opened);
    // After a close and reopen within one frame the old pump is still posted and serves the new
    // connection; a second would tick twice a frame.
    if (!_pumping) Pump();
}

void LocalTableClient::CloseLink() {
    if (_connection) _tables.Close(_connection);
    _connection = 0;
}

void LocalTableClient::SendToService(std::string frame) {
    if (_connection) _tables.Receive(_connection, frame);
}

void LocalTableClient::Pump() {
    _pumping = true;
    World().Post([this, alive = std::weak_ptr<char>(_alive)] {
        if (alive.expired()) return;
        _pumping = false;
        // A closed link ends the chain here, with the flag already cleared so the next OpenLink
        // can start another.
        if (!_connection) return;
        _tables.Tick();
        Pump();  // posted from inside a frame's callbacks: it runs at the next frame
    });
}

}  // namespace platform::local
