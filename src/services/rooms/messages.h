#pragma once
// Everything that passes between a client and the relay, as plain values. The in-process client
// hands these to the relay directly; the network transport carries their text form
// (message_codec.h). Either way the relay sees the same messages and answers with the same ones,
// each addressed to a connection.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/rooms/property_value.h"

namespace services::rooms {

// Chosen by the transport; the relay only compares them.
using ConnectionId = std::uint64_t;
// Numbers players within one room, from 1, never reused in that room.
using ActorNumber = std::int32_t;
using ViewId = std::int32_t;

// The owner of room objects and scene objects: the room itself, steered by its master client.
inline constexpr ActorNumber ROOM_OWNER = 0;

// View ids are handed out by the clients, so that a new object has its id before the relay has
// heard of it: actor n uses n * VIEW_IDS_PER_ACTOR + 1 up to (n + 1) * VIEW_IDS_PER_ACTOR - 1.
// The range of "actor 0" belongs to scene objects, which every client builds with its scene and
// gives the same ids; they need no instantiation and belong to the room.
inline constexpr ViewId VIEW_IDS_PER_ACTOR = 100000;
// The last actor number whose whole range of view ids fits into a ViewId.
inline constexpr ActorNumber MAX_ACTOR_NUMBER = INT32_MAX / VIEW_IDS_PER_ACTOR - 1;

constexpr ActorNumber ViewIdRangeOf(ViewId viewId) {
    return viewId / VIEW_IDS_PER_ACTOR;
}
constexpr bool IsSceneViewId(ViewId viewId) {
    return viewId > 0 && viewId < VIEW_IDS_PER_ACTOR;
}
constexpr bool IsValidViewId(ViewId viewId) {
    return viewId > 0 && viewId % VIEW_IDS_PER_ACTOR != 0;
}

// ---- client to relay ------------------------------------------------------------------------

// Custom authentication: the backend account id and the token the backend signed for it.
struct AuthValues {
    std::string userId;
    std::string username;
    std::string token;
    bool operator==(const AuthValues&) const = default;
};

// The first message of every connection. The relay answers Connected and JoinedLobby, or
// Disconnected with the reason.
struct Connect {
    std::string appVersion;
    std::string nickname;
    AuthValues auth;
    bool operator==(const Connect&) const = default;
};

struct SetNickname {
    std::string nickname;
    bool operator==(const SetNickname&) const = default;
};

// Merges into the sender's own player properties; they travel with it into every room it joins.
// actorNumber names whose properties are meant: 0 or the sender's own actor number. Any other
// number is refused, because a player writes only its own properties.
struct SetPlayerProperties {
    ActorNumber actorNumber = 0;
    PropertyMap properties;
    bool operator==(const SetPlayerProperties&) const = default;
};

struct RoomOptions {
    // 0: as many as the relay allows.
    std::int32_t maxPlayers = 0;
    PropertyMap customProperties;
    // Keys of customProperties that join-random may match on.
    std::vector<std::string> listedProperties;
    bool isVisible = true;
    bool isOpen = true;
    bool operator==(const RoomOptions&) const = default;
};

// An empty name lets the relay choose one.
struct CreateRoom {
    std::string name;
    RoomOptions options;
    bool operator==(const CreateRoom&) const = default;
};

struct JoinRoom {
    std::string name;
    bool operator==(const JoinRoom&) const = default;
};

// Joins the oldest open, visible room with a free seat whose listed properties hold every
// expected entry with the same type and value, and whose maximum equals expectedMaxPlayers
// (0: any maximum).
struct JoinRandomRoom {
    PropertyMap expectedProperties;
    std::int32_t expectedMaxPlayers = 0;
    bool operator==(const JoinRandomRoom&) const = default;
};

struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};

// Master client only.
struct SetRoomProperties {
    PropertyMap properties;
    bool operator==(const SetRoomProperties&) const = default;
};

// viewId must come from the sender's own range. A room object belongs to the room and may only
// be made by the master client.
struct Instantiate {
    ViewId viewId = 0;
    std::string templateName;
    bool roomObject = false;
    bool operator==(const Instantiate&) const = default;
};

// The object's owner or the master client.
struct Destroy {
    ViewId viewId = 0;
    bool operator==(const Destroy&) const = default;
};

// AllBuffered also keeps the call for later joiners. A buffered call takes the place of the
// earlier buffered call of the same name on the same object: what a later joiner needs is the
// last value each call carried, and the buffer then stays as small as the room's objects.
enum class CallTarget { All = 0, AllBuffered = 1 };

// The sender runs its own call itself; the relay passes it to everybody else in the room.
// Accepted from the object's owner or the master client.
struct RemoteCall {
    ViewId viewId = 0;
    std::string method;
    Arguments args;
    CallTarget target = CallTarget::All;
    bool operator==(const RemoteCall&) const = default;
};

using ClientMessage =
    std::variant<Connect, SetNickname, SetPlayerProperties, CreateRoom, JoinRoom, JoinRandomRoom,
                 LeaveRoom, SetRoomProperties, Instantiate, Destroy, RemoteCall>;

// ---- relay to client ------------------------------------------------------------------------

struct Connected {
    std::string userId;
    bool operator==(const Connected&) const = default;
};

// The default lobby, entered right after Connected.
struct JoinedLobby {
    bool operator==(const JoinedLobby&) const = default;
};

// The connection was refused (bad token, wrong first message); the transport closes it.
struct Disconnected {
    std::string reason;
    bool operator==(const Disconnected&) const = default;
};

struct PlayerInfo {
    ActorNumber actorNumber = 0;
    std::string userId;
    std::string nickname;
    PropertyMap properties;
    bool operator==(const PlayerInfo&) const = default;
};

struct NetworkObject {
    ViewId viewId = 0;
    std::string templateName;
    // ROOM_OWNER for room objects.
    ActorNumber owner = ROOM_OWNER;
    bool operator==(const NetworkObject&) const = default;
};

struct RoomSnapshot {
    std::string name;
    std::int32_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::vector<std::string> listedProperties;
    PropertyMap properties;
    ActorNumber masterActorNumber = 0;
    // By actor number.
    std::vector<PlayerInfo> players;
    // In the order they were made.
    std::vector<NetworkObject> objects;
    bool operator==(const RoomSnapshot&) const = default;
};

// The room as it is now. The buffered calls follow as RemoteCalled messages, in the order they
// were sent, before anything else of the room reaches this client.
struct JoinedRoom {
    bool created = false;
    ActorNumber actorNumber = 0;
    RoomSnapshot room;
    bool operator==(const JoinedRoom&) const = default;
};

enum class JoinKind { Create = 0, ByName = 1, Random = 2 };

// The reasons of JoinFailed that a client may tell apart; any other reason is a broken rule
// (a name too long, options out of range) and is logged by the relay.
inline constexpr std::string_view REASON_ROOM_NOT_FOUND = "room not found";
inline constexpr std::string_view REASON_ROOM_FULL = "room full";
inline constexpr std::string_view REASON_ROOM_CLOSED = "room closed";
inline constexpr std::string_view REASON_NO_MATCH = "no match found";
inline constexpr std::string_view REASON_NAME_TAKEN = "a room with this name exists";
inline constexpr std::string_view REASON_ALREADY_IN_ROOM = "already in a room";
// The account sits at this table (or, joining at random, at one of the kind asked for) on
// another connection: one account has one seat per table.
inline constexpr std::string_view REASON_ALREADY_SEATED = "already seated at this table";

struct JoinFailed {
    JoinKind kind = JoinKind::Random;
    std::string reason;
    bool operator==(const JoinFailed&) const = default;
};

// Ends the events of the room that was left; whatever follows belongs to the next room.
struct LeftRoom {
    bool operator==(const LeftRoom&) const = default;
};

struct PlayerEntered {
    PlayerInfo player;
    bool operator==(const PlayerEntered&) const = default;
};

// Comes after the Destroyed messages of the leaver's objects and before any MasterChanged.
struct PlayerLeft {
    ActorNumber actorNumber = 0;
    bool operator==(const PlayerLeft&) const = default;
};

struct MasterChanged {
    ActorNumber masterActorNumber = 0;
    bool operator==(const MasterChanged&) const = default;
};

struct NicknameChanged {
    ActorNumber actorNumber = 0;
    std::string nickname;
    bool operator==(const NicknameChanged&) const = default;
};

struct RoomPropertiesChanged {
    ActorNumber sender = 0;
    PropertyMap properties;
    bool operator==(const RoomPropertiesChanged&) const = default;
};

struct PlayerPropertiesChanged {
    ActorNumber actorNumber = 0;
    PropertyMap properties;
    bool operator==(const PlayerPropertiesChanged&) const = default;
};

struct Instantiated {
    NetworkObject object;
    bool operator==(const Instantiated&) const = default;
};

struct Destroyed {
    ViewId viewId = 0;
    bool operator==(const Destroyed&) const = default;
};

struct RemoteCalled {
    ActorNumber sender = 0;
    ViewId viewId = 0;
    std::string method;
    Arguments args;
    bool operator==(const RemoteCalled&) const = default;
};

using ServerMessage =
    std::variant<Connected, JoinedLobby, Disconnected, JoinedRoom, JoinFailed, LeftRoom,
                 PlayerEntered, PlayerLeft, MasterChanged, NicknameChanged, RoomPropertiesChanged,
                 PlayerPropertiesChanged, Instantiated, Destroyed, RemoteCalled>;

// The name of the message's kind, as in its text form ("RemoteCall").
std::string_view MessageName(const ClientMessage& message);
std::string_view MessageName(const ServerMessage& message);

}  // namespace services::rooms
