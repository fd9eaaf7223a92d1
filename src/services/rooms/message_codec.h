#pragma once
// The text form of the relay's messages: one JSON object per message, its kind in "type"
// ({"type":"RemoteCall","viewId":100001,"method":"BetRPC","args":[200],"target":"All"}).
// Property values are plain JSON values: an integer is an int, a number with a fraction or an
// exponent is a float (written as 5.0 when whole), true/false a bool, a string a string.
//
// Decoding reads text from outside: it never throws, refuses what is too long, too deep, not
// JSON, of an unknown kind, or has a member of the wrong type; a missing member keeps its
// default. Reasons never repeat the text itself, which may carry a token.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/rooms/messages.h"

namespace services::rooms {

// The largest message a client may send, as text.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 64 * 1024;
// What a client accepts from the relay: a join snapshot is larger than any one client message.
inline constexpr std::size_t MAX_SERVER_MESSAGE_BYTES = 16 * 1024 * 1024;

std::string EncodeMessage(const ClientMessage& message);
std::string EncodeMessage(const ServerMessage& message);

std::optional<ClientMessage> DecodeClientMessage(std::string_view text,
                                                 std::string* error = nullptr,
                                                 std::size_t maxBytes = MAX_MESSAGE_BYTES);
std::optional<ServerMessage> DecodeServerMessage(std::string_view text,
                                                 std::string* error = nullptr,
                                                 std::size_t maxBytes = MAX_SERVER_MESSAGE_BYTES);

// A stream transport carries several messages in one frame: their text forms joined by '\n'
// (the text form never holds a raw newline). Calls f(text) for each message of the frame, in
// order, skipping empty lines; stops early when f returns false.
template <class F>
void ForEachFramedMessage(std::string_view frame, F&& f) {
    while (!frame.empty()) {
        auto end = frame.find('\n');
        std::string_view line = frame.substr(0, end);
        frame = end == std::string_view::npos ? std::string_view{} : frame.substr(end + 1);
        if (!line.empty() && !f(line)) return;
    }
}

// Never less than EncodeMessage(message).size(), and cheap: the relay measures every message
// without writing it out, and writes it out only when this bound is over the limit.
std::size_t EncodedSizeBound(const ClientMessage& message);

}  // namespace services::rooms
