#pragma once
// Realtime tokens: the backend signs one for an account, the relay checks it when that account
// connects. A token is "<expiry>.<signature>": the expiry in Unix seconds, and the hex form of
// HMAC-SHA256 under the server secret over "<expiry>:<user id>". The secret comes from the
// server's configuration (the embedded game makes a random one per run); there is no default.
//
// Neither the secret nor tokens are ever logged.
#include <cstdint>
#include <string>
#include <string_view>

namespace services::rooms {

enum class TokenStatus { Valid, Malformed, BadSignature, Expired };

// A short phrase for logs and refusals ("token expired").
std::string_view TokenStatusText(TokenStatus status);

class TokenVerifier {
  public:
    static constexpr std::size_t MIN_SECRET_BYTES = 32;
    static constexpr std::size_t MAX_TOKEN_BYTES = 128;

    // Throws std::invalid_argument when the secret is shorter than MIN_SECRET_BYTES: a relay
    // with a guessable secret must not start.
    explicit TokenVerifier(std::string_view secret);
    ~TokenVerifier();
    TokenVerifier(const TokenVerifier&) = delete;
    TokenVerifier& operator=(const TokenVerifier&) = delete;

    // The token for userId, valid until expiresAt (Unix seconds).
    std::string Issue(std::string_view userId, std::int64_t expiresAt) const;

    // Valid only when the token was issued for exactly this user id and now is before its expiry.
    TokenStatus Verify(std::string_view userId, std::string_view token, std::int64_t now) const;

  private:
    void Sign(std::string_view userId, std::int64_t expiresAt, unsigned char* mac) const;

    std::string _secret;
};

}  // namespace services::rooms
