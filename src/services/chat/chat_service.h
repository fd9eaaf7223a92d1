#pragma once
// The chat service: presence among friends, own status, private messages stamped with the
// authenticated sender, and topics (the push topic "/topics/all") for operator messages. It knows
// nothing of transports: a transport hands it each connection's frames, and takes what the
// service queued for a connection when the service wakes it. The network server and the game's
// in-process client drive the same service.
//
// Rules it keeps:
// - A connection is nobody until its Connect carries a realtime token that the backend signed for
//   that very user id. Everything sent before is refused and the connection closed. A device's
//   push id (push_identity.h) signs in with its own kind of token; it has no friends, so it can
//   only listen to topics.
// - One connection per account: the newest wins. A Connect of a connected account takes over:
//   the older connection is told (Disconnected, "signed in on another device") and closed, so
//   that friends and invitations reach the player where the player is now. A device's push id is
//   the exception: a second connection of it is refused and the first keeps running.
// - A token made from a sign-in session gets in only while the session holds (ChatConfig::
//   sessions), and the session's connection is ended (Disconnected, "signed out") when it ends.
// - Presence: a connection receives the status of the ids it added as friends, but only of its
//   own account and of the accounts its backend friends list holds; other ids are ignored, so
//   nobody can watch a stranger.
// - A private message goes to a friend that is connected; to anybody else the sender gets a
//   Refused ("not a friend" or "not connected"). The sender is always the connection's account.
// - Bounds per connection: frame size, text size, a rate of requests (a token bucket), friend and
//   topic counts, and an outgoing queue. A connection whose queue is full is too slow to keep up:
//   it is closed rather than fed a presence with holes in it; the client reconnects.
//
// One thread drives a service. The transport's callbacks must not call back into the service.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/chat/chat_messages.h"
#include "services/rooms/token_verifier.h"

namespace services::chat {

// The friends of an account as the backend keeps them. The server asks its backend storage; the
// tests a fake. Called once per accepted Connect, on the service's thread.
class FriendsSource {
  public:
    virtual ~FriendsSource() = default;
    virtual std::vector<std::string> FriendsOf(const std::string& accountId) = 0;
};

// How the service reaches its connections.
class ChatTransport {
  public:
    virtual ~ChatTransport() = default;
    // The connection's queue went from empty to not empty: take its frames (TakeOutgoing).
    virtual void Wake(ConnectionId connection) = 0;
    // The service is done with the connection (refused sign-in, too slow, rule broken): close it
    // once what is queued is sent. The service has already forgotten it.
    virtual void Close(ConnectionId connection, std::string_view reason) = 0;
};

struct ChatLimits {
    std::size_t maxFrameBytes = MAX_FRAME_BYTES;
    std::size_t maxTextBytes = 4 * 1024;
    std::size_t maxStatusMessageBytes = 256;
    std::size_t maxIdBytes = 128;
    std::size_t maxFriends = 1000;
    std::size_t maxTopics = 8;
    std::size_t maxQueuedFrames = 1024;
    // Requests per second a connection may keep up, and the burst it may send at once.
    double requestsPerSecond = 20;
    double requestBurst = 40;
    // A friendship made after the connection (a request accepted meanwhile) is found by reading
    // the friends list again, at most this often per connection.
    std::int64_t friendsRereadMillis = 1000;
};

struct ChatConfig {
    // Checks the realtime tokens (the backend's secret, at least 32 bytes). Never built in.
    std::string tokenSecret;
    // Whether the sign-in session an account's token was made from still holds (the backend's
    // answer). Empty: a valid signature is enough.
    rooms::SessionCheck sessions;
    // The application id a client must connect with.
    std::string appId = "chat";
    ChatLimits limits;
    // Unix seconds, for token expiry. Empty: the system clock.
    std::function<std::int64_t()> now;
    // Monotonic milliseconds, for the rate limit. Empty: the steady clock.
    std::function<std::int64_t()> monotonicMillis;
    // One plain line per refusal worth knowing about. Empty: stderr.
    std::function<void(std::string_view)> log;
};

// Counts since start, for metrics and tests.
struct ChatCounters {
    std::uint64_t framesIn = 0;
    std::uint64_t framesOut = 0;  // queued for a connection
    std::uint64_t presenceUpdates = 0;
    std::uint64_t privateMessages = 0;
    std::uint64_t topicMessages = 0;
    std::uint64_t refused = 0;
    std::uint64_t rateLimited = 0;
    std::uint64_t slowClosed = 0;
};

class ChatService {
  public:
    using Frame = std::shared_ptr<const std::string>;

    // Throws std::invalid_argument when the token secret is too short.
    ChatService(ChatConfig config, FriendsSource& friends, ChatTransport& transport);
    ~ChatService();
    ChatService(const ChatService&) = delete;
    ChatService& operator=(const ChatService&) = delete;

    void HandleText(ConnectionId from, std::string_view text);
    void Handle(ConnectionId from, ClientMessage message);
    // The connection is gone; its friends see it go offline.
    void Disconnect(ConnectionId from);
    // The sign-in session ended (a sign-out): its connection hears Disconnected with the reason
    // and is closed; its friends see it go offline.
    void EndSession(std::string_view sessionId, std::string_view reason = rooms::REASON_SIGNED_OUT);

    // The next frame queued for the connection, or null when none is.
    Frame TakeOutgoing(ConnectionId connection);
    std::size_t QueuedFrames(ConnectionId connection) const;

    // An operator message to every connection subscribed to the topic; how many got it.
    std::size_t Publish(const std::string& topic, const std::string& text,
                        const std::string& sender = "operator");

    // True once the connection's Connect was accepted.
    bool SignedIn(ConnectionId connection) const;
    std::size_t ConnectionCount() const { return _byAccount.size(); }
    const ChatCounters& Counters() const { return _counters; }
    const ChatLimits& Limits() const { return _config.limits; }

  private:
    struct Connection {
        ConnectionId id = 0;
        std::string account;  // empty until connected
        std::string session;  // the sign-in session of its token; empty for none
        int status = STATUS_OFFLINE;
        bool hasMessage = false;
        std::string message;
        std::unordered_set<std::string> friends;   // from the backend
        std::int64_t friendsReadAt = 0;
        std::unordered_set<std::string> watching;  // added and allowed
        std::set<std::string> topics;
        std::deque<Frame> queue;
        double tokens = 0;
        std::int64_t lastRefill = 0;
    };

    void OnConnect(Connection& c, Connect&& m);
    void On(Connection& c, AddFriends&& m);
    void On(Connection& c, SetStatus&& m);
    void On(Connection& c, SendPrivate&& m);
    void On(Connection& c, Subscribe&& m);
    void On(Connection& c, Unsubscribe&& m);
    void On(Connection&, Connect&&) {}

    void ReadFriends(Connection& c);
    bool IsFriend(Connection& c, const std::string& id);
    bool TakeToken(Connection& c);
    void Queue(Connection& c, const Frame& frame);
    void Send(Connection& c, const ServerMessage& message);
    void Refuse(Connection& c, std::string_view request, std::string_view reason,
                std::string to = {});
    // Refuses a connection that has not signed in, and closes it.
    void Reject(ConnectionId id, std::string_view request, std::string_view reason);
    // Ends a signed-in connection: Disconnected with the reason, then the close.
    void End(ConnectionId id, std::string_view reason);
    // The last frame a connection gets after the service let go of it, and the close.
    void LastWord(ConnectionId id, Frame frame, std::string_view reason);
    void FanOutStatus(const Connection& of, bool offline);
    void Forget(ConnectionId id, std::string_view reason, bool close);
    void CloseSlow();
    void Log(std::string_view line) const;

    ChatConfig _config;
    rooms::TokenVerifier _verifier;
    rooms::TokenVerifier _pushVerifier;  // devices' push ids (push_identity.h)
    FriendsSource& _friends;
    ChatTransport& _transport;
    ChatCounters _counters;

    std::unordered_map<ConnectionId, Connection> _connections;
    std::unordered_map<std::string, ConnectionId> _byAccount;
    // Account -> the connections that watch its presence.
    std::unordered_map<std::string, std::unordered_set<ConnectionId>> _watchers;
    std::unordered_map<std::string, std::unordered_set<ConnectionId>> _subscribers;
    // Connections found too slow during a fan-out, closed once it is done.
    std::vector<ConnectionId> _slow;
    // The one frame a connection the service let go of gets before its close: the refusal of
    // its sign-in, or why it was ended.
    std::unordered_map<ConnectionId, Frame> _lastWords;
    bool _busy = false;
};

}  // namespace services::chat

namespace services::chat {

// A friends source over a function (the server's backend, the game's embedded one).
class FunctionFriends final : public FriendsSource {
  public:
    using Lookup = std::function<std::vector<std::string>(const std::string&)>;
    explicit FunctionFriends(Lookup lookup) : _lookup(std::move(lookup)) {}
    std::vector<std::string> FriendsOf(const std::string& accountId) override {
        return _lookup ? _lookup(accountId) : std::vector<std::string>{};
    }

  private:
    Lookup _lookup;
};

}  // namespace services::chat
