#pragma once
// Password hashes (argon2id through libsodium) and the random secrets of sessions.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace services::backend {

struct PasswordLimits {
    unsigned long long opsLimit;
    std::size_t memLimit;
    static PasswordLimits Interactive();
};

class PasswordHasher {
  public:
    explicit PasswordHasher(PasswordLimits limits);

    // "$argon2id$..." text; throws std::runtime_error when libsodium cannot allocate.
    std::string Hash(std::string_view password) const;
    bool Verify(const std::string& hash, std::string_view password) const;
    // True when the hash was made with other limits than today's.
    bool NeedsRehash(const std::string& hash) const;
    // Spends the time of one verification without an account, so an unknown e-mail answers as
    // slowly as a wrong password.
    void VerifyNothing(std::string_view password) const;

    // Counts verifications (real and dummy), for the tests that check both paths do the work.
    std::size_t Verifications() const { return _verifications; }

  private:
    PasswordLimits _limits;
    std::string _dummyHash;
    mutable std::atomic<std::size_t> _verifications{0};
};

// 32 random bytes in unpadded base64url: the text of a session ticket or a stand-in token.
std::string RandomSecret();
// 16 random bytes in hex: an account id.
std::string RandomId();
// The hex form of a BLAKE2b hash: tickets are stored and looked up by this, never in clear.
std::string HashSecret(std::string_view secret);

}  // namespace services::backend
