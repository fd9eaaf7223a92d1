#pragma once
// The messenger: after each sign-in it fetches the friends list and, the first time in the run,
// connects to the chat service as the signed-in player; it keeps the friends' presence, publishes
// the own presence and carries private messages (the transport of table invitations).
//
// Beyond a plain once-per-run connection: a connection that drops (not by Disconnect) is made
// again after a backoff of 1, 2, 4 ... up to 60 seconds of game time, with a fresh chat token;
// once back, the friends are added again and the last status asked for is published again. While
// disconnected every friend shows Offline. Two ends are final: the account signed in on another
// device took the chat over (SignedInElsewhere is raised; friends reach the player there now), or
// the session signed out. A sign-out forgets the connection and the friends, so that the next
// sign-in, of whichever account, connects afresh.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/user.h"
#include "engine/event.h"
#include "social/chat_client_listener.h"

namespace ZidoDizi {

// What the messenger needs from the backend session: the friends list, a chat token and the own
// user. The game's is over PokerBackendManager; tests give a fake.
class MessengerBackend {
  public:
    virtual ~MessengerBackend() = default;
    // The friends in backend order, or nothing when the request failed. Completes on the main
    // thread, possibly in a later frame.
    virtual void GetFriends(std::function<void(std::optional<std::vector<User>>)> done) = 0;
    // A realtime token for the chat application, or nothing when the request failed.
    virtual void GetChatToken(std::function<void(std::optional<std::string>)> done) = 0;
    // Id, name and avatar of the signed-in player.
    virtual User OwnUser() = 0;
};

class MessengerManager : public ChatClientListener {
  public:
    static constexpr const char* APP_VERSION = "2.0";
    static constexpr const char* CHAT_APP_ID = "chat";
    static constexpr double FIRST_RETRY_SECONDS = 1;
    static constexpr double MAX_RETRY_SECONDS = 60;

    // Set once at start-up, per World: how chat clients are made, and the backend session.
    static void Configure(platform::ChatClientFactory factory,
                          std::shared_ptr<MessengerBackend> backend);

    static engine::Event<std::string, std::string>& GotMessage();
    // The chat of this account moved to another device; this one stops trying to reconnect.
    static engine::Event<>& SignedInElsewhere();
    static MessengerManager* Instance();

    platform::ChatClient* ChatClient() const { return _chatClient.get(); }
    bool Initialized() const { return _initialized; }

    static const ZidoDizi::User* User();
    static const std::vector<ZidoDizi::User>& Users();
    static std::vector<ZidoDizi::User> Friends();
    static void UpdateMyStatus(UserStatus status);
    static void SendMessage(const std::string& friendId, const std::string& message);
    static const ZidoDizi::User* GetUserById(const std::string& id);
    // Goes up whenever the list or a status in it changes: lists compare it to redraw.
    static int Changes();

    void Init(ZidoDizi::User myUser, std::vector<ZidoDizi::User> friends, std::string token);

    // Friends made since the sign-in (a request accepted on either side) join the list, offline
    // until the chat tells their status, and are watched from then on. True when any was new.
    static bool MergeFriends(const std::vector<ZidoDizi::User>& friends);
    // Asks the backend for the friends again and merges them; `changed` runs when any was new.
    static void RefreshFriends(std::function<void()> changed = nullptr);

    // Seconds until the next reconnection attempt; nothing when none is planned.
    std::optional<double> RetryIn() const { return _retryIn; }

    void OnConnected() override;
    void OnDisconnected() override;
    void OnPrivateMessage(const std::string& sender, const std::string& message,
                          const std::string& channelName) override;
    void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                        const std::string& message) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void OnLoggedIn();
    void OnLoggedOut();
    void Connect();
    void Reconnect();

    std::unique_ptr<platform::ChatClient> _chatClient;
    bool _initialized = false;
    std::vector<ZidoDizi::User> _users;
    ZidoDizi::User _user;
    std::string _token;
    // The status last asked for, published again after a reconnection.
    int _wantedStatus = static_cast<int>(UserStatus::Available);
    std::optional<double> _retryIn;
    double _backoff = FIRST_RETRY_SECONDS;
    bool _fetchingToken = false;
    engine::ConnectionId _loggedIn = 0;
    engine::ConnectionId _loggedOut = 0;
    bool _subscribed = false;
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace ZidoDizi
