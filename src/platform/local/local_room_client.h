#pragma once
// The room service for one World, over the relay of this process (LocalRelay). What the relay
// sends this client waits in an inbox and is handled at the start of the World's next frame:
// room state first, then the RoomCallbacks receivers, then the next message. Network objects are
// made from the World's templates; their NetworkViews send through this client.
//
// When the client leaves a room, the room's objects are destroyed here (scene objects stay and
// become local again), and whatever the old room still sends is dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/local/local_relay.h"
#include "platform/room_service.h"

namespace platform::local {

class LocalRoomClient final : public RoomService, private NetworkView::Link {
  public:
    LocalRoomClient(LocalRelay& relay, engine::World& world);
    ~LocalRoomClient() override;

    void SetAuthValues(RoomAuthValues values) override { _auth = std::move(values); }
    void Connect(const std::string& appVersion) override;
    void Disconnect() override;
    RoomConnection State() const override { return _state; }

    const RoomPlayer& LocalPlayer() const override { return _local; }
    void SetNickName(const std::string& nickName) override;
    void SetPlayerProperties(int actorNumber, const RoomPropertyMap& changes) override;

    const Room* CurrentRoom() const override { return _room ? &*_room : nullptr; }
    void CreateRoom(const std::string& name, const RoomOptions& options) override;
    void JoinRoom(const std::string& name) override;
    void JoinRandomRoom(const RoomPropertyMap& expected, int expectedMaxPlayers) override;
    void LeaveRoom() override;
    void SetRoomProperties(const RoomPropertyMap& changes) override;

    engine::GameObject* Instantiate(const std::string& templateName,
                                    bool roomObject = false) override;
    void Destroy(engine::GameObject* object) override;
    void AttachSceneView(NetworkView& view) override;

  private:
    using Message = std::shared_ptr<const services::rooms::ServerMessage>;

    void Send(NetworkView& view, const std::string& method, RpcTarget target,
              const RpcArgs& args) override;

    void ToRelay(services::rooms::ClientMessage message);
    void Arrived(const Message& message);
    void Drain();
    void Handle(const services::rooms::ServerMessage& message);
    void HandleInRoom(const services::rooms::ServerMessage& message);
    void Enter(const services::rooms::JoinedRoom& joined);
    void ClearRoom();
    void Hangup();
    void MakeObject(const services::rooms::NetworkObject& object);
    void ConnectView(NetworkView& view, int viewId, int owner);
    void ConnectSceneViews();
    NetworkView* FindView(int viewId);
    RoomPlayer* FindPlayer(int actorNumber);
    // Calls f(receiver) on every active RoomCallbacks of the World.
    template <class F>
    void Notify(F&& f);
    // A failure that never reached the relay, told at the next frame like any other.
    void FailLater(services::rooms::JoinKind kind, std::string reason);

    LocalRelay& _relay;
    engine::World& _world;
    services::rooms::ConnectionId _connection = 0;
    RoomAuthValues _auth;
    RoomConnection _state = RoomConnection::Disconnected;
    RoomPlayer _local{0, "", "", {}, true};
    std::optional<Room> _room;
    // Set from LeaveRoom until the relay's LeftRoom: what comes between is the old room's.
    bool _leaving = false;
    int _viewSerial = 0;
    std::map<int, engine::Ref<NetworkView>> _views;
    std::vector<Message> _inbox;
    bool _drainPosted = false;
    // Counts hang-ups, so that a batch of messages stops at the end of its connection.
    std::uint64_t _epoch = 0;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform::local
