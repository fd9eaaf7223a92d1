#pragma once
// The realtime room service as a client sees it: connect with an application version and the
// account's authentication values, the default lobby, rooms (create, join by name, join a random
// matching one, leave), room and player properties, network objects made from templates, remote
// calls (through NetworkView) and the master client.
//
// Every answer and every change made by another client arrives as an event at the start of a
// later frame of this client's World (RoomCallbacks). What this client writes itself is in its
// own copy at once: properties read back right after a set, and a remote call runs here before
// Rpc returns. The service may refuse a write (a room property from a client that is not the
// master, a remote call on somebody else's object); then this client's copy differs from the
// others', which never see the write.
//
// Reached per World: RoomService::Of(world). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/network_view.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace platform {

// int (32-bit), float (32-bit), bool or string; each key always keeps one type.
using RoomValue = RpcValue;
using RoomPropertyMap = std::map<std::string, RoomValue, std::less<>>;

// Custom authentication: the backend account id, "username" (the same id) and the realtime
// token the backend signed for it.
struct RoomAuthValues {
    std::string userId;
    std::string username;
    std::string token;
};

struct RoomOptions {
    int maxPlayers = 0;  // 0: the service's limit
    RoomPropertyMap customProperties;
    std::vector<std::string> listedProperties;  // the keys join-random matches on
    bool isVisible = true;
    bool isOpen = true;
};

// Why a room could not be created or joined (the code given to the failure handlers).
enum class RoomError : int {
    Other = 1,
    RoomNotFound = 2,
    RoomFull = 3,
    RoomClosed = 4,
    NoMatchFound = 5,
    NameTaken = 6,
    AlreadyInRoom = 7,
    // The account sits at that table on another device (one seat per account and table).
    AlreadySeated = 8,
};

struct RoomPlayer {
    int actorNumber = 0;  // 0 for the local player outside a room
    std::string userId;
    std::string nickName;
    RoomPropertyMap customProperties;
    bool isLocal = false;
};

struct Room {
    std::string name;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    RoomPropertyMap customProperties;
    int masterClientActorNumber = 0;
    std::vector<RoomPlayer> players;  // by actor number

    int PlayerCount() const { return static_cast<int>(players.size()); }
    const RoomPlayer* FindPlayer(int actorNumber) const;
};

enum class RoomConnection { Disconnected, Connecting, Connected, InLobby, InRoom };

class RoomService {
  public:
    // The service of this World; an offline one (never connects) until another is installed.
    static RoomService& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<RoomService> service);

    virtual ~RoomService() = default;

    // Used at the next Connect.
    virtual void SetAuthValues(RoomAuthValues values) = 0;
    virtual void Connect(const std::string& appVersion) = 0;
    virtual void Disconnect() = 0;
    virtual RoomConnection State() const = 0;
    bool IsConnected() const {
        return State() != RoomConnection::Disconnected && State() != RoomConnection::Connecting;
    }
    bool InLobby() const { return State() == RoomConnection::InLobby; }
    bool InRoom() const { return State() == RoomConnection::InRoom; }

    // The local player: nickname and custom properties, kept from room to room.
    virtual const RoomPlayer& LocalPlayer() const = 0;
    virtual void SetNickName(const std::string& nickName) = 0;
    // Merges into the player's properties here at once and sends the change. A client may only
    // write its own player's properties; any other write is refused by the service.
    virtual void SetPlayerProperties(int actorNumber, const RoomPropertyMap& changes) = 0;
    bool IsMasterClient() const;

    // The room this client is in, or null.
    virtual const Room* CurrentRoom() const = 0;
    virtual void CreateRoom(const std::string& name, const RoomOptions& options) = 0;
    virtual void JoinRoom(const std::string& name) = 0;
    // Any open, visible room with a free seat whose listed properties equal every expected one
    // (same type and value) and whose maximum equals expectedMaxPlayers (0: any).
    virtual void JoinRandomRoom(const RoomPropertyMap& expected, int expectedMaxPlayers) = 0;
    virtual void LeaveRoom() = 0;
    // Merges into the room's properties here at once and sends the change (master client only).
    virtual void SetRoomProperties(const RoomPropertyMap& changes) = 0;

    // Makes the template's object here, owned by this client (or by the room, steered by the
    // master client), and on every other client of the room, later joiners included. Null when
    // not in a room or the template is unknown.
    virtual engine::GameObject* Instantiate(const std::string& templateName,
                                            bool roomObject = false) = 0;
    // Destroys a network object here and on every other client.
    virtual void Destroy(engine::GameObject* object) = 0;
    // A scene object's view (NetworkView::SetSceneViewId) joins the room's traffic.
    virtual void AttachSceneView(NetworkView& view) { (void)view; }
};

// No room service on this device: Connect ends in OnDisconnected at the next frame.
class OfflineRoomService final : public RoomService {
  public:
    explicit OfflineRoomService(engine::World& world) : _world(world) {}
    void SetAuthValues(RoomAuthValues) override {}
    void Connect(const std::string& appVersion) override;
    void Disconnect() override {}
    RoomConnection State() const override { return RoomConnection::Disconnected; }
    const RoomPlayer& LocalPlayer() const override { return _local; }
    void SetNickName(const std::string& nickName) override { _local.nickName = nickName; }
    void SetPlayerProperties(int actorNumber, const RoomPropertyMap& changes) override;
    const Room* CurrentRoom() const override { return nullptr; }
    void CreateRoom(const std::string&, const RoomOptions&) override {}
    void JoinRoom(const std::string&) override {}
    void JoinRandomRoom(const RoomPropertyMap&, int) override {}
    void LeaveRoom() override {}
    void SetRoomProperties(const RoomPropertyMap&) override {}
    engine::GameObject* Instantiate(const std::string&, bool) override { return nullptr; }
    void Destroy(engine::GameObject*) override {}

  private:
    engine::World& _world;
    RoomPlayer _local{0, "", "", {}, true};
};

}  // namespace platform
