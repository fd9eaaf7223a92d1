/*
 * Holds one room's seats, network objects and buffered calls in memory and answers questions about
 * them. The changing methods do not repeat the tests: CanTake belongs before AddActor, and
 * BufferFits before Buffer. Buffered calls sit in a list in sending order, beside a hash index
 * from object and call name to the list node and a running byte total; these three must change
 * together.
 */
#include "services/rooms/room.h"

#include <algorithm>
#include <functional>

namespace services::rooms {

// _maxPlayers keeps the number asked for, _seatLimit the one enforced: with a seatLimit of 64,
// asking for 0 gives 64 seats and asking for 8 gives 8.
Room::Room(std::string name, std::string appVersion, const RoomOptions& options,
           std::int32_t seatLimit, std::uint64_t serial)
    : _name(std::move(name)),
      _appVersion(std::move(appVersion)),
      _maxPlayers(options.maxPlayers),
      _seatLimit(options.maxPlayers == 0 ? seatLimit : std::min(options.maxPlayers, seatLimit)),
      _isOpen(options.isOpen),
      _isVisible(options.isVisible),
      _properties(options.customProperties),
      _serial(serial) {
    for (const auto& key : options.listedProperties) {
        if (std::find(_listedProperties.begin(), _listedProperties.end(), key) ==
            _listedProperties.end())
            _listedProperties.push_back(key);
    }
}

bool Room::CanTake() const {
    // Numbers of actors who left are not handed out again, so a room can run out of them with
    // seats still free.
    return _isOpen && static_cast<std::int32_t>(_actors.size()) < _seatLimit &&
           _nextActor <= MAX_ACTOR_NUMBER;
}

bool Room::Matches(const JoinRandomRoom& filter) const {
    return _isVisible && CanTake() && Lists(filter);
}

bool Room::Lists(const JoinRandomRoom& filter) const {
    // Compares the maximum asked for, so a room created with 0 does not match a filter for 64 even
    // if it seats 64.
    if (filter.expectedMaxPlayers != 0 && filter.expectedMaxPlayers != _maxPlayers) return false;
    for (const auto& [key, value] : filter.expectedProperties) {
        if (std::find(_listedProperties.begin(), _listedProperties.end(), key) ==
            _listedProperties.end())
            return false;
        auto it = _properties.find(key);
        if (it == _properties.end() || it->second != value) return false;
    }
    return true;
}

ActorNumber Room::AddActor(Connection& connection) {
    ActorNumber number = _nextActor++;
    _actors.push_back(Actor{number, &connection, 0});
    // Zero means no master yet, so the first actor becomes it.
    if (_master == 0) _master = number;
    return number;
}

// Leaves _master and the actor's objects as they are; the caller settles both.
void Room::RemoveActor(ActorNumber number) {
    std::erase_if(_actors, [&](const Actor& a) { return a.number == number; });
}

// The pointer goes into a vector, so adding or removing an actor can invalidate it.
Actor* Room::FindActor(ActorNumber number) {
    for (auto& actor : _actors)
        if (actor.number == number) return &actor;
    return nullptr;
}

const NetworkObject* Room::FindObject(ViewId viewId) const {
    for (const auto& object : _objects)
        if (object.viewId == viewId) return &object;
    return nullptr;
}

void Room::AddObject(NetworkObject object) {
    _objects.push_back(std::move(object));
}

void Room::RemoveObject(ViewId viewId) {
    std::erase_if(_objects, [&](const NetworkObject& o) { return o.viewId == viewId; });
    for (auto it = _buffer.begin(); it != _buffer.end();) {
        if (it->viewId == viewId) {
            // The index key views text inside the buffered message, so it goes before the list
            // node that keeps that message alive.
            _bufferIndex.erase(CallKey{viewId, MethodOf(*it)});
            _bufferBytes -= it->bytes;
            it = _buffer.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns a copy of the ids, so the caller may remove objects while walking it.
std::vector<ViewId> Room::ObjectsOwnedBy(ActorNumber owner) const {
    std::vector<ViewId> ids;
    for (const auto& object : _objects)
        if (object.owner == owner) ids.push_back(object.viewId);
    return ids;
}

std::size_t Room::CallKeyHash::operator()(const CallKey& key) const {
    return std::hash<std::string_view>{}(key.method) * 31u + static_cast<std::size_t>(key.viewId);
}

std::string_view Room::MethodOf(const BufferedCall& call) {
    return std::get<RemoteCalled>(*call.message).method;
}

bool Room::BufferFits(ViewId viewId, std::string_view method, std::size_t bytes,
                      std::size_t maxCalls, std::size_t maxBytes) const {
    auto it = _bufferIndex.find(CallKey{viewId, method});
    if (it == _bufferIndex.end())
        return _buffer.size() < maxCalls && _bufferBytes + bytes <= maxBytes;
    // A replacement leaves the count unchanged, so only bytes matter: 100 stored, 40 replaced by
    // 50, gives 110.
    return _bufferBytes - it->second->bytes + bytes <= maxBytes;
}

void Room::Buffer(ViewId viewId, std::shared_ptr<const ServerMessage> call, std::size_t bytes) {
    std::string_view method = std::get<RemoteCalled>(*call).method;
    auto found = _bufferIndex.find(CallKey{viewId, method});
    if (found != _bufferIndex.end()) {
        _bufferBytes -= found->second->bytes;
        _buffer.erase(found->second);
        _bufferIndex.erase(found);
    }
    // A replacing call goes to the end, since it was sent after everything already buffered.
    _buffer.push_back(BufferedCall{viewId, std::move(call), bytes});
    _bufferBytes += bytes;
    // The key is taken from the stored node because call has been moved from.
    _bufferIndex.emplace(CallKey{viewId, MethodOf(_buffer.back())}, std::prev(_buffer.end()));
}

RoomSnapshot Room::Snapshot() const {
    RoomSnapshot snapshot;
    snapshot.name = _name;
    snapshot.maxPlayers = _maxPlayers;
    snapshot.isOpen = _isOpen;
    snapshot.isVisible = _isVisible;
    snapshot.listedProperties = _listedProperties;
    snapshot.properties = _properties;
    snapshot.masterActorNumber = _master;
    snapshot.players.reserve(_actors.size());
    for (const auto& actor : _actors) {
        const Connection& c = *actor.connection;
        snapshot.players.push_back(PlayerInfo{actor.number, c.userId, c.nickname, c.properties});
    }
    snapshot.objects = _objects;
    return snapshot;
}

}  // namespace services::rooms
