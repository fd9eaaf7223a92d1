#pragma once
// Push messages: the device's push token is kept in the preferences and given to the backend
// while signed in (so that messages can be addressed to the player), the device listens to the
// topic of messages to all players, and each message that arrives while the game runs becomes a
// local notification.
#include <functional>
#include <memory>
#include <string>

#include "platform/push_service.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class PushMessagingManager : public Singleton<PushMessagingManager> {
  public:
    static constexpr const char* TOPIC_ALL = "/topics/all";

    // The push token of this device; empty when none came yet.
    static std::string Token();
    static void SetToken(const std::string& token);

    // The client this World's manager uses; without one, push messages are off (with a log line).
    static void UseClient(engine::World& world,
                          std::function<std::unique_ptr<platform::PushClient>()> make);
    platform::PushClient* Client() const { return _client.get(); }

  protected:
    void OnInit() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

  private:
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const platform::PushMessage& message);

    std::unique_ptr<platform::PushClient> _client;
    // A token that came while signed out: the sign-in's own upload may have read the preference
    // just before it arrived, so the next LoggedIn sends it too.
    bool _uploadAtSignIn = false;
    engine::ScopedConnection _loggedIn;
    engine::ConnectionId _tokenHandler = 0;
    engine::ConnectionId _messageHandler = 0;
};

}  // namespace ZidoDizi
