#pragma once
// The room relay: lobby, rooms, room and player properties, network objects, remote calls and the
// master client, for every connection of one process. It knows nothing of the game and nothing of
// transports: a transport hands it each client's messages with the connection they came on, and
// it answers through Deliver, addressed to connections. The in-process client and the network
// server drive the same relay.
//
// One thread drives a relay. Deliver must not call back into the relay (queue and hand the
// messages on later); doing so is a programming error and throws std::logic_error.
//
// Accounts: one account may connect several times (several installs), but has one seat per
// table (REASON_ALREADY_SEATED), and a connection whose token was made from a sign-in session
// ends with that session (EndSession).
//
// Order: everything one client sends is handled in the order sent, so its messages reach every
// other client in that order. A joining client gets JoinedRoom, then the room's buffered calls in
// the order they were sent, then live traffic.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "services/rooms/messages.h"
#include "services/rooms/relay_config.h"
#include "services/rooms/room.h"
#include "services/rooms/token_verifier.h"

namespace services::rooms {

class Relay {
  public:
    // One message for one connection. Several connections may get the same shared message.
    using Deliver =
        std::function<void(ConnectionId to, const std::shared_ptr<const ServerMessage>& message)>;

    // Throws std::invalid_argument when the token secret is too short.
    Relay(RelayConfig config, Deliver deliver);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // A connected client over its message rate is cut off: it gets Disconnected, leaves its
    // room, and whatever it sends until its transport calls Disconnect goes nowhere.
    void Handle(ConnectionId from, ClientMessage message);
    // Decodes the text form first; text that does not decode is refused like any bad message
    // (and counts against the rate like any message).
    void HandleText(ConnectionId from, std::string_view text);
    // The connection is gone (closed by the client or lost): it leaves its room. Nothing more is
    // delivered to it.
    void Disconnect(ConnectionId from);
    // The sign-in session ended (a sign-out): each of its connections hears Disconnected with
    // the reason and is gone as in Disconnect; the transport then closes it.
    void EndSession(std::string_view sessionId, std::string_view reason = REASON_SIGNED_OUT);

    const RelayLimits& Limits() const { return _limits; }
    std::size_t ConnectionCount() const { return _connections.size(); }
    std::size_t RoomCount() const { return _rooms.size(); }
    // Clients cut off for their message rate since the start.
    std::uint64_t RateCutOffs() const { return _rateCutOffs; }

  private:
    using RoomKey = std::pair<std::string, std::string>;  // application version, room name

    // False when the message goes nowhere: its sender is cut off, or is now for its rate.
    bool Admit(ConnectionId from);
    void Apply(ConnectionId from, ClientMessage&& message);
    void OnConnect(ConnectionId from, Connect&& message);
    void On(Connection& c, SetNickname&& m);
    void On(Connection& c, SetPlayerProperties&& m);
    void On(Connection& c, CreateRoom&& m);
    void On(Connection& c, JoinRoom&& m);
    void On(Connection& c, JoinRandomRoom&& m);
    void On(Connection& c, LeaveRoom&& m);
    void On(Connection& c, SetRoomProperties&& m);
    void On(Connection& c, Instantiate&& m);
    void On(Connection& c, Destroy&& m);
    void On(Connection& c, RemoteCall&& m);

    void Enter(Connection& connection, Room& room, bool created);
    void Leave(Connection& connection);
    void Forget(ConnectionId id);
    // The rooms the account's other connections sit in.
    std::vector<const Room*> OtherSeats(const Connection& connection) const;
    // Checks one write of a property map against what is stored; empty when it may be merged.
    std::string CheckWrite(const PropertyMap& stored, const PropertyMap& write) const;
    std::string CheckMap(const PropertyMap& map) const;

    void Send(ConnectionId to, ServerMessage message);
    void Send(ConnectionId to, const std::shared_ptr<const ServerMessage>& message);
    // To everybody in the room but one actor (ROOM_OWNER: to everybody).
    void SendToOthers(const Room& room, ActorNumber except,
                      const std::shared_ptr<const ServerMessage>& message);
    void Refuse(ConnectionId from, const Connection* connection, std::string_view kind,
                std::string_view reason);
    // Tells the client why it did not get into a room; logged as well when it broke a rule.
    void FailJoin(Connection& connection, JoinKind kind, std::string_view kindName,
                  std::string reason, bool brokeRule);
    std::string NewRoomName(const std::string& appVersion) const;

    RelayLimits _limits;
    TokenVerifier _verifier;
    SessionCheck _sessions;
    std::function<std::int64_t()> _now;
    std::function<std::int64_t()> _millis;
    std::function<void(std::string_view)> _log;
    Deliver _deliver;
    bool _busy = false;

    std::unordered_map<ConnectionId, Connection> _connections;
    // Cut off for their rate, until their transport lets them go.
    std::unordered_set<ConnectionId> _cutOff;
    std::uint64_t _rateCutOffs = 0;
    // Account -> its connections.
    std::unordered_map<std::string, std::vector<ConnectionId>> _byUser;
    std::map<RoomKey, std::unique_ptr<Room>> _rooms;
    // Oldest first: join-random fills the oldest matching room.
    std::map<std::uint64_t, Room*> _roomsByAge;
    std::uint64_t _nextRoomSerial = 1;
};

}  // namespace services::rooms
