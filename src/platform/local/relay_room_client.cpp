/*
 * Keeps one World's picture of its room in step with the relay: players, properties and network
 * objects. Requests change the local picture where they can and go out through ToRelay; what the
 * relay sends enters by Arrived, waits in the inbox and is handled by Drain in a task posted to
 * the World. Handle then updates the state and tells the World's RoomCallbacks. The mutex guards
 * the inbox, the epoch and the drain flag, and nothing else here. Each hang-up raises the epoch,
 * which shuts out messages of the old link.
 */
#include "platform/local/relay_room_client.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/room_callbacks.h"

namespace platform::local {

namespace rooms = services::rooms;

namespace {

// Changed keys win and the others stay: {a:1, b:2} merged with {b:3} gives {a:1, b:3}. No key is
// ever removed.
void Merge(RoomPropertyMap& into, const RoomPropertyMap& changes) {
    for (const auto& [key, value] : changes) into.insert_or_assign(key, value);
}

// The client's values are the relay's values, so maps and arguments pass unchanged.
static_assert(std::is_same_v<RoomPropertyMap, rooms::PropertyMap>);
static_assert(std::is_same_v<RpcArgs, rooms::Arguments>);

RoomPlayer ToRoom(const rooms::PlayerInfo& info, int localActor) {
    return RoomPlayer{info.actorNumber, info.userId, info.nickname, info.properties,
                      info.actorNumber == localActor};
}

// Matches the relay's reason text exactly; a reason outside this list becomes Other, and
// TellFailure still passes the text along with the code.
RoomError ErrorOf(const std::string& reason) {
    if (reason == rooms::REASON_ROOM_NOT_FOUND) return RoomError::RoomNotFound;
    if (reason == rooms::REASON_ROOM_FULL) return RoomError::RoomFull;
    if (reason == rooms::REASON_ROOM_CLOSED) return RoomError::RoomClosed;
    if (reason == rooms::REASON_NO_MATCH) return RoomError::NoMatchFound;
    if (reason == rooms::REASON_NAME_TAKEN) return RoomError::NameTaken;
    if (reason == rooms::REASON_ALREADY_IN_ROOM) return RoomError::AlreadyInRoom;
    if (reason == rooms::REASON_ALREADY_SEATED) return RoomError::AlreadySeated;
    return RoomError::Other;
}

void TellFailure(RoomCallbacks& r, rooms::JoinKind kind, const std::string& reason) {
    int code = static_cast<int>(ErrorOf(reason));
    switch (kind) {
        case rooms::JoinKind::Create:
            r.OnCreateRoomFailed(code, reason);
            break;
        case rooms::JoinKind::ByName:
            r.OnJoinRoomFailed(code, reason);
            break;
        case rooms::JoinKind::Random:
            r.OnJoinRandomFailed(code, reason);
            break;
    }
}

}  // namespace

RelayRoomClient::RelayRoomClient(engine::World& world) : _world(world) {}

RelayRoomClient::~RelayRoomClient() {
    // Each connected view was given this client and a callback that captures it, so the views that
    // outlive the client must be detached first. Get yields null for views already gone.
    for (auto& [id, view] : _views)
        if (auto* v = view.Get()) v->Connect(nullptr, 0, 0, {});
}

// ---- connection -------------------------------------------------------------------------------

void RelayRoomClient::Connect(const std::string& appVersion) {
    if (_state != RoomConnection::Disconnected) {
        engine::Log("Room service: already connected or connecting");
        return;
    }
    // ToRelay drops messages while _linked is false, so this must be set before the Connect
    // message below.
    _linked = true;
    _state = RoomConnection::Connecting;
    OpenLink();
    ToRelay(rooms::Connect{appVersion, _local.nickName,
                           rooms::AuthValues{_auth.userId, _auth.username, _auth.token}});
}

// The link and the room are dropped at once, but the callbacks hear of it from a posted task,
// after the caller has finished. Messages still waiting in the inbox are discarded unhandled.
void RelayRoomClient::Disconnect() {
    if (!_linked) return;
    Hangup();
    std::weak_ptr<char> alive = _alive;
    _world.Post([this, alive] {
        if (alive.expired()) return;
        Notify([](RoomCallbacks& r) { r.OnDisconnected("disconnected by this client"); });
    });
}

void RelayRoomClient::Hangup() {
    {
        std::lock_guard lock(_inboxMutex);
        // Raised under the same lock that empties the inbox, so no old message can slip in
        // between. A link opened at epoch 4 finds 5 here, and its late messages are refused. A
        // drain already posted still runs and takes whatever the inbox then holds.
        ++_epoch;
        _inbox.clear();
    }
    ClearRoom();
    // Both this client's Disconnect and the relay's Disconnected message end up here; _linked
    // keeps CloseLink to one call per link.
    if (_linked) CloseLink();
    _linked = false;
    _leaving = false;
    _state = RoomConnection::Disconnected;
}

void RelayRoomClient::ToRelay(rooms::ClientMessage message) {
    if (_linked) SendToRelay(std::move(message));
}

// ---- the local player ---------------------------------------------------------------------

void RelayRoomClient::SetNickName(const std::string& nickName) {
    // Kept even with no connection, because Connect sends the stored name.
    _local.nickName = nickName;
    if (RoomPlayer* me = _room ? FindPlayer(_local.actorNumber) : nullptr) me->nickName = nickName;
    if (IsConnected()) ToRelay(rooms::SetNickname{nickName});
}

// Actor 0 stands for the local player, in or out of a room. The local copies change at once,
// without waiting for the relay.
void RelayRoomClient::SetPlayerProperties(int actorNumber, const RoomPropertyMap& changes) {
    bool mine = actorNumber == 0 || actorNumber == _local.actorNumber;
    // This copy outlives the room and the connection; Handle sends it again when the next
    // connection is made.
    if (mine) Merge(_local.customProperties, changes);
    if (RoomPlayer* p = _room ? FindPlayer(mine ? _local.actorNumber : actorNumber) : nullptr)
        Merge(p->customProperties, changes);
    if (IsConnected()) ToRelay(rooms::SetPlayerProperties{actorNumber, changes});
}

// ---- rooms --------------------------------------------------------------------------------

void RelayRoomClient::FailLater(rooms::JoinKind kind, std::string reason) {
    // The posted task may run after this client is destroyed; the weak pointer tells it so before
    // it touches any member.
    std::weak_ptr<char> alive = _alive;
    _world.Post([this, alive, kind, reason = std::move(reason)] {
        if (alive.expired()) return;
        Notify([&](RoomCallbacks& r) { TellFailure(r, kind, reason); });
    });
}

void RelayRoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (!IsConnected()) return FailLater(rooms::JoinKind::Create, "not connected");
    ToRelay(rooms::CreateRoom{
        name, rooms::RoomOptions{options.maxPlayers, options.customProperties,
                                 options.listedProperties, options.isVisible, options.isOpen}});
}

void RelayRoomClient::JoinRoom(const std::string& name) {
    if (!IsConnected()) return FailLater(rooms::JoinKind::ByName, "not connected");
    ToRelay(rooms::JoinRoom{name});
}

void RelayRoomClient::JoinRandomRoom(const RoomPropertyMap& expected, int expectedMaxPlayers) {
    if (!IsConnected()) return FailLater(rooms::JoinKind::Random, "not connected");
    ToRelay(rooms::JoinRandomRoom{expected, expectedMaxPlayers});
}

// The room is cleared without waiting for the relay. OnLeftRoom comes later, when the relay's
// LeftRoom arrives and resets _leaving; until then Handle drops the old room's messages.
void RelayRoomClient::LeaveRoom() {
    if (!_room) return;
    ToRelay(rooms::LeaveRoom{});
    ClearRoom();
    _leaving = true;
    _state = RoomConnection::InLobby;
}

void RelayRoomClient::SetRoomProperties(const RoomPropertyMap& changes) {
    if (!_room) {
        engine::Log("Room service: room properties set outside a room; ignored");
        return;
    }
    // Applied here at once, so the caller reads its own change back before the relay has answered.
    Merge(_room->customProperties, changes);
    ToRelay(rooms::SetRoomProperties{changes});
}

void RelayRoomClient::ClearRoom() {
    for (auto& [id, ref] : _views) {
        NetworkView* view = ref.Get();
        if (!view) continue;
        // A scene view id of 0 marks an object made for the room, which goes with it; scene
        // objects are only detached. The view is still used after Destroy, so this relies on the
        // object not being freed within that call.
        if (view->SceneViewId() == 0) _world.Destroy(&view->GetGameObject());
        view->Connect(nullptr, 0, 0, {});
    }
    _views.clear();
    _room.reset();
    // The ownership callbacks compare against this number, and 0 means that the client has no
    // actor.
    _local.actorNumber = 0;
    _viewSerial = 0;
}

// ---- network objects ------------------------------------------------------------------------

void RelayRoomClient::ConnectView(NetworkView& view, int viewId, int owner) {
    // Ownership is worked out each time it is asked. An object of the room belongs to whoever is
    // master at that moment, so it changes hands with the master and needs no update here.
    view.Connect(this, viewId, owner, [this, owner] {
        return owner == rooms::ROOM_OWNER ? IsMasterClient() : owner == _local.actorNumber;
    });
    _views[viewId] = &view;
}

void RelayRoomClient::AttachSceneView(NetworkView& view) {
    // Outside a room there is nothing to do: Enter connects the scene views it finds when the
    // client joins.
    if (!_room || !rooms::IsSceneViewId(view.SceneViewId())) return;
    ConnectView(view, view.SceneViewId(), rooms::ROOM_OWNER);
}

void RelayRoomClient::ConnectSceneViews() {
    for (auto* view : _world.FindObjectsOfType<NetworkView>(true))
        if (rooms::IsSceneViewId(view->SceneViewId()))
            ConnectView(*view, view->SceneViewId(), rooms::ROOM_OWNER);
}

NetworkView* RelayRoomClient::FindView(int viewId) {
    auto it = _views.find(viewId);
    if (it != _views.end()) {
        if (auto* view = it->second.Get()) return view;
        // The object was destroyed without its entry being removed. Dropping the entry lets a
        // scene object with the same id take its place below.
        _views.erase(it);
    }
    // A scene object made after this client entered the room.
    if (rooms::IsSceneViewId(viewId)) {
        for (auto* view : _world.FindObjectsOfType<NetworkView>(true)) {
            if (view->SceneViewId() == viewId) {
                ConnectView(*view, viewId, rooms::ROOM_OWNER);
                return view;
            }
        }
    }
    return nullptr;
}

engine::GameObject* RelayRoomClient::Instantiate(const std::string& templateName, bool roomObject) {
    if (!_room) {
        engine::Log("Room service: " + templateName + " instantiated outside a room; not made");
        return nullptr;
    }
    if (!_world.HasTemplate(templateName)) {
        engine::Log("Room service: no template " + templateName);
        return nullptr;
    }
    // Serials stop one short of the block size, since the next id would already fall into the
    // following actor's block.
    if (_viewSerial + 1 >= rooms::VIEW_IDS_PER_ACTOR) {
        engine::Log("Room service: this client has used up its view ids in this room");
        return nullptr;
    }
    // Each actor owns a block of ids, so clients can number objects without asking the relay. If
    // VIEW_IDS_PER_ACTOR were 1000, actor 3 would hand out 3001 to 3999.
    int viewId = _local.actorNumber * rooms::VIEW_IDS_PER_ACTOR + ++_viewSerial;
    engine::World::Scope scope(_world);
    engine::GameObject* object = _world.Instantiate(templateName);
    NetworkView* view = object->GetComponent<NetworkView>();
    // A template need not carry a NetworkView; one is added so that the object can be addressed by
    // id.
    if (!view) view = object->AddComponent<NetworkView>();
    ConnectView(*view, viewId, roomObject ? rooms::ROOM_OWNER : _local.actorNumber);
    ToRelay(rooms::Instantiate{viewId, templateName, roomObject});
    return object;
}

// Builds the local copy of an object the relay describes, with the relay's id and owner. If the
// template is unknown the id stays unregistered, and later remote calls for it are logged and
// dropped.
void RelayRoomClient::MakeObject(const rooms::NetworkObject& object) {
    if (!_world.HasTemplate(object.templateName)) {
        engine::Log("Room service: the room made an object from an unknown template; skipped");
        return;
    }
    engine::GameObject* made = _world.Instantiate(object.templateName);
    NetworkView* view = made->GetComponent<NetworkView>();
    if (!view) view = made->AddComponent<NetworkView>();
    ConnectView(*view, object.viewId, object.owner);
}

void RelayRoomClient::Destroy(engine::GameObject* object) {
    if (!object) return;
    NetworkView* view = object->GetComponent<NetworkView>();
    // The relay is told just of objects made for the current room that are still registered. Scene
    // objects and purely local ones are destroyed in this World alone.
    if (view && _room && _views.contains(view->ViewId()) && view->SceneViewId() == 0) {
        // The id is needed for the message and the erase, so both come before Connect hands the
        // view a 0.
        ToRelay(rooms::Destroy{view->ViewId()});
        _views.erase(view->ViewId());
        view->Connect(nullptr, 0, 0, {});
    }
    _world.Destroy(object);
}

void RelayRoomClient::Send(NetworkView& view, const std::string& method, RpcTarget target,
                           const RpcArgs& args) {
    if (!_room) return;
    // AllBuffered keeps its meaning; every other target is sent as All.
    ToRelay(rooms::RemoteCall{view.ViewId(), method, args,
                              target == RpcTarget::AllBuffered ? rooms::CallTarget::AllBuffered
                                                               : rooms::CallTarget::All});
}

// ---- what the relay sends -------------------------------------------------------------------

std::uint64_t RelayRoomClient::LinkEpoch() const {
    std::lock_guard lock(_inboxMutex);
    return _epoch;
}

void RelayRoomClient::Arrived(const Message& message, std::uint64_t epoch) {
    {
        std::lock_guard lock(_inboxMutex);
        if (epoch != _epoch) return;  // for a connection this client has hung up
        _inbox.push_back(message);
        _arrived.notify_all();
        // One posted drain serves all that arrives before it runs: three messages in a row cause a
        // single post and are handled together, in order of arrival.
        if (_drainPosted) return;
        _drainPosted = true;
    }
    // The lock is released by now, so Post never runs while the inbox is held.
    std::weak_ptr<char> alive = _alive;
    _world.Post([this, alive] {
        if (alive.expired()) return;
        Drain();
    });
}

bool RelayRoomClient::HasMessages() const {
    std::lock_guard lock(_inboxMutex);
    return !_inbox.empty();
}

// Returns true as soon as the inbox holds something, at once if it already does, and false if the
// time runs out. It handles nothing itself; the messages wait for Drain.
bool RelayRoomClient::WaitForMessages(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_inboxMutex);
    return _arrived.wait_for(lock, timeout, [&] { return !_inbox.empty(); });
}

void RelayRoomClient::Drain() {
    engine::World::Scope scope(_world);
    // Messages that our own handlers cause (answers to a join) wait for the next frame.
    std::vector<Message> batch;
    std::uint64_t epoch = 0;
    {
        std::lock_guard lock(_inboxMutex);
        // Cleared together with the swap: a message that arrives while the batch is handled then
        // posts a drain of its own instead of being stranded.
        _drainPosted = false;
        batch.swap(_inbox);
        epoch = _epoch;
    }
    for (const auto& message : batch) {
        if (LinkEpoch() != epoch) break;  // a handler hung up: the rest was for the old connection
        Handle(*message);
    }
}

// Calls f on the receivers of this World. Enabled is asked just before each call, so a receiver
// that an earlier one switched off is passed over.
template <class F>
void RelayRoomClient::Notify(F&& f) {
    engine::World::Scope scope(_world);
    for (auto* receiver : _world.FindObjectsOfType<RoomCallbacks>())
        if (receiver->Enabled()) f(*receiver);
}

// The pointer leads into the room's player list: it is good until the list changes or the room is
// cleared. Null means no room or no such player.
RoomPlayer* RelayRoomClient::FindPlayer(int actorNumber) {
    if (!_room) return nullptr;
    for (auto& p : _room->players)
        if (p.actorNumber == actorNumber) return &p;
    return nullptr;
}

void RelayRoomClient::Handle(const rooms::ServerMessage& message) {
    if (auto* m = std::get_if<rooms::Connected>(&message)) {
        _state = RoomConnection::Connected;
        _local.userId = m->userId;
        // The player's properties go with it; the relay starts each connection without them.
        if (!_local.customProperties.empty())
            ToRelay(rooms::SetPlayerProperties{0, _local.customProperties});
        Notify([](RoomCallbacks& r) { r.OnConnectedToMaster(); });
    } else if (std::holds_alternative<rooms::JoinedLobby>(message)) {
        _state = RoomConnection::InLobby;
        Notify([](RoomCallbacks& r) { r.OnJoinedLobby(); });
    } else if (auto* m = std::get_if<rooms::Disconnected>(&message)) {
        std::string reason = m->reason;
        // Done before the callbacks, so a receiver finds the client disconnected and may call
        // Connect straight away. It also raises the epoch, which makes Drain drop the rest of its
        // batch.
        Hangup();
        Notify([&](RoomCallbacks& r) { r.OnDisconnected(reason); });
    } else if (auto* m = std::get_if<rooms::JoinedRoom>(&message)) {
        Enter(*m);
    } else if (auto* m = std::get_if<rooms::JoinFailed>(&message)) {
        Notify([&](RoomCallbacks& r) { TellFailure(r, m->kind, m->reason); });
    } else if (std::holds_alternative<rooms::LeftRoom>(message)) {
        _leaving = false;
        Notify([](RoomCallbacks& r) { r.OnLeftRoom(); });
    } else if (_room && !_leaving) {
        HandleInRoom(message);
    }
}

// The order matters: the room and actor number are set first because the player lookup and the
// ownership checks read them, then the views are connected, and the callbacks come last so that
// receivers find a complete room.
void RelayRoomClient::Enter(const rooms::JoinedRoom& joined) {
    const rooms::RoomSnapshot& s = joined.room;
    Room room{s.name, s.maxPlayers, s.isOpen, s.isVisible, s.properties, s.masterActorNumber, {}};
    for (const auto& info : s.players) room.players.push_back(ToRoom(info, joined.actorNumber));
    _room = std::move(room);
    _local.actorNumber = joined.actorNumber;
    if (const RoomPlayer* me = FindPlayer(joined.actorNumber)) {
        // The relay's version of this player replaces the local one, including any property set
        // here that the relay does not list.
        _local.customProperties = me->customProperties;
        _local.nickName = me->nickName;
    }
    _state = RoomConnection::InRoom;
    _viewSerial = 0;
    ConnectSceneViews();
    for (const auto& object : s.objects) MakeObject(object);
    if (joined.created) Notify([](RoomCallbacks& r) { r.OnCreatedRoom(); });
    Notify([](RoomCallbacks& r) { r.OnJoinedRoom(); });
}

// Runs only with _room set. State is changed before the receivers are told, except for a leaving
// player.
void RelayRoomClient::HandleInRoom(const rooms::ServerMessage& message) {
    if (auto* m = std::get_if<rooms::RemoteCalled>(&message)) {
        if (NetworkView* view = FindView(m->viewId))
            view->Receive(m->method, m->args);
        else
            engine::Log("Room service: a remote call for view " + std::to_string(m->viewId) +
                        ", which is not here; dropped");
    } else if (auto* m = std::get_if<rooms::RoomPropertiesChanged>(&message)) {
        Merge(_room->customProperties, m->properties);
        Notify([](RoomCallbacks& r) { r.OnRoomPropertiesUpdate(); });
    } else if (auto* m = std::get_if<rooms::PlayerPropertiesChanged>(&message)) {
        // The callback is made even if the actor is not listed here; just the merge is skipped.
        if (RoomPlayer* p = FindPlayer(m->actorNumber)) Merge(p->customProperties, m->properties);
        int actor = m->actorNumber;
        Notify([&](RoomCallbacks& r) { r.OnPlayerPropertiesUpdate(actor); });
    } else if (auto* m = std::get_if<rooms::Instantiated>(&message)) {
        MakeObject(m->object);
    } else if (auto* m = std::get_if<rooms::Destroyed>(&message)) {
        auto it = _views.find(m->viewId);
        // An id that is not registered is ignored, for example that of an object skipped for its
        // unknown template.
        if (it != _views.end()) {
            if (NetworkView* view = it->second.Get()) {
                _world.Destroy(&view->GetGameObject());
                view->Connect(nullptr, 0, 0, {});
            }
            _views.erase(it);
        }
    } else if (auto* m = std::get_if<rooms::PlayerEntered>(&message)) {
        _room->players.push_back(ToRoom(m->player, _local.actorNumber));
        int actor = m->player.actorNumber;
        Notify([&](RoomCallbacks& r) { r.OnPlayerEnteredRoom(actor); });
    } else if (auto* m = std::get_if<rooms::PlayerLeft>(&message)) {
        int actor = m->actorNumber;
        // Still listed while the receivers hear of it.
        Notify([&](RoomCallbacks& r) { r.OnPlayerLeftRoom(actor); });
        // Checked again because a receiver may have called LeaveRoom or Disconnect in the
        // callback, which clears the room.
        if (_room)
            std::erase_if(_room->players,
                          [&](const RoomPlayer& p) { return p.actorNumber == actor; });
    } else if (auto* m = std::get_if<rooms::MasterChanged>(&message)) {
        // Stored before the callback, so receivers asking who is master get the new one.
        _room->masterClientActorNumber = m->masterActorNumber;
        int actor = m->masterActorNumber;
        Notify([&](RoomCallbacks& r) { r.OnMasterClientSwitched(actor); });
    } else if (auto* m = std::get_if<rooms::NicknameChanged>(&message)) {
        // Only the listed name changes; no callback announces it.
        if (RoomPlayer* p = FindPlayer(m->actorNumber)) p->nickName = m->nickname;
    }
}

}  // namespace platform::local
