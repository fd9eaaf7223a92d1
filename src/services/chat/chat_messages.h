#pragma once
// The chat service's messages, both ways, and their text form: one JSON object per WebSocket
// frame, its kind in "type" ({"type":"SetStatus","status":2}).
//
// Decoding reads text from outside: it never throws, refuses what is too long, not JSON, of an
// unknown kind, or has a member of the wrong type; a missing member keeps its default. Reasons
// never repeat the text, which may carry a token.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services::chat {

using ConnectionId = std::uint64_t;

// The largest frame a client may send.
inline constexpr std::size_t MAX_FRAME_BYTES = 8 * 1024;
// The largest frame the server sends (a private message plus its envelope).
inline constexpr std::size_t MAX_SERVER_FRAME_BYTES = 16 * 1024;

// Presence values the game uses (Offline 0, Available 2, Playing 3); the service carries any
// value from 0 to MAX_STATUS as it is.
inline constexpr int STATUS_OFFLINE = 0;
inline constexpr int STATUS_AVAILABLE = 2;
inline constexpr int STATUS_PLAYING = 3;
inline constexpr int MAX_STATUS = 15;

// The topic every client may subscribe to; push messages for all players go there.
inline constexpr const char* TOPIC_ALL = "/topics/all";

// ---- client to server ----------------------------------------------------------------------

struct Connect {
    std::string appId;
    std::string appVersion;
    std::string userId;
    // Custom authentication: "token" (the backend's realtime token) and "username" (when
    // present, it must be userId).
    std::map<std::string, std::string> params;
};
struct AddFriends {
    std::vector<std::string> ids;
};
struct SetStatus {
    int status = STATUS_OFFLINE;
    std::optional<std::string> message;
};
// Whatever sender a client writes is not read: the service stamps the connection's account.
struct SendPrivate {
    std::string to;
    std::string text;
};
struct Subscribe {
    std::vector<std::string> topics;
};
struct Unsubscribe {
    std::vector<std::string> topics;
};

using ClientMessage =
    std::variant<Connect, AddFriends, SetStatus, SendPrivate, Subscribe, Unsubscribe>;

// ---- server to client ----------------------------------------------------------------------

struct Connected {
    std::string userId;
};
// A request that was not carried out: request is its kind ("Connect", "SendPrivate", ...), to
// the addressee of a private message. A refused Connect is followed by the close.
struct Refused {
    std::string request;
    std::string reason;
    std::string to;
};
struct StatusUpdate {
    std::string user;
    int status = STATUS_OFFLINE;
    bool gotMessage = false;
    std::string message;
};
struct PrivateMessage {
    std::string sender;
    std::string text;
};
struct TopicMessage {
    std::string topic;
    std::string sender;
    std::string text;
};
struct Subscribed {
    std::vector<std::string> topics;
    std::vector<bool> results;
};
struct Unsubscribed {
    std::vector<std::string> topics;
};
// The service ends a signed-in connection, which closes next: another connection of the account
// took over (REASON_SIGNED_IN_ELSEWHERE), or its sign-in session ended (REASON_SIGNED_OUT of
// token_verifier.h).
struct Disconnected {
    std::string reason;
};

inline constexpr std::string_view REASON_SIGNED_IN_ELSEWHERE = "signed in on another device";

using ServerMessage = std::variant<Connected, Refused, StatusUpdate, PrivateMessage, TopicMessage,
                                   Subscribed, Unsubscribed, Disconnected>;

std::string EncodeMessage(const ClientMessage& message);
std::string EncodeMessage(const ServerMessage& message);

std::optional<ClientMessage> DecodeClientMessage(std::string_view text,
                                                 std::string* error = nullptr,
                                                 std::size_t maxBytes = MAX_FRAME_BYTES);
std::optional<ServerMessage> DecodeServerMessage(std::string_view text,
                                                 std::string* error = nullptr,
                                                 std::size_t maxBytes = MAX_SERVER_FRAME_BYTES);

// The kind's name as it travels ("SendPrivate").
std::string_view KindOf(const ClientMessage& message);

}  // namespace services::chat
