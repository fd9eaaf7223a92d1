#pragma once
// Realtime tokens: the backend signs one for an account, the relay and the chat check it when that
// account connects. A token is "<expiry>.<signature>", or "<expiry>.<session>.<signature>" when
// it was made from a sign-in session: the expiry in Unix seconds, the session's id (hex), and the
// hex form of HMAC-SHA256 under the server secret over "<expiry>:<user id>", or over
// "session:<expiry>:<session>:<user id>" (a prefix no token without a session can begin with).
// The secret comes from the server's configuration (the embedded game makes a random one per
// run); there is no default.
//
// A signature cannot be taken back, so a token of a session is valid only while that session
// holds: the services ask the backend (SessionCheck) when such a token connects, and the backend
// tells them when a session ends early (a sign-out), so that its connections close at once.
//
// Neither the secret nor tokens are ever logged.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace services::rooms {

enum class TokenStatus { Valid, Malformed, BadSignature, Expired, SessionEnded };

// A short phrase for logs and refusals ("token expired").
std::string_view TokenStatusText(TokenStatus status);

// Whether the sign-in session a token was made from still holds; `sessionId` is empty for a token
// of no session (the embedded game's device tokens, the tests'). Called on the thread of the
// service that checks the token, once per connection.
using SessionCheck = std::function<bool(std::string_view userId, std::string_view sessionId)>;

// Why the services close the connections of a session that ended.
inline constexpr std::string_view REASON_SIGNED_OUT = "signed out";

class TokenVerifier {
  public:
    static constexpr std::size_t MIN_SECRET_BYTES = 32;
    static constexpr std::size_t MAX_SESSION_BYTES = 64;
    static constexpr std::size_t MAX_TOKEN_BYTES = 192;

    // Throws std::invalid_argument when the secret is shorter than MIN_SECRET_BYTES: a relay
    // with a guessable secret must not start.
    explicit TokenVerifier(std::string_view secret);
    ~TokenVerifier();
    TokenVerifier(const TokenVerifier&) = delete;
    TokenVerifier& operator=(const TokenVerifier&) = delete;

    // The token for userId, valid until expiresAt (Unix seconds), of the sign-in session
    // sessionId (empty: of none). Throws std::invalid_argument for a session id that is not 1 to
    // MAX_SESSION_BYTES lower-case hex digits.
    std::string Issue(std::string_view userId, std::int64_t expiresAt,
                      std::string_view sessionId = {}) const;

    // Valid only when the token was issued for exactly this user id, now is before its expiry
    // and, when `sessions` is given, `sessions` says the token's session still holds. The
    // session id of a token that reads goes to *sessionId.
    TokenStatus Verify(std::string_view userId, std::string_view token, std::int64_t now,
                       const SessionCheck& sessions = {}, std::string* sessionId = nullptr) const;

  private:
    void Sign(std::string_view userId, std::int64_t expiresAt, std::string_view sessionId,
              unsigned char* mac) const;

    std::string _secret;
};

}  // namespace services::rooms
