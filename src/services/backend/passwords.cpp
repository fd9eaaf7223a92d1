/*
 * Makes and checks argon2id password hashes, and makes random texts and lookup hashes.
 * PasswordHasher builds a dummy hash from its limits at construction; VerifyNothing sends it
 * through the same Verify as real hashes, so that work is done and counted too. A password hash
 * carries its own salt and limits and has to be checked with Verify, while HashSecret uses no salt
 * and gives equal text for equal input, so its result can serve as a key.
 */
#include "services/backend/passwords.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

namespace services::backend {
namespace {

// sodium_init returns 1 when it has already run, so repeated calls are fine.
void StartSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

}  // namespace

PasswordLimits PasswordLimits::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::PasswordHasher(PasswordLimits limits) : _limits(limits) {
    StartSodium();
    // Hash reads _limits and needs libsodium started, so this comes last.
    _dummyHash = Hash(RandomSecret());
}

std::string PasswordHasher::Hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), _limits.opsLimit,
                              _limits.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool PasswordHasher::Verify(const std::string& hash, std::string_view password) const {
    ++_verifications;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(const std::string& hash) const {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), _limits.opsLimit, _limits.memLimit) != 0;
}

void PasswordHasher::VerifyNothing(std::string_view password) const {
    Verify(_dummyHash, password);
}

std::string RandomSecret() {
    StartSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes give 43 characters, plus the closing zero.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

std::string RandomId() {
    StartSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string HashSecret(std::string_view secret) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

}  // namespace services::backend
