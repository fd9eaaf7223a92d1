#pragma once
// The room service for one World over the relay of this process (LocalRelay): the embedded
// game's online table and the tests that seat several Worlds at one table. Messages pass to the
// relay at once; the relay's answers are handled at the start of the World's next frame.
//
// When the client leaves a room, the room's objects are destroyed here (scene objects stay and
// become local again), and whatever the old room still sends is dropped.
#include "platform/local/local_relay.h"
#include "platform/local/relay_room_client.h"

namespace platform::local {

class LocalRoomClient final : public RelayRoomClient {
  public:
    LocalRoomClient(LocalRelay& relay, engine::World& world);
    ~LocalRoomClient() override;

  private:
    void OpenLink() override;
    void CloseLink() override;
    void SendToRelay(services::rooms::ClientMessage message) override;

    LocalRelay& _relay;
    engine::World& _world;  // whose game clock times this client's messages
    services::rooms::ConnectionId _connection = 0;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform::local
