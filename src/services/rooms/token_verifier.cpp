/*
 * Issues and checks tokens that tie a user id, an expiry and an optional session id together with
 * HMAC-SHA-256 under one secret. Issue and Verify both compute the code through Sign, so a change
 * to the signed text invalidates tokens already issued. The token's text carries the expiry, the
 * session if there is one, and the code in hex, but not the user id, which the caller of Verify
 * must supply.
 */
#include "services/rooms/token_verifier.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

namespace services::rooms {

namespace {

// Hex digits cannot contain the dot or colon used as separators, so a session id cannot blur the
// fields around it.
bool IsSessionId(std::string_view id) {
    if (id.empty() || id.size() > TokenVerifier::MAX_SESSION_BYTES) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Piece boundaries leave no trace in the code: "ab" then "c" equals "a" then "bc". Hence the
// separators in Sign.
void Add(crypto_auth_hmacsha256_state& state, std::string_view text) {
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
}

}  // namespace

std::string_view TokenStatusText(TokenStatus status) {
    switch (status) {
        case TokenStatus::Valid:
            return "token valid";
        case TokenStatus::Malformed:
            return "token malformed";
        case TokenStatus::BadSignature:
            return "token not signed for this user";
        case TokenStatus::Expired:
            return "token expired";
        case TokenStatus::SessionEnded:
            return "token of a session that ended";
    }
    return "token refused";
}

TokenVerifier::TokenVerifier(std::string_view secret) : _secret(secret) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    if (_secret.size() < MIN_SECRET_BYTES) {
        // The destructor does not run when the constructor throws, so the secret is wiped here.
        sodium_memzero(_secret.data(), _secret.size());
        throw std::invalid_argument("the realtime token secret must be at least 32 bytes");
    }
}

TokenVerifier::~TokenVerifier() {
    sodium_memzero(_secret.data(), _secret.size());
}

// Expiry 1000 and user u7 sign "1000:u7"; with session ab it is "session:1000:ab:u7". The prefix
// keeps the two forms apart, and the user id comes last so colons in it do no harm. mac must hold
// crypto_auth_hmacsha256_BYTES.
void TokenVerifier::Sign(std::string_view userId, std::int64_t expiresAt,
                         std::string_view sessionId, unsigned char* mac) const {
    char expiry[24];
    auto end = std::to_chars(expiry, expiry + sizeof expiry, expiresAt).ptr;
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(_secret.data()),
                                _secret.size());
    if (!sessionId.empty()) Add(state, "session:");
    Add(state, std::string_view(expiry, static_cast<std::size_t>(end - expiry)));
    Add(state, ":");
    if (!sessionId.empty()) {
        Add(state, sessionId);
        Add(state, ":");
    }
    Add(state, userId);
    crypto_auth_hmacsha256_final(&state, mac);
    // The state is derived from the secret, so it is wiped too.
    sodium_memzero(&state, sizeof state);
}

std::string TokenVerifier::Issue(std::string_view userId, std::int64_t expiresAt,
                                 std::string_view sessionId) const {
    if (!sessionId.empty() && !IsSessionId(sessionId))
        throw std::invalid_argument("a session id is 1 to 64 lower-case hex digits");
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    Sign(userId, expiresAt, sessionId, mac);
    // Two digits per byte, plus the terminator sodium_bin2hex writes.
    char hex[2 * crypto_auth_hmacsha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    std::string token = std::to_string(expiresAt) + ".";
    if (!sessionId.empty()) token.append(sessionId).append(".");
    return token + hex;
}

TokenStatus TokenVerifier::Verify(std::string_view userId, std::string_view token, std::int64_t now,
                                  const SessionCheck& sessions, std::string* sessionId) const {
    if (userId.empty() || token.size() > MAX_TOKEN_BYTES) return TokenStatus::Malformed;
    auto dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0) return TokenStatus::Malformed;
    std::int64_t expiresAt = 0;
    // Parsing must stop exactly at the dot: "12x" ends early, and a number too large sets ec.
    auto [end, ec] = std::from_chars(token.data(), token.data() + dot, expiresAt);
    if (ec != std::errc{} || end != token.data() + dot || expiresAt < 0)
        return TokenStatus::Malformed;
    // Only the form Issue writes: no sign, no leading zeros, so one expiry has one spelling.
    if (token[0] == '0' && dot != 1) return TokenStatus::Malformed;

    auto rest = token.substr(dot + 1);
    std::string_view session;
    // A second dot means a session is present; an empty one between two dots is malformed, and a
    // third dot fails the hex check below.
    if (auto second = rest.find('.'); second != std::string_view::npos) {
        session = rest.substr(0, second);
        if (!IsSessionId(session)) return TokenStatus::Malformed;
        rest = rest.substr(second + 1);
    }
    unsigned char given[crypto_auth_hmacsha256_BYTES];
    std::size_t length = 0;
    if (rest.size() != 2 * sizeof given ||
        sodium_hex2bin(given, sizeof given, rest.data(), rest.size(), nullptr, &length, nullptr) !=
            0 ||
        length != sizeof given)
        return TokenStatus::Malformed;
    // Set before the signature is checked, so after BadSignature it is merely what the token
    // claimed. Malformed leaves it untouched.
    if (sessionId) sessionId->assign(session);

    unsigned char expected[crypto_auth_hmacsha256_BYTES];
    Sign(userId, expiresAt, session, expected);
    // Takes the same time wherever the bytes differ, unlike memcmp.
    bool same = sodium_memcmp(given, expected, sizeof given) == 0;
    sodium_memzero(expected, sizeof expected);
    if (!same) return TokenStatus::BadSignature;
    // The expiry second itself is already too late: 1000 holds at 999, not at 1000.
    if (now >= expiresAt) return TokenStatus::Expired;
    // Asked last, so the callback sees only correctly signed, unexpired tokens; session is empty
    // for a token without one.
    if (sessions && !sessions(userId, session)) return TokenStatus::SessionEnded;
    return TokenStatus::Valid;
}

}  // namespace services::rooms
