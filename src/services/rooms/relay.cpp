/*
 * Takes messages from connections, checks them against the limits and the rules of the rooms,
 * changes the rooms and hands the resulting messages to the deliver callback. Handle and
 * HandleText pass a message through Admit, which meters the rate, then Apply, which checks its
 * size and picks the OnConnect or On handler. A handler makes its checks before it changes state,
 * so a refused message leaves rooms and properties as they were. Connections, rooms and the
 * per-account index refer to one another by pointer or id, which is why Forget and Leave take them
 * apart in a fixed order.
 */
#include "services/rooms/relay.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace services::rooms {

namespace {

// Wall-clock seconds since the epoch, the default time against which tokens are verified.
std::int64_t SystemNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Default clock for the message rate. It is monotonic, so setting the system time neither grants
// nor withholds messages.
std::int64_t SteadyMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void LogToStderr(std::string_view line) {
    // A string_view need not end in a zero byte, so the length goes in as the precision of %.*s.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The relay changes rooms while it walks their actors; a Deliver that came back in would find
// them half changed.
class NotReentered {
  public:
    // Throws before it sets the flag. The destructor of a guard that failed to construct does not
    // run, so _busy stays true for the outer call that is still at work.
    explicit NotReentered(bool& busy) : _busy(busy) {
        if (_busy) throw std::logic_error("Relay entered again from inside Deliver");
        _busy = true;
    }
    ~NotReentered() { _busy = false; }
    NotReentered(const NotReentered&) = delete;
    NotReentered& operator=(const NotReentered&) = delete;

  private:
    bool& _busy;
};

// Builds the message once behind a pointer to const, so that all recipients in a room, and the
// buffer of calls, can hold the same copy.
template <class M>
std::shared_ptr<const ServerMessage> Share(M message) {
    return std::make_shared<const ServerMessage>(std::in_place_type<M>, std::move(message));
}

// Overwrites keys that exist and adds the others; keys absent from write keep their values. It
// checks nothing itself, so CheckWrite has to pass first.
void Merge(PropertyMap& into, const PropertyMap& write) {
    for (const auto& [key, value] : write) into.insert_or_assign(key, value);
}

// Counts bytes, not characters; a string of exactly limit bytes is accepted.
bool TooLong(const std::string& s, std::size_t limit) {
    return s.size() > limit;
}

}  // namespace

Relay::Relay(RelayConfig config, Deliver deliver)
    : _limits(config.limits),
      _verifier(config.tokenSecret),
      _sessions(std::move(config.sessions)),
      _now(config.now ? std::move(config.now) : std::function<std::int64_t()>(SystemNow)),
      _millis(config.monotonicMillis ? std::move(config.monotonicMillis)
                                     : std::function<std::int64_t()>(SteadyMillis)),
      _log(config.log ? std::move(config.log) : std::function<void(std::string_view)>(LogToStderr)),
      _deliver(std::move(deliver)) {
    // Runs once the verifier has been built from the secret, and before the check below that may
    // throw, so this copy is wiped in both cases. Unlike a plain memset, sodium_memzero is not
    // optimized away.
    sodium_memzero(config.tokenSecret.data(), config.tokenSecret.size());
    if (!_deliver) throw std::invalid_argument("Relay needs somewhere to deliver its messages");
}

Relay::~Relay() = default;

void Relay::Handle(ConnectionId from, ClientMessage message) {
    NotReentered guard(_busy);
    if (Admit(from)) Apply(from, std::move(message));
}

// Admit comes before decoding, so a message over the rate costs no parsing, while an undecodable
// one still uses up a token. Undecodable text is logged and dropped; the connection stays as it
// was and gets no answer.
void Relay::HandleText(ConnectionId from, std::string_view text) {
    NotReentered guard(_busy);
    if (!Admit(from)) return;
    std::string error;
    auto message = DecodeClientMessage(text, &error, _limits.maxMessageBytes);
    if (!message) {
        auto found = _connections.find(from);
        Refuse(from, found == _connections.end() ? nullptr : &found->second, "text",
               "undecodable: " + error);
        return;
    }
    Apply(from, std::move(*message));
}

// A token bucket per connection: each message takes one token, time puts them back up to
// messageBurst. Returns false when the message must be dropped, and in that case the connection
// may already have been forgotten.
bool Relay::Admit(ConnectionId from) {
    if (_cutOff.contains(from)) return false;
    auto found = _connections.find(from);
    // Before Connect nothing but Connect is taken, and the transport bounds that.
    if (found == _connections.end()) return true;
    Connection& c = found->second;
    const std::int64_t now = _millis();
    if (now > c.refilledAt) {
        // With messagesPerSecond at 20, 250 ms bring back 250 * 20 / 1000.0 = 5 tokens. Fractions
        // are kept, so messages arriving a few milliseconds apart still earn their share.
        c.tokens = std::min(_limits.messageBurst,
                            c.tokens + (now - c.refilledAt) * _limits.messagesPerSecond / 1000.0);
        c.refilledAt = now;
    }
    if (c.tokens >= 1) {
        c.tokens -= 1;
        return true;
    }
    // Refuse reads c, so it must come before Forget, which erases it. From then on the id sits in
    // _cutOff and whatever it sends, a new Connect included, is dropped without a reply until
    // Disconnect clears it.
    Refuse(from, &c, "message", "over the message rate: cut off");
    Send(from, Disconnected{"message rate"});
    Forget(from);
    _cutOff.insert(from);
    ++_rateCutOffs;
    return false;
}

// Messages handed over as values never went through the decoder, so the size limit is applied here
// for both ways in. After that the rule is one Connect first, and anything else only once
// connected.
void Relay::Apply(ConnectionId from, ClientMessage&& message) {
    auto found = _connections.find(from);
    Connection* connection = found == _connections.end() ? nullptr : &found->second;
    std::string_view kind = MessageName(message);

    // The cheap bound settles most of it: with a limit of 65536, a bound of 50000 passes at once.
    // A bound of 70000 proves nothing yet, so the message is written out and its real size
    // decides.
    if (EncodedSizeBound(message) > _limits.maxMessageBytes &&
        EncodeMessage(message).size() > _limits.maxMessageBytes) {
        Refuse(from, connection, kind, "message over the size limit");
        return;
    }
    if (auto* connect = std::get_if<Connect>(&message)) {
        if (connection)
            Refuse(from, connection, kind, "already connected");
        else
            OnConnect(from, std::move(*connect));
        return;
    }
    if (!connection) {
        Refuse(from, nullptr, kind, "not connected");
        return;
    }
    // The visitor is instantiated for every alternative, Connect too, which was dealt with above;
    // the if constexpr leaves its branch empty.
    std::visit(
        [&](auto&& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, Connect>)
                On(*connection, std::move(m));
        },
        std::move(message));
}

// For the transport to call when a connection is gone. Clearing _cutOff lets the same id start
// afresh; Forget does nothing if the id was cut off or never connected. The others in the room are
// told, the connection itself is sent nothing.
void Relay::Disconnect(ConnectionId from) {
    NotReentered guard(_busy);
    _cutOff.erase(from);
    Forget(from);
}

void Relay::EndSession(std::string_view sessionId, std::string_view reason) {
    NotReentered guard(_busy);
    // A token of no session belongs to no sign-in that could end.
    if (sessionId.empty()) return;
    // The ids are collected first because Forget erases from _connections, which would invalidate
    // the loop's iterator. One session may have several connections, and all of them end.
    std::vector<ConnectionId> ended;
    for (const auto& [id, connection] : _connections)
        if (connection.session == sessionId) ended.push_back(id);
    for (ConnectionId id : ended) {
        // Must precede Forget so that the connection gets its reason before the others in its room
        // hear that it left.
        Send(id, Disconnected{std::string(reason)});
        Forget(id);
    }
}

// Undoes what OnConnect and Enter set up; unknown ids are ignored. The room has to be left first,
// since its actors point to this Connection, and c is valid only until the erase at the end.
void Relay::Forget(ConnectionId id) {
    auto found = _connections.find(id);
    if (found == _connections.end()) return;
    Connection& c = found->second;
    if (c.room) Leave(c);
    auto user = _byUser.find(c.userId);
    if (user != _byUser.end()) {
        std::erase(user->second, id);
        // Accounts without a connection keep no entry, so the index does not grow with everyone
        // who ever signed in.
        if (user->second.empty()) _byUser.erase(user);
    }
    _connections.erase(found);
}

// Rooms in which the same account sits on its other connections; those in no room are skipped. The
// pointers hold only until a room is next left, as Leave may delete it.
std::vector<const Room*> Relay::OtherSeats(const Connection& c) const {
    std::vector<const Room*> rooms;
    auto user = _byUser.find(c.userId);
    if (user == _byUser.end()) return rooms;
    for (ConnectionId id : user->second) {
        if (id == c.id) continue;
        // at() relies on _byUser listing only ids present in _connections. OnConnect adds to both
        // and Forget removes from both.
        const Connection& other = _connections.at(id);
        if (other.room) rooms.push_back(other.room);
    }
    return rooms;
}

// ---- connecting -------------------------------------------------------------------------------

void Relay::OnConnect(ConnectionId from, Connect&& m) {
    // Logs and answers Disconnected. No Connection exists yet at this point, so null is passed and
    // the claimed user id stays out of the log. The reason is copied to the log before it is moved
    // into the message.
    auto refuse = [&](std::string reason) {
        Refuse(from, nullptr, "Connect", reason);
        Send(from, Disconnected{std::move(reason)});
    };
    if (m.appVersion.empty() || TooLong(m.appVersion, _limits.maxNameBytes))
        return refuse("application version missing or too long");
    if (m.auth.userId.empty() || TooLong(m.auth.userId, _limits.maxNameBytes))
        return refuse("user id missing or too long");
    if (TooLong(m.nickname, _limits.maxNameBytes)) return refuse("nickname too long");
    if (m.auth.username != m.auth.userId) return refuse("username does not match the user id");
    std::string session;
    // Verify gets the account id along with the token, and fills in session, which is stored so
    // that EndSession can find the connection. An empty session is possible, and EndSession never
    // matches it.
    TokenStatus status = _verifier.Verify(m.auth.userId, m.auth.token, _now(), _sessions, &session);
    if (status != TokenStatus::Valid) return refuse(std::string(TokenStatusText(status)));

    // First change of state, after all checks: operator[] creates the record. The bucket starts
    // full, and Connect itself was not charged because Admit lets unknown ids through.
    Connection& c = _connections[from];
    c.id = from;
    c.tokens = _limits.messageBurst;
    c.refilledAt = _millis();
    c.userId = std::move(m.auth.userId);
    c.session = std::move(session);
    // Reads c.userId because the string in m was moved away two lines up.
    _byUser[c.userId].push_back(from);
    c.nickname = std::move(m.nickname);
    c.appVersion = std::move(m.appVersion);
    Send(from, Connected{c.userId});
    Send(from, JoinedLobby{});
}

void Relay::On(Connection& c, SetNickname&& m) {
    if (TooLong(m.nickname, _limits.maxNameBytes))
        return Refuse(c.id, &c, "SetNickname", "nickname too long");
    // Copied, not moved, because the original goes into the notification below. The sender gets no
    // echo of its own change.
    c.nickname = m.nickname;
    if (c.room)
        SendToOthers(*c.room, c.actorNumber,
                     Share(NicknameChanged{c.actorNumber, std::move(m.nickname)}));
}

// ---- properties -------------------------------------------------------------------------------

std::string Relay::CheckMap(const PropertyMap& map) const {
    if (map.size() > _limits.maxPropertyKeys) return "too many property keys";
    for (const auto& [key, value] : map) {
        if (key.empty() || key.size() > _limits.maxKeyBytes)
            return "property key empty or too long";
        if (!IsCarriable(value)) return "property value not a finite number";
    }
    return {};
}

// Works out how large stored would be after Merge, without changing it. With {"bet":200} stored (3
// + 4 = 7 bytes), writing {"bet":500,"pot":40} swaps 4 bytes for 4 and adds 3 + 4, giving 2 keys
// and 14 bytes. One bad entry refuses the whole write.
std::string Relay::CheckWrite(const PropertyMap& stored, const PropertyMap& write) const {
    if (auto reason = CheckMap(write); !reason.empty()) return reason;
    std::size_t keys = stored.size();
    std::size_t bytes = ContentBytes(stored);
    for (const auto& [key, value] : write) {
        auto it = stored.find(key);
        if (it == stored.end()) {
            ++keys;
            bytes += key.size() + ContentBytes(value);
        } else {
            // The first write fixes a key's type: after an int 5, a float 5.0 is refused.
            if (TypeOf(it->second) != TypeOf(value)) return "a property would change its type";
            // bytes already contains the old value, so subtracting it first cannot go below zero.
            bytes = bytes - ContentBytes(it->second) + ContentBytes(value);
        }
    }
    // CheckMap has limited the write by itself; this limits the sum, so many small writes cannot
    // grow the map past the limit.
    if (keys > _limits.maxPropertyKeys) return "too many property keys";
    if (bytes > _limits.maxPropertyMapBytes) return "properties over the size limit";
    return {};
}

void Relay::On(Connection& c, SetPlayerProperties&& m) {
    // Outside a room only 0 is accepted, since there is no actor number to match.
    if (m.actorNumber != 0 && (!c.room || m.actorNumber != c.actorNumber))
        return Refuse(c.id, &c, "SetPlayerProperties", "a player writes only its own properties");
    if (auto reason = CheckWrite(c.properties, m.properties); !reason.empty())
        return Refuse(c.id, &c, "SetPlayerProperties", reason);
    // An empty write is valid but changes nothing, so nobody is told of it.
    if (m.properties.empty()) return;
    Merge(c.properties, m.properties);
    if (c.room)
        SendToOthers(*c.room, c.actorNumber,
                     Share(PlayerPropertiesChanged{c.actorNumber, std::move(m.properties)}));
}

void Relay::On(Connection& c, SetRoomProperties&& m) {
    if (!c.room) return Refuse(c.id, &c, "SetRoomProperties", "not in a room");
    Room& room = *c.room;
    if (room.Master() != c.actorNumber)
        return Refuse(c.id, &c, "SetRoomProperties",
                      "only the master client writes room properties");
    if (auto reason = CheckWrite(room.Properties(), m.properties); !reason.empty())
        return Refuse(c.id, &c, "SetRoomProperties", reason);
    if (m.properties.empty()) return;
    // Merge copies the values, so the same map can then be moved into the message. The master
    // client is left out of the recipients, having made the change itself.
    Merge(room.Properties(), m.properties);
    SendToOthers(room, c.actorNumber,
                 Share(RoomPropertiesChanged{c.actorNumber, std::move(m.properties)}));
}

// ---- rooms ------------------------------------------------------------------------------------

void Relay::On(Connection& c, CreateRoom&& m) {
    constexpr std::string_view KIND = "CreateRoom";
    if (c.room)
        return FailJoin(c, JoinKind::Create, KIND, std::string(REASON_ALREADY_IN_ROOM), false);
    if (TooLong(m.name, _limits.maxNameBytes))
        return FailJoin(c, JoinKind::Create, KIND, "room name too long", true);
    const RoomOptions& options = m.options;
    if (options.maxPlayers < 0 || options.maxPlayers > _limits.maxPlayersPerRoom)
        return FailJoin(c, JoinKind::Create, KIND, "maximum players out of range", true);
    // Checked as a write to an empty map, so that the total size limit applies from the start and
    // not just the checks per key.
    if (auto reason = CheckWrite({}, options.customProperties); !reason.empty())
        return FailJoin(c, JoinKind::Create, KIND, reason, true);
    if (options.listedProperties.size() > _limits.maxPropertyKeys)
        return FailJoin(c, JoinKind::Create, KIND, "too many listed properties", true);
    for (const auto& key : options.listedProperties)
        if (key.empty() || key.size() > _limits.maxKeyBytes)
            return FailJoin(c, JoinKind::Create, KIND, "listed key empty or too long", true);
    if (_rooms.size() >= _limits.maxRooms)
        return FailJoin(c, JoinKind::Create, KIND, "the relay holds no more rooms", true);

    std::string name = m.name.empty() ? NewRoomName(c.appVersion) : std::move(m.name);
    // Names are unique per application version, so clients of two versions may each have a room of
    // the same name. The key copies name, which is moved into the room below.
    RoomKey key{c.appVersion, name};
    if (_rooms.contains(key))
        return FailJoin(c, JoinKind::Create, KIND, std::string(REASON_NAME_TAKEN), false);

    std::uint64_t serial = _nextRoomSerial++;
    auto room = std::make_unique<Room>(std::move(name), c.appVersion, options,
                                       _limits.maxPlayersPerRoom, serial);
    // The reference is taken before the unique_ptr moves into _rooms; the Room itself stays where
    // it is. _rooms owns it, while _roomsByAge holds a plain pointer under a serial that only
    // rises.
    Room& created = *room;
    _rooms.emplace(std::move(key), std::move(room));
    _roomsByAge.emplace(serial, &created);
    Enter(c, created, true);
}

void Relay::On(Connection& c, JoinRoom&& m) {
    constexpr std::string_view KIND = "JoinRoom";
    if (c.room)
        return FailJoin(c, JoinKind::ByName, KIND, std::string(REASON_ALREADY_IN_ROOM), false);
    // A room of another application version is reported as not found.
    auto found = _rooms.find(RoomKey{c.appVersion, m.name});
    if (found == _rooms.end())
        return FailJoin(c, JoinKind::ByName, KIND, std::string(REASON_ROOM_NOT_FOUND), false);
    Room& room = *found->second;
    // Asked before open and full, so an account whose other connection took the last seat hears
    // that it is already seated and not that the room is full.
    for (const Room* seat : OtherSeats(c))
        if (seat == &room)
            return FailJoin(c, JoinKind::ByName, KIND, std::string(REASON_ALREADY_SEATED), false);
    if (!room.IsOpen())
        return FailJoin(c, JoinKind::ByName, KIND, std::string(REASON_ROOM_CLOSED), false);
    if (!room.CanTake())
        return FailJoin(c, JoinKind::ByName, KIND, std::string(REASON_ROOM_FULL), false);
    Enter(c, room, false);
}

void Relay::On(Connection& c, JoinRandomRoom&& m) {
    constexpr std::string_view KIND = "JoinRandomRoom";
    if (c.room)
        return FailJoin(c, JoinKind::Random, KIND, std::string(REASON_ALREADY_IN_ROOM), false);
    // CheckMap is enough: these properties are only compared with those of rooms and never merged
    // into a stored map.
    if (auto reason = CheckMap(m.expectedProperties); !reason.empty())
        return FailJoin(c, JoinKind::Random, KIND, reason, true);
    // Two installs of one account at the same stake would otherwise share a table; the second
    // is told rather than seated elsewhere, so the account plays one such table at a time.
    for (const Room* seat : OtherSeats(c))
        if (seat->AppVersion() == c.appVersion && seat->Lists(m))
            return FailJoin(c, JoinKind::Random, KIND, std::string(REASON_ALREADY_SEATED), false);
    for (auto& [serial, room] : _roomsByAge) {
        if (room->AppVersion() == c.appVersion && room->Matches(m)) return Enter(c, *room, false);
    }
    FailJoin(c, JoinKind::Random, KIND, std::string(REASON_NO_MATCH), false);
}

void Relay::On(Connection& c, LeaveRoom&&) {
    if (!c.room) return Refuse(c.id, &c, "LeaveRoom", "not in a room");
    // Leave may delete the room and clears c.room. LeftRoom follows it, so it comes after
    // everything the departure set off.
    Leave(c);
    Send(c.id, LeftRoom{});
}

// Callers have made sure that c is in no room and that this one can take it. The actor is added
// before the snapshot, so the newcomer finds itself among the players. It then gets the buffered
// calls, and only after that do the others hear of it.
void Relay::Enter(Connection& c, Room& room, bool created) {
    ActorNumber number = room.AddActor(c);
    c.room = &room;
    c.actorNumber = number;
    Send(c.id, JoinedRoom{created, number, room.Snapshot()});
    for (const auto& call : room.BufferedCalls()) Send(c.id, call.message);
    SendToOthers(room, number,
                 Share(PlayerEntered{PlayerInfo{number, c.userId, c.nickname, c.properties}}));
}

// Needs c.room to be set. The actor is removed before any message goes out, so the leaver receives
// none of the ones sent here.
void Relay::Leave(Connection& c) {
    Room& room = *c.room;
    ActorNumber number = c.actorNumber;
    room.RemoveActor(number);
    c.room = nullptr;
    c.actorNumber = 0;
    // Nobody is left to tell. _rooms owns the room, so it is erased last; room dangles from then
    // on.
    if (room.Empty()) {
        _roomsByAge.erase(room.Serial());
        _rooms.erase(RoomKey{room.AppVersion(), room.Name()});
        return;
    }
    // The leaver's objects go first, so that when a new master hears of its promotion the room
    // it looks at holds only what stays.
    for (ViewId viewId : room.ObjectsOwnedBy(number)) {
        room.RemoveObject(viewId);
        // Actor numbers start at 1, so leaving out ROOM_OWNER (0) leaves out nobody: all who
        // remain get the message.
        SendToOthers(room, ROOM_OWNER, Share(Destroyed{viewId}));
    }
    SendToOthers(room, ROOM_OWNER, Share(PlayerLeft{number}));
    if (room.Master() == number) {
        // The list has a front because the empty room returned above.
        room.SetMaster(room.Actors().front().number);
        SendToOthers(room, ROOM_OWNER, Share(MasterChanged{room.Master()}));
    }
}

std::string Relay::NewRoomName(const std::string& appVersion) const {
    // Random, so that a room's name is known only to those it was given to (invitations).
    for (;;) {
        unsigned char bytes[8];
        randombytes_buf(bytes, sizeof bytes);
        // Two hex digits per byte plus the closing zero: 8 bytes need 17 characters, and the name
        // becomes "room-" with 16 digits. A name already taken for this version is drawn again.
        char hex[2 * sizeof bytes + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        std::string name = std::string("room-") + hex;
        if (!_rooms.contains(RoomKey{appVersion, name})) return name;
    }
}

// ---- network objects and remote calls --------------------------------------------------------

void Relay::On(Connection& c, Instantiate&& m) {
    constexpr std::string_view KIND = "Instantiate";
    if (!c.room) return Refuse(c.id, &c, KIND, "not in a room");
    Room& room = *c.room;
    Actor* actor = room.FindActor(c.actorNumber);
    if (m.templateName.empty() || TooLong(m.templateName, _limits.maxNameBytes))
        return Refuse(c.id, &c, KIND, "template name empty or too long");
    // Actor 3 may use 300001 to 399999: 300001 / 100000 = 3. 300000 divides to 3 as well, but
    // IsValidViewId rejects multiples of 100000.
    if (!IsValidViewId(m.viewId) || ViewIdRangeOf(m.viewId) != c.actorNumber)
        return Refuse(c.id, &c, KIND, "view id outside the sender's range");
    // Ids must rise: after 300005, 300004 is refused even if it was never used. The mark stays
    // when an object is destroyed, so an id never comes to mean a second object.
    if (m.viewId <= actor->lastViewId) return Refuse(c.id, &c, KIND, "view id used before");
    if (m.roomObject && room.Master() != c.actorNumber)
        return Refuse(c.id, &c, KIND, "only the master client makes room objects");
    if (room.ObjectCount() >= _limits.maxObjectsPerRoom)
        return Refuse(c.id, &c, KIND, "too many objects in the room");

    // Set only after all checks, so a refused request does not use up its id.
    actor->lastViewId = m.viewId;
    // A room object keeps an id from its maker's range although its owner is 0, so ownership must
    // be read from the object and not worked out from the id.
    NetworkObject object{m.viewId, std::move(m.templateName),
                         m.roomObject ? ROOM_OWNER : c.actorNumber};
    room.AddObject(object);
    SendToOthers(room, c.actorNumber, Share(Instantiated{std::move(object)}));
}

void Relay::On(Connection& c, Destroy&& m) {
    constexpr std::string_view KIND = "Destroy";
    if (!c.room) return Refuse(c.id, &c, KIND, "not in a room");
    Room& room = *c.room;
    // Scene objects have no record here, since Instantiate accepts only ids of the sender's range;
    // a Destroy naming one ends as "no such object".
    const NetworkObject* object = room.FindObject(m.viewId);
    if (!object) return Refuse(c.id, &c, KIND, "no such object");
    // The owner is read now because the pointer must not be used once RemoveObject has run.
    bool mine = object->owner != ROOM_OWNER && object->owner == c.actorNumber;
    if (!mine && room.Master() != c.actorNumber)
        return Refuse(c.id, &c, KIND, "only the owner or the master client destroys an object");
    room.RemoveObject(m.viewId);
    SendToOthers(room, c.actorNumber, Share(Destroyed{m.viewId}));
}

void Relay::On(Connection& c, RemoteCall&& m) {
    constexpr std::string_view KIND = "RemoteCall";
    if (!c.room) return Refuse(c.id, &c, KIND, "not in a room");
    Room& room = *c.room;
    if (m.method.empty() || TooLong(m.method, _limits.maxNameBytes))
        return Refuse(c.id, &c, KIND, "call name empty or too long");
    // What the call would occupy in the room's buffer: a flat 16, the name and the arguments.
    // BetRPC with the int 200 counts 16 + 6 + 4 = 26.
    std::size_t bytes = 16 + m.method.size();
    for (const auto& arg : m.args) {
        if (!IsCarriable(arg)) return Refuse(c.id, &c, KIND, "argument not a finite number");
        bytes += ContentBytes(arg);
    }
    // Scene ids (1 to 99999) are not looked up and keep the room as owner, which leaves only the
    // master client to call on them.
    ActorNumber owner = ROOM_OWNER;
    if (!IsSceneViewId(m.viewId)) {
        const NetworkObject* object = room.FindObject(m.viewId);
        if (!object) return Refuse(c.id, &c, KIND, "no such object");
        owner = object->owner;
    }
    bool mine = owner != ROOM_OWNER && owner == c.actorNumber;
    if (!mine && room.Master() != c.actorNumber)
        return Refuse(c.id, &c, KIND, "only the owner or the master client calls on an object");
    bool buffered = m.target == CallTarget::AllBuffered;
    // Checked before anything is sent, so the players present never run a buffered call that later
    // joiners would miss. Plain calls are not held to the buffer's limits.
    if (buffered && !room.BufferFits(m.viewId, m.method, bytes, _limits.maxBufferedCallsPerRoom,
                                     _limits.maxBufferedBytesPerRoom))
        return Refuse(c.id, &c, KIND, "the room's buffer is full");

    auto call =
        Share(RemoteCalled{c.actorNumber, m.viewId, std::move(m.method), std::move(m.args)});
    SendToOthers(room, c.actorNumber, call);
    // Buffers the very message that was just sent; Enter replays it to later joiners, with the
    // original sender's number.
    if (buffered) room.Buffer(m.viewId, std::move(call), bytes);
}

// ---- output -----------------------------------------------------------------------------------

void Relay::Send(ConnectionId to, ServerMessage message) {
    _deliver(to, std::make_shared<const ServerMessage>(std::move(message)));
}

// For messages that are shared already, such as buffered calls: passes the pointer on without
// copying the content.
void Relay::Send(ConnectionId to, const std::shared_ptr<const ServerMessage>& message) {
    _deliver(to, message);
}

// Walks the live list of actors while it delivers; NotReentered keeps a callback from changing
// that list midway.
void Relay::SendToOthers(const Room& room, ActorNumber except,
                         const std::shared_ptr<const ServerMessage>& message) {
    for (const auto& actor : room.Actors())
        if (actor.number != except) _deliver(actor.connection->id, message);
}

// Writes a log line and nothing else; a caller that wants the client to know sends its own
// message. Example: "Relay refused RemoteCall from connection 7 (user u1, actor 2): no such
// object". With a null connection the part in brackets is missing.
void Relay::Refuse(ConnectionId from, const Connection* connection, std::string_view kind,
                   std::string_view reason) {
    // Only what the relay vouches for goes into the line: names and values came from a client.
    std::string line = "Relay refused ";
    line += kind;
    line += " from connection ";
    line += std::to_string(from);
    if (connection) {
        line += " (user ";
        line += connection->userId;
        if (connection->room) {
            line += ", actor ";
            line += std::to_string(connection->actorNumber);
        }
        line += ")";
    }
    line += ": ";
    line += reason;
    _log(line);
}

// The client gets JoinFailed either way; brokeRule only adds the log line. Refuse comes first
// because the reason is then moved into the message.
void Relay::FailJoin(Connection& c, JoinKind kind, std::string_view kindName, std::string reason,
                     bool brokeRule) {
    if (brokeRule) Refuse(c.id, &c, kindName, reason);
    Send(c.id, JoinFailed{kind, std::move(reason)});
}

}  // namespace services::rooms
