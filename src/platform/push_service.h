#pragma once
// The push-messaging client, shaped like the phone services': a dependency check, topics to
// subscribe to, and two events, a token (this device's push address) and a message. This desktop
// build's client is ours: the backend gives the device its push token and a chat token for it
// ("push/register"), and the messages sent to a topic arrive over a chat connection of that id.
//
// Main thread only: events are raised from Service(), which the game calls every frame.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/event.h"
#include "platform/chat_service.h"

namespace engine {
class World;
}

namespace platform {

struct PushNotification {
    std::string title;
    std::string body;
    std::optional<std::string> androidChannelId;
};

struct PushMessage {
    std::string from;  // the topic it came on
    PushNotification notification;
};

enum class PushDependencyStatus { Available, Unavailable };

class PushClient {
  public:
    virtual ~PushClient() = default;
    // Reports, in a later frame, whether push messages can reach this device.
    virtual void CheckAndFixDependenciesAsync(std::function<void(PushDependencyStatus)> done) = 0;
    virtual void Subscribe(const std::string& topic) = 0;
    // Delivers what arrived; `now` is the game's clock in seconds (for retries).
    virtual void Service(double now) = 0;

    engine::Event<const std::string&> TokenReceived;
    engine::Event<const PushMessage&> MessageReceived;
};

// A topic message's text as a notification: a JSON object {"title", "body", "channelId"} (what an
// operator sends to say more than a line), else the whole text as the body under `defaultTitle`.
PushNotification ParsePushText(const std::string& text, const std::string& defaultTitle);

// The client over the backend's push identity and a chat connection made by `chat`. The token
// kept from an earlier run (`storedToken`) is offered to the backend, which keeps it when it is
// a push id. A failed registration or a lost connection is tried again after 1, 2, 4 ... up to
// 60 seconds.
class ChatPushClient final : public PushClient, private IChatClientListener {
  public:
    static constexpr const char* APP_ID = "chat";
    static constexpr const char* APP_VERSION = "2.0";
    static constexpr double FIRST_RETRY_SECONDS = 1;
    static constexpr double MAX_RETRY_SECONDS = 60;

    ChatPushClient(engine::World& world, ChatClientFactory chat,
                   std::function<std::string()> storedToken, std::string defaultTitle);
    ~ChatPushClient() override;

    void CheckAndFixDependenciesAsync(std::function<void(PushDependencyStatus)> done) override;
    void Subscribe(const std::string& topic) override;
    void Service(double now) override;

    ChatState State() const { return _chat ? _chat->State() : ChatState::Disconnected; }

  private:
    void Register();
    void Retry();
    void DebugReturn(ChatDebugLevel level, const std::string& message) override;
    void OnDisconnected() override;
    void OnConnected() override;
    void OnChatStateChange(ChatState) override {}
    void OnGetMessages(const std::string& channelName, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override;
    void OnPrivateMessage(const std::string&, const std::string&, const std::string&) override {}
    void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {}
    void OnUnsubscribed(const std::vector<std::string>&) override {}
    void OnStatusUpdate(const std::string&, int, bool, const std::string&) override {}
    void OnUserSubscribed(const std::string&, const std::string&) override {}
    void OnUserUnsubscribed(const std::string&, const std::string&) override {}

    engine::World& _world;
    ChatClientFactory _factory;
    std::function<std::string()> _storedToken;
    std::string _defaultTitle;
    std::unique_ptr<ChatClient> _chat;
    std::set<std::string> _topics;
    bool _registering = false;
    bool _started = false;
    double _now = 0;
    std::optional<double> _retryAt;
    double _backoff = FIRST_RETRY_SECONDS;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace platform
