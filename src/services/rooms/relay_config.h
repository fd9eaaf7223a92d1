#pragma once
// What the relay is started with. The server reads it from its configuration file; the embedded
// game and the tests build it in code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "services/rooms/message_codec.h"
#include "services/rooms/token_verifier.h"

namespace services::rooms {

// Bounds that keep one connection from growing the relay without end. A message that would
// cross one is refused: dropped, logged, seen by nobody.
struct RelayLimits {
    // A client message's text form, whether it came as text or in-process.
    std::size_t maxMessageBytes = MAX_MESSAGE_BYTES;
    // Keys in one property map, in a write and as stored after it.
    std::size_t maxPropertyKeys = 64;
    std::size_t maxKeyBytes = 64;
    // Keys plus values of one stored map (ContentBytes).
    std::size_t maxPropertyMapBytes = 64 * 1024;
    // Room names, template names, call names, nicknames, user ids, application versions.
    std::size_t maxNameBytes = 128;
    // The seats of a room created with maximum 0, and the most any room may ask for.
    std::int32_t maxPlayersPerRoom = 64;
    std::size_t maxObjectsPerRoom = 1024;
    std::size_t maxBufferedCallsPerRoom = 4096;
    std::size_t maxBufferedBytesPerRoom = 4 * 1024 * 1024;
    std::size_t maxRooms = 100000;
    // A token bucket per connected client: messages per second it may keep up, and the burst it
    // may spend at once. The game sends a few messages per frame; a flood beyond this cuts the
    // client off (Disconnected).
    double messagesPerSecond = 400;
    double messageBurst = 1200;
};

struct RelayConfig {
    // Signs and checks the realtime tokens (TokenVerifier); at least 32 bytes. Never built in.
    std::string tokenSecret;
    RelayLimits limits;
    // Whether the sign-in session a token was made from still holds (the backend's answer).
    // Empty: a valid signature is enough (the tests, a relay with no backend beside it).
    SessionCheck sessions;
    // Unix seconds, for token expiry. Empty: the system clock.
    std::function<std::int64_t()> now;
    // Monotonic milliseconds, for the message rate. Empty: the steady clock.
    std::function<std::int64_t()> monotonicMillis;
    // Where refusals are written, one plain line each. Empty: stderr.
    std::function<void(std::string_view)> log;
};

}  // namespace services::rooms
