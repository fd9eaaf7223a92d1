/*
 * Keeps a chat connection going as the push channel. The first Service call registers with the
 * backend, whose reply supplies the two tokens to connect with; later calls pump the chat and
 * register again once a retry is due. Topics are held in a set that outlives the connection, so
 * every new connection subscribes to them afresh. Callbacks that run later hold a weak pointer to
 * _alive and do nothing once the client is gone.
 */
#include "platform/push_service.h"

#include <algorithm>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/backend_service.h"

namespace platform {

PushNotification ParsePushText(const std::string& text, const std::string& defaultTitle) {
    if (auto json = engine::ParseJson(text); json && json->is_object()) {
        PushNotification n{engine::JsonString(*json, "title").value_or(defaultTitle),
                           engine::JsonString(*json, "body").value_or(""),
                           engine::JsonString(*json, "channelId")};
        if (n.androidChannelId && n.androidChannelId->empty()) n.androidChannelId.reset();
        // An object with neither a body nor a title key is not taken as a notification:
        // {"channelId":"x"} falls through and becomes the body as plain text, just as unparsable
        // text does.
        if (!n.body.empty() || json->contains("title")) return n;
    }
    return {defaultTitle, text, std::nullopt};
}

ChatPushClient::ChatPushClient(engine::World& world, ChatClientFactory chat,
                               std::function<std::string()> storedToken, std::string defaultTitle)
    : _world(world),
      _factory(std::move(chat)),
      _storedToken(std::move(storedToken)),
      _defaultTitle(std::move(defaultTitle)) {}

ChatPushClient::~ChatPushClient() {
    if (_chat) _chat->Disconnect();
}

void ChatPushClient::CheckAndFixDependenciesAsync(std::function<void(PushDependencyStatus)> done) {
    // Only the presence of a chat factory decides this; the backend is not asked.
    const auto status =
        _factory ? PushDependencyStatus::Available : PushDependencyStatus::Unavailable;
    std::weak_ptr<char> alive = _alive;
    _world.Post([alive, done = std::move(done), status] {
        if (alive.lock() && done) done(status);
    });
}

void ChatPushClient::Subscribe(const std::string& topic) {
    // A repeated topic stops here. One added before the chat is connected is just stored, and
    // OnConnected sends it.
    if (!_topics.insert(topic).second) return;
    if (_chat && _chat->State() == ChatState::Connected) _chat->Subscribe({topic});
}

void ChatPushClient::Service(double now) {
    _now = now;
    if (!_started) {
        _started = true;
        Register();
    }
    if (_chat) _chat->Service();
    // Retry only sets a time, so the old chat client is destroyed here, after its own Service has
    // returned, and not inside one of its callbacks.
    if (_retryAt && _now >= *_retryAt) {
        _retryAt.reset();
        _chat.reset();
        Register();
    }
}

void ChatPushClient::Register() {
    // While a request awaits its reply, no second one is sent.
    if (!_factory || _registering) return;
    _registering = true;
    engine::Json body = engine::Json::object();
    if (const std::string stored = _storedToken ? _storedToken() : ""; !stored.empty())
        body["token"] = stored;
    std::weak_ptr<char> alive = _alive;
    BackendService::Of(_world).Send(
        "push/register", body, [this, alive](const BackendResult& result) {
            if (!alive.lock()) return;
            _registering = false;
            const auto token =
                result.Ok() ? engine::JsonString(result.reply, "token") : std::nullopt;
            const auto chatToken =
                result.Ok() ? engine::JsonString(result.reply, "chatToken") : std::nullopt;
            if (!token || token->empty() || !chatToken) {
                engine::Log("Push messages: no push token from the backend" +
                            (result.error ? " (" + result.error->message + ")" : std::string()));
                Retry();
                return;
            }
            // Raised before connecting, so listeners get the token even if the chat then fails,
            // and again after each later registration.
            TokenReceived(*token);
            _chat = _factory(*this);
            ChatAuthValues auth;
            auth.UserId = *token;
            auth.AddAuthParameter("username", *token);
            auth.AddAuthParameter("token", *chatToken);
            if (!_chat || !_chat->Connect(APP_ID, APP_VERSION, auth)) Retry();
        });
}

void ChatPushClient::Retry() {
    // Counted from the clock of the last Service call: at 10 with a backoff of 1, the retry is due
    // at 11 and the next wait is 2. A wait of 32 doubles to 64 and is cut to 60.
    _retryAt = _now + _backoff;
    _backoff = std::min(_backoff * 2, MAX_RETRY_SECONDS);
}

void ChatPushClient::DebugReturn(ChatDebugLevel level, const std::string& message) {
    if (level == ChatDebugLevel::ERROR) engine::Log("Push messages: " + message);
}

void ChatPushClient::OnConnected() {
    // Only an established connection resets the wait; a registration that succeeds without one
    // leaves it growing.
    _backoff = FIRST_RETRY_SECONDS;
    if (!_topics.empty())
        _chat->Subscribe(std::vector<std::string>(_topics.begin(), _topics.end()));
}

void ChatPushClient::OnDisconnected() {
    if (_chat && _chat->DisconnectedCause() == ChatDisconnectCause::DisconnectByClient) return;
    Retry();
}

void ChatPushClient::OnGetMessages(const std::string& channelName, const std::vector<std::string>&,
                                   const std::vector<std::string>& messages) {
    if (!_topics.contains(channelName)) return;
    for (const auto& text : messages)
        MessageReceived(PushMessage{channelName, ParsePushText(text, _defaultTitle)});
}

}  // namespace platform
