#pragma once
// The room service for one World as a client of the relay (services/rooms), whatever carries the
// messages: the relay of this process (LocalRoomClient) or a server over the network
// (platform/net). What the relay sends this client waits in an inbox, filled from any thread,
// and is handled at the start of the World's next frame: room state first, then the
// RoomCallbacks receivers, then the next message. Network objects are made from the World's
// templates; their NetworkViews send through this client.
//
// When the client leaves a room, the room's objects are destroyed here (scene objects stay and
// become local again), and whatever the old room still sends is dropped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/room_service.h"
#include "services/rooms/messages.h"

namespace platform::local {

class RelayRoomClient : public RoomService, private NetworkView::Link {
  public:
    explicit RelayRoomClient(engine::World& world);
    ~RelayRoomClient() override;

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

    // Messages from the relay wait here until the next frame; for a caller that wants to wait for
    // the network rather than step frames in vain (a headless client, a test). Any thread.
    bool HasMessages() const;
    // True once a message waits, false when none came within the timeout.
    bool WaitForMessages(std::chrono::milliseconds timeout);

  protected:
    using Message = std::shared_ptr<const services::rooms::ServerMessage>;

    // The transport. OpenLink starts a connection (Connect is the first message sent on it);
    // CloseLink ends it, after what was sent before. Main thread.
    virtual void OpenLink() = 0;
    virtual void CloseLink() = 0;
    virtual void SendToRelay(services::rooms::ClientMessage message) = 0;
    // What the relay sent on the connection of this epoch; from any thread. Messages of an older
    // epoch (a connection hung up since) are dropped.
    void Arrived(const Message& message, std::uint64_t epoch);
    std::uint64_t LinkEpoch() const;

  private:
    void Send(NetworkView& view, const std::string& method, RpcTarget target,
              const RpcArgs& args) override;

    void ToRelay(services::rooms::ClientMessage message);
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

    engine::World& _world;
    bool _linked = false;
    RoomAuthValues _auth;
    RoomConnection _state = RoomConnection::Disconnected;
    RoomPlayer _local{0, "", "", {}, true};
    std::optional<Room> _room;
    // Set from LeaveRoom until the relay's LeftRoom: what comes between is the old room's.
    bool _leaving = false;
    int _viewSerial = 0;
    std::map<int, engine::Ref<NetworkView>> _views;
    mutable std::mutex _inboxMutex;
    std::condition_variable _arrived;
    std::vector<Message> _inbox;
    bool _drainPosted = false;
    // Counts hang-ups, so that a batch of messages stops at the end of its connection.
    std::uint64_t _epoch = 0;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform::local
