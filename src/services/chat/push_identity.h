#pragma once
// Push identities. A device that wants the messages sent to every player gets an id of its own
// from the backend ("push-" and 32 hex digits, the device's push token) and a chat token for it.
// Those tokens are signed with a key derived from the realtime secret, not the secret itself: they
// open the chat service for that id, where it has no friends and can only listen to topics, and
// the room relay (which checks with the realtime secret) refuses them. Account ids never take this
// form, so a push id can never stand for an account.
#include <string>
#include <string_view>

namespace services::chat {

inline constexpr std::string_view PUSH_ID_PREFIX = "push-";

// "push-" and exactly 32 lower-case hex digits.
bool IsPushId(std::string_view id);
// A fresh random push id.
std::string NewPushId();
// The key push tokens are signed and checked with (64 hex digits), from the realtime secret.
std::string PushTokenSecret(std::string_view realtimeSecret);

}  // namespace services::chat
