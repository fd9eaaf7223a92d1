#pragma once
// One room of the relay and the connections that may be in it. Internal to services/rooms: the
// Relay checks every message and then changes these.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/rooms/messages.h"

namespace services::rooms {

class Room;

// A connection that presented a valid token.
struct Connection {
    ConnectionId id = 0;
    std::string userId;
    // The sign-in session its token was made from; empty for a token of none.
    std::string session;
    std::string nickname;
    std::string appVersion;
    // The player's own properties; they travel with it from room to room.
    PropertyMap properties;
    Room* room = nullptr;
    ActorNumber actorNumber = 0;
    // The message rate's bucket (RelayLimits::messagesPerSecond).
    double tokens = 0;
    std::int64_t refilledAt = 0;
};

struct Actor {
    ActorNumber number = 0;
    Connection* connection = nullptr;
    // View ids of one actor only ever grow, so a stale call can never reach a newer object.
    ViewId lastViewId = 0;
};

struct BufferedCall {
    ViewId viewId = 0;
    std::shared_ptr<const ServerMessage> message;  // a RemoteCalled
    std::size_t bytes = 0;
};

class Room {
  public:
    Room(std::string name, std::string appVersion, const RoomOptions& options,
         std::int32_t seatLimit, std::uint64_t serial);

    const std::string& Name() const { return _name; }
    const std::string& AppVersion() const { return _appVersion; }
    std::uint64_t Serial() const { return _serial; }
    std::int32_t MaxPlayers() const { return _maxPlayers; }
    bool IsOpen() const { return _isOpen; }

    PropertyMap& Properties() { return _properties; }
    const PropertyMap& Properties() const { return _properties; }

    // Open, with a seat free and actor numbers left.
    bool CanTake() const;
    // Join-random: visible, CanTake and Lists.
    bool Matches(const JoinRandomRoom& filter) const;
    // The maximum asked for (0: any) and every expected entry among the listed properties with
    // the same type and value: the kind of table asked for, whether a seat is free or not.
    bool Lists(const JoinRandomRoom& filter) const;

    ActorNumber AddActor(Connection& connection);
    void RemoveActor(ActorNumber number);
    Actor* FindActor(ActorNumber number);
    // By actor number.
    const std::vector<Actor>& Actors() const { return _actors; }
    bool Empty() const { return _actors.empty(); }

    ActorNumber Master() const { return _master; }
    void SetMaster(ActorNumber number) { _master = number; }

    const NetworkObject* FindObject(ViewId viewId) const;
    std::size_t ObjectCount() const { return _objects.size(); }
    void AddObject(NetworkObject object);
    // Also drops the object's buffered calls.
    void RemoveObject(ViewId viewId);
    std::vector<ViewId> ObjectsOwnedBy(ActorNumber owner) const;

    // True when a buffered call of this size fits: it either takes the place of the earlier call
    // of the same name on the same object, or there is room for one more.
    bool BufferFits(ViewId viewId, std::string_view method, std::size_t bytes, std::size_t maxCalls,
                    std::size_t maxBytes) const;
    void Buffer(ViewId viewId, std::shared_ptr<const ServerMessage> call, std::size_t bytes);
    // In the order sent.
    const std::list<BufferedCall>& BufferedCalls() const { return _buffer; }

    RoomSnapshot Snapshot() const;

  private:
    struct CallKey {
        ViewId viewId;
        std::string_view method;  // points into the buffered message
        bool operator==(const CallKey&) const = default;
    };
    struct CallKeyHash {
        std::size_t operator()(const CallKey& key) const;
    };
    static std::string_view MethodOf(const BufferedCall& call);

    std::string _name;
    std::string _appVersion;
    std::int32_t _maxPlayers;
    std::int32_t _seatLimit;
    bool _isOpen;
    bool _isVisible;
    std::vector<std::string> _listedProperties;
    PropertyMap _properties;
    std::uint64_t _serial;

    std::vector<Actor> _actors;
    ActorNumber _nextActor = 1;
    ActorNumber _master = 0;

    std::vector<NetworkObject> _objects;

    std::list<BufferedCall> _buffer;
    std::unordered_map<CallKey, std::list<BufferedCall>::iterator, CallKeyHash> _bufferIndex;
    std::size_t _bufferBytes = 0;
};

}  // namespace services::rooms
