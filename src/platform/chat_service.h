#pragma once
// The game's chat client: presence among friends, the own status, private messages and topics,
// over the server's chat service (net) or the one in this process (local).
//
// Threads: every call and every callback is on the main thread. Requests are queued and sent by
// the client's background worker (net) or handed on at once (local); what the service sends back
// waits until the game calls Service(), which delivers the callbacks on the calling thread.
//
// A request made while not connected is not queued and returns false. What the service refuses
// (a private message to someone who is not a friend or not connected, a rate limit) reaches the
// listener as a DebugReturn line of level ERROR.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ChatState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

enum class ChatDisconnectCause {
    None = 0,
    // Disconnect() was called.
    DisconnectByClient,
    // The service refused the sign-in (a bad or expired token, another sign-in of the account).
    AuthenticationRefused,
    // The server could not be reached, or the connection broke.
    ConnectionLost,
    // The server closed the connection (it stopped, or the client fell too far behind).
    ServerClosed,
    // A newer connection of the same account took over (the game started on another device).
    SignedInElsewhere,
    // The sign-in session the token was made from ended (a sign-out).
    SignedOut,
};

enum class ChatDebugLevel { ERROR = 1, WARNING = 2, INFO = 3 };

// Custom authentication: the user id the service must see, and the parameters it checks
// ("username", "token").
struct ChatAuthValues {
    std::string UserId;
    std::map<std::string, std::string> Parameters;
    void AddAuthParameter(const std::string& key, const std::string& value) {
        Parameters[key] = value;
    }
};

// The callbacks of a chat client, in slot order.
class IChatClientListener {
  public:
    virtual ~IChatClientListener() = default;
    virtual void DebugReturn(ChatDebugLevel level, const std::string& message) = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnConnected() = 0;
    virtual void OnChatStateChange(ChatState state) = 0;
    virtual void OnGetMessages(const std::string& channelName,
                               const std::vector<std::string>& senders,
                               const std::vector<std::string>& messages) = 0;
    virtual void OnPrivateMessage(const std::string& sender, const std::string& message,
                                  const std::string& channelName) = 0;
    virtual void OnSubscribed(const std::vector<std::string>& channels,
                              const std::vector<bool>& results) = 0;
    virtual void OnUnsubscribed(const std::vector<std::string>& channels) = 0;
    virtual void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                                const std::string& message) = 0;
    virtual void OnUserSubscribed(const std::string& channel, const std::string& user) = 0;
    virtual void OnUserUnsubscribed(const std::string& channel, const std::string& user) = 0;
};

class ChatClient {
  public:
    virtual ~ChatClient() = default;

    // Outgoing data is sent from a worker rather than inside Service(). The network client always
    // sends from its worker; the switch exists for the callers that ask for it.
    virtual void SetUseBackgroundWorkerForSending(bool on) = 0;

    // Starts connecting; false when the client is not disconnected. OnConnected follows, from a
    // later Service(), once the service accepted the authentication; OnDisconnected otherwise.
    virtual bool Connect(const std::string& appId, const std::string& appVersion,
                         const ChatAuthValues& auth) = 0;
    // Delivers every callback that is due, on the calling thread.
    virtual void Service() = 0;
    virtual void Disconnect() = 0;
    virtual ChatState State() const = 0;
    // Why the last connection ended; None while connecting or connected.
    virtual ChatDisconnectCause DisconnectedCause() const = 0;
    // The user id the service accepted; empty until connected.
    virtual const std::string& UserId() const = 0;

    // Receive the presence of these users (friends of the account, and the own id).
    virtual bool AddFriends(const std::vector<std::string>& userIds) = 0;
    // Publishes the own status; without a message the last one stays.
    virtual bool SetOnlineStatus(int status, std::optional<std::string> message = std::nullopt) = 0;
    virtual bool SendPrivateMessage(const std::string& target, const std::string& message) = 0;
    virtual bool Subscribe(const std::vector<std::string>& channels) = 0;
    virtual bool Unsubscribe(const std::vector<std::string>& channels) = 0;
};

// Makes the client the game uses, for one listener: the configured server's, or the in-process
// service's.
using ChatClientFactory = std::function<std::unique_ptr<ChatClient>(IChatClientListener& listener)>;

}  // namespace platform
