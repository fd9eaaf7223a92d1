/*
 * Keeps one chat connection for the signed-in player, together with the friend list and the
 * statuses reported for it. A sign-in asks the backend for the friends and then a token, and Init
 * fills _users and connects; Update then drives the client each frame and counts down to a
 * reconnection. The client's callbacks write statuses into _users and pass private messages on
 * through GotMessage. Every change to the list or a status raises a counter that lists on screen
 * compare. Backend answers hold a weak reference to _alive, and a sign-out replaces it so that
 * late ones are ignored.
 */
#include "social/messenger_manager.h"

#include <algorithm>

#include "account/poker_backend_manager.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi {

namespace {

// Kept per World and apart from the component, so subscribers can reach the events and the counter
// even while no messenger exists.
struct MessengerStatics {
    engine::Ref<MessengerManager> instance;
    platform::ChatClientFactory factory;
    std::shared_ptr<MessengerBackend> backend;
    engine::Event<std::string, std::string> gotMessage;
    engine::Event<> signedInElsewhere;
    std::vector<ZidoDizi::User> noUsers;
    int changes = 0;
};

MessengerStatics& Statics() {
    return engine::World::Current().Static<MessengerStatics>();
}

}  // namespace

void MessengerManager::Configure(platform::ChatClientFactory factory,
                                 std::shared_ptr<MessengerBackend> backend) {
    Statics().factory = std::move(factory);
    Statics().backend = std::move(backend);
}

engine::Event<std::string, std::string>& MessengerManager::GotMessage() {
    return Statics().gotMessage;
}

engine::Event<>& MessengerManager::SignedInElsewhere() {
    return Statics().signedInElsewhere;
}

MessengerManager* MessengerManager::Instance() {
    return Statics().instance.Get();
}

void MessengerManager::Awake() {
    auto& slot = Statics().instance;
    // The first messenger stays across scene loads; a later one removes its whole game object, and
    // OnEnable keeps it from subscribing meanwhile.
    if (!slot) {
        slot = this;
        GetWorld().DontDestroyOnLoad(&GetGameObject());
    } else if (slot.Get() != this) {
        GetWorld().Destroy(&GetGameObject());
    }
}

void MessengerManager::OnEnable() {
    if (Instance() != this) return;
    _loggedIn = PokerBackendManager::LoggedIn().Subscribe([this] { OnLoggedIn(); });
    _loggedOut = PokerBackendManager::LoggedOut().Subscribe([this] { OnLoggedOut(); });
    _subscribed = true;
}

void MessengerManager::OnDisable() {
    if (!_subscribed) return;
    PokerBackendManager::LoggedIn().Unsubscribe(_loggedIn);
    PokerBackendManager::LoggedOut().Unsubscribe(_loggedOut);
    _subscribed = false;
}

void MessengerManager::OnDestroy() {
    // Backend requests may still be under way; once this is gone their callbacks return before
    // touching the destroyed object.
    _alive.reset();
    _chatClient.reset();
}

// Two requests in a row, friends and then token. If either fails, Init is not reached and nothing
// here tries again before the next sign-in, because Reconnect needs a chat client.
void MessengerManager::OnLoggedIn() {
    auto backend = Statics().backend;
    if (!backend) return;
    std::weak_ptr<char> alive = _alive;
    backend->GetFriends([this, alive, backend](std::optional<std::vector<ZidoDizi::User>> friends) {
        if (alive.expired() || !friends) return;
        auto own = backend->OwnUser();
        ZidoDizi::User me(own.Id(), own.Name(), own.AvatarUrl());
        me.SetStatus(UserStatus::Available);
        backend->GetChatToken(
            [this, alive, me, friends = std::move(*friends)](std::optional<std::string> token) {
                if (alive.expired() || !token) return;
                Init(me, friends, *token);
            });
    });
}

void MessengerManager::OnLoggedOut() {
    // What is under way for the session signed out of reports to nobody.
    _alive = std::make_shared<char>(0);
    _fetchingToken = false;
    _retryIn.reset();
    _backoff = FIRST_RETRY_SECONDS;
    // The move empties _chatClient before Disconnect runs, so an OnDisconnected raised from inside
    // it returns at its first check and plans no retry.
    if (auto client = std::move(_chatClient)) client->Disconnect();
    _users.clear();
    _user = {};
    _token.clear();
    // The next account starts as available instead of inheriting the status this one asked for.
    _wantedStatus = static_cast<int>(UserStatus::Available);
    _initialized = false;
    ++Statics().changes;
}

void MessengerManager::Init(ZidoDizi::User myUser, std::vector<ZidoDizi::User> friends,
                            std::string token) {
    // A later sign-in in the same run keeps the first connection and user list.
    if (_initialized) return;
    _user = myUser;
    // The own user must be first: User() returns the front entry and OnConnected counts the
    // friends from index 1.
    _users.push_back(std::move(myUser));
    for (auto& f : friends) {
        f.SetStatus(UserStatus::Offline);
        _users.push_back(std::move(f));
    }
    _token = std::move(token);
    auto& factory = Statics().factory;
    if (!factory) {
        engine::Log("Messenger: no chat service is configured");
        return;
    }
    // The client reports to this object, and OnConnected reads _users and _user, so both are
    // filled before connecting.
    _chatClient = factory(*this);
    _chatClient->SetUseBackgroundWorkerForSending(true);
    Connect();
    _chatClient->Service();
    _initialized = true;
}

bool MessengerManager::MergeFriends(const std::vector<ZidoDizi::User>& friends) {
    auto* self = Instance();
    if (!self || !self->_initialized) return false;
    std::vector<std::string> added;
    for (auto f : friends) {
        // GetUserById also sees entries added earlier in this loop, so a friend listed twice by
        // the backend is added once. Friends missing from the new answer are not removed.
        if (f.Id() == self->_user.Id() || GetUserById(f.Id())) continue;
        added.push_back(f.Id());
        f.SetStatus(UserStatus::Offline);
        self->_users.push_back(std::move(f));
    }
    if (added.empty()) return false;
    ++Statics().changes;
    // Without a connection nothing is lost, since OnConnected adds everyone in _users.
    if (self->_chatClient && self->_chatClient->State() == platform::ChatState::Connected)
        self->_chatClient->AddFriends(added);
    return true;
}

void MessengerManager::RefreshFriends(std::function<void()> changed) {
    auto* self = Instance();
    auto backend = Statics().backend;
    if (!self || !self->_initialized || !backend) return;
    std::weak_ptr<char> alive = self->_alive;
    backend->GetFriends([alive, changed = std::move(changed)](auto friends) {
        if (alive.expired() || !friends) return;
        // The callback stays silent when the request failed or brought nobody new, so a caller
        // cannot wait on it for completion.
        if (MergeFriends(*friends) && changed) changed();
    });
}

void MessengerManager::Connect() {
    platform::ChatAuthValues auth;
    auth.UserId = _user.Id();
    auth.AddAuthParameter("username", _user.Id());
    auth.AddAuthParameter("token", _token);
    _chatClient->Connect(CHAT_APP_ID, APP_VERSION, auth);
}

void MessengerManager::Update() {
    if (_chatClient) _chatClient->Service();
    if (_retryIn) {
        *_retryIn -= GetWorld().DeltaTime();
        if (*_retryIn <= 0) {
            // Cleared before the call, because Reconnect may set a new delay at once if the
            // backend answers immediately.
            _retryIn.reset();
            Reconnect();
        }
    }
    // Developer key: the next presence, in turn.
    if (GetWorld().App().DeveloperMode() && GetWorld().GetInput().GetKeyDown(engine::Key::U) &&
        _initialized) {
        int next = (static_cast<int>(_users.front().Status()) + 1) % 3;
        UpdateMyStatus(static_cast<UserStatus>(next));
    }
}

void MessengerManager::Reconnect() {
    auto backend = Statics().backend;
    // While a token request is under way a second attempt is dropped, so two answers cannot both
    // start a connection.
    if (!_chatClient || !backend || _fetchingToken) return;
    // The old token may be what the service refused; a fresh one costs one request.
    _fetchingToken = true;
    std::weak_ptr<char> alive = _alive;
    backend->GetChatToken([this, alive](std::optional<std::string> token) {
        if (alive.expired()) return;
        _fetchingToken = false;
        if (token) _token = *token;
        // A missing token and a connection that could not be started both plan another try here.
        // One that starts and fails later comes back through OnDisconnected, which plans it
        // instead.
        if (!token || !_chatClient->Connect(CHAT_APP_ID, APP_VERSION, [&] {
                platform::ChatAuthValues auth;
                auth.UserId = _user.Id();
                auth.AddAuthParameter("username", _user.Id());
                auth.AddAuthParameter("token", _token);
                return auth;
            }())) {
            _retryIn = _backoff;
            _backoff = std::min(_backoff * 2, MAX_RETRY_SECONDS);
        }
    });
}

void MessengerManager::OnConnected() {
    // Only a connection that is made resets the delay; failed attempts in between keep lengthening
    // it.
    _backoff = FIRST_RETRY_SECONDS;
    std::vector<std::string> ids;
    for (std::size_t i = 1; i < _users.size(); ++i) ids.push_back(_users[i].Id());
    // The own id is watched too: UpdateMyStatus leaves the own entry in _users alone, and a new
    // status reaches it through OnStatusUpdate.
    ids.push_back(_user.Id());
    _chatClient->AddFriends(ids);
    // This may be a status asked for while the connection was down.
    _chatClient->SetOnlineStatus(_wantedStatus);
}

void MessengerManager::OnDisconnected() {
    // There is no client during a sign-out, which has already cleared its place; nothing is to be
    // retried then.
    if (!_chatClient) return;
    // Presence is unknown until the service tells it again.
    for (auto& u : _users) u.SetStatus(UserStatus::Offline);
    ++Statics().changes;
    switch (_chatClient->DisconnectedCause()) {
        case platform::ChatDisconnectCause::DisconnectByClient:
        case platform::ChatDisconnectCause::SignedOut:
            return;
        case platform::ChatDisconnectCause::SignedInElsewhere:
            // Trying again would take the chat back from the device the player uses now.
            engine::Log("Messenger: signed in on another device; the chat is there now");
            // The first call fetches the event and the second raises it. Returning without setting
            // _retryIn is what makes this end final.
            SignedInElsewhere()();
            return;
        default:
            break;
    }
    engine::Log("Messenger: chat connection lost, trying again in " +
                std::to_string(static_cast<int>(_backoff)) + " s");
    // The current delay is used first and doubled afterwards: starting at 1, the waits run 1, 2,
    // 4, 8, 16, 32, and then 64 is cut to 60 and stays there.
    _retryIn = _backoff;
    _backoff = std::min(_backoff * 2, MAX_RETRY_SECONDS);
}

void MessengerManager::OnStatusUpdate(const std::string& user, int status, bool,
                                      const std::string&) {
    engine::Debug("OnStatusUpdate " + user + " " + std::to_string(status));
    auto it = std::find_if(_users.begin(), _users.end(),
                           [&](const ZidoDizi::User& u) { return u.Id() == user; });
    // A status for someone not in the list is dropped and does not move the counter, so no list
    // redraws for it.
    if (it == _users.end()) return;
    it->SetStatus(static_cast<UserStatus>(status));
    ++Statics().changes;
}

int MessengerManager::Changes() {
    return Statics().changes;
}

void MessengerManager::OnPrivateMessage(const std::string& sender, const std::string& message,
                                        const std::string&) {
    engine::Debug("Sender-" + sender + " Message-" + message);
    // Every private message is passed on unread; subscribers such as InvitationManager pick out
    // their own kind and check the sender.
    GotMessage().Raise(sender, message);
}

const ZidoDizi::User* MessengerManager::User() {
    auto* self = Instance();
    // Null before the first sign-in and after a sign-out. The pointer leads into _users, so it
    // must not be kept: an added friend can move the entries and a sign-out clears them.
    return self && !self->_users.empty() ? &self->_users.front() : nullptr;
}

const std::vector<ZidoDizi::User>& MessengerManager::Users() {
    auto* self = Instance();
    // The empty fallback list lets this return a reference even when there is no messenger.
    return self ? self->_users : Statics().noUsers;
}

std::vector<ZidoDizi::User> MessengerManager::Friends() {
    std::vector<ZidoDizi::User> friends;
    auto* self = Instance();
    if (!self) return friends;
    for (const auto& u : self->_users)
        if (u.Id() != self->_user.Id()) friends.push_back(u);
    return friends;
}

void MessengerManager::UpdateMyStatus(UserStatus status) {
    auto* self = Instance();
    if (!self || !self->_chatClient) return;
    // Remembered before publishing, so a request the client does not take is made good at the next
    // OnConnected. Without a client the status is not remembered at all.
    self->_wantedStatus = static_cast<int>(status);
    bool queued = self->_chatClient->SetOnlineStatus(static_cast<int>(status));
    engine::Debug(std::string("Update Status:") + (queued ? "true" : "false"));
}

void MessengerManager::SendMessage(const std::string& friendId, const std::string& message) {
    auto* self = Instance();
    // Without a client the message is dropped and the caller is not told.
    if (!self || !self->_chatClient) return;
    self->_chatClient->SendPrivateMessage(friendId, message);
}

const ZidoDizi::User* MessengerManager::GetUserById(const std::string& id) {
    auto* self = Instance();
    if (!self) return nullptr;
    // The own user can be found here as well, which MergeFriends accounts for. As with User(), the
    // pointer lasts only until the list changes.
    for (const auto& u : self->_users)
        if (u.Id() == id) return &u;
    return nullptr;
}

}  // namespace ZidoDizi
