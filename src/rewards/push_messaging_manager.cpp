/*
 * Connects a push client to the preferences, the backend and the local notifications. OnInit makes
 * the client from the World's factory, so UseClient must come first; OnEnable subscribes to its
 * events and Update keeps it serviced. A token is stored, then uploaded at once or, through
 * _uploadAtSignIn, at the next sign-in. With no client the lifecycle methods do nothing further.
 */
#include "rewards/push_messaging_manager.h"

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "engine/log.h"
#include "engine/world.h"
#include "rewards/notification_manager.h"

namespace ZidoDizi {
namespace {

struct ClientFactory {
    std::function<std::unique_ptr<platform::PushClient>()> make;
};

}  // namespace

std::string PushMessagingManager::Token() {
    return PrefManager::GetString(PrefKeys::TOKEN, "");
}

void PushMessagingManager::SetToken(const std::string& token) {
    PrefManager::SetString(PrefKeys::TOKEN, token);
}

void PushMessagingManager::UseClient(engine::World& world,
                                     std::function<std::unique_ptr<platform::PushClient>()> make) {
    world.Static<ClientFactory>().make = std::move(make);
}

void PushMessagingManager::OnInit() {
    Singleton::OnInit();
    auto& make = GetWorld().Static<ClientFactory>().make;
    _client = make ? make() : nullptr;
    if (!_client) engine::Log("No push-messaging client; push messages are off");
}

void PushMessagingManager::OnEnable() {
    // A non-zero _tokenHandler marks the subscriptions as made, so enabling twice does not deliver
    // each event twice.
    if (!_client || _tokenHandler) return;
    _tokenHandler = _client->TokenReceived.Subscribe(
        [this](const std::string& token) { OnTokenReceived(token); });
    _messageHandler = _client->MessageReceived.Subscribe(
        [this](const platform::PushMessage& message) { OnMessageReceived(message); });
    _loggedIn = PokerBackendManager::LoggedIn().Connect([this] {
        auto* backend = PokerBackendManager::Instance();
        // The flag stays set when the backend or the token is missing, so a later sign-in tries
        // again.
        if (!_uploadAtSignIn || !backend || Token().empty()) return;
        // Cleared before the upload, so one late token causes one extra upload and not one at
        // every sign-in.
        _uploadAtSignIn = false;
        backend->UpdatePushToken(Token(), nullptr);
    });
}

void PushMessagingManager::OnDisable() {
    if (!_client || !_tokenHandler) return;
    _client->TokenReceived.Unsubscribe(_tokenHandler);
    _client->MessageReceived.Unsubscribe(_messageHandler);
    // Back to zero, the state in which OnEnable subscribes afresh; the handlers capture this and
    // must not outlive the enabled state.
    _tokenHandler = _messageHandler = 0;
    _loggedIn = {};
}

void PushMessagingManager::Start() {
    if (!_client) return;
    // The check's result is only read: the subscription does not wait for it.
    _client->CheckAndFixDependenciesAsync([](platform::PushDependencyStatus status) {
        if (status != platform::PushDependencyStatus::Available)
            engine::Log("Push messages cannot reach this device");
    });
    _client->Subscribe(TOPIC_ALL);
}

void PushMessagingManager::Update() {
    if (_client) _client->Service(GetWorld().TimeSinceStart());
}

void PushMessagingManager::OnTokenReceived(const std::string& token) {
    // An empty token keeps the one before; the token itself is never logged.
    if (!token.empty()) SetToken(token);
    auto* backend = PokerBackendManager::Instance();
    // Tests the stored token, not the argument: if an empty one arrives while "abc" is stored,
    // "abc" is uploaded or left for the next sign-in.
    if (Token().empty()) return;
    if (backend && backend->IsLogIn())
        backend->UpdatePushToken(Token(), nullptr);
    else
        _uploadAtSignIn = true;
}

// Dated now, so Schedule finds it already due and sends it without queueing.
void PushMessagingManager::OnMessageReceived(const platform::PushMessage& message) {
    // Shown on every platform this game runs on: here a desktop notification.
    NotificationManager::ScheduleNotification(message.notification.title, message.notification.body,
                                              NowTicks(), message.notification.androidChannelId);
}

}  // namespace ZidoDizi
