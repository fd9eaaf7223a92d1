/*
 * Makes and recognises the ids of push devices and derives the key for their tokens; libsodium
 * supplies the random bytes, the hex and the HMAC. NewPushId builds just what IsPushId accepts:
 * the prefix and 32 digits from 16 random bytes.
 */
#include "services/chat/push_identity.h"

#include <sodium.h>

#include <stdexcept>

namespace services::chat {
namespace {

constexpr std::size_t ID_HEX = 32;

std::string Hex(const unsigned char* data, std::size_t n) {
    // sodium_bin2hex also writes a closing zero byte, hence the extra character, dropped again
    // below: 16 bytes need 33 characters and leave 32.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, n);
    out.pop_back();
    return out;
}

}  // namespace

bool IsPushId(std::string_view id) {
    if (!id.starts_with(PUSH_ID_PREFIX) || id.size() != PUSH_ID_PREFIX.size() + ID_HEX)
        return false;
    for (char c : id.substr(PUSH_ID_PREFIX.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string NewPushId() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    unsigned char bytes[ID_HEX / 2];
    randombytes_buf(bytes, sizeof bytes);
    return std::string(PUSH_ID_PREFIX) + Hex(bytes, sizeof bytes);
}

std::string PushTokenSecret(std::string_view realtimeSecret) {
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    // The label is part of the derivation: changing it changes the key, and push tokens already
    // signed stop verifying.
    static constexpr std::string_view PURPOSE = "shortstud push tokens";
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state,
                                reinterpret_cast<const unsigned char*>(realtimeSecret.data()),
                                realtimeSecret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(PURPOSE.data()),
                                  PURPOSE.size());
    crypto_auth_hmacsha256_final(&state, mac);
    std::string key = Hex(mac, sizeof mac);
    sodium_memzero(mac, sizeof mac);
    return key;
}

}  // namespace services::chat
