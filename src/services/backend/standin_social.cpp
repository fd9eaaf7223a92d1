/*
 * Plays a social network with four fixed identities. IssueToken hands out a random token for a
 * known identity and remembers its hash; Verify hashes the token it is given, finds the identity
 * behind it and returns the profile with friends. Only the token map changes after construction,
 * so only it is guarded by the mutex.
 */
#include "services/backend/passwords.h"
#include "services/backend/social_identity.h"

namespace services::backend {

// Verify reads one direction only, so each friendship is entered on both sides: alice lists carol
// and carol lists alice.
StandInSocialProvider::StandInSocialProvider()
    : _identities{{"alice", "Alice Archer", "local/1"},
                  {"bob", "Bob Baker", "local/2"},
                  {"carol", "Carol Cooper", "local/3"},
                  {"dave", "Dave Dyer", "local/4"}},
      _friends{{"alice", {"bob", "carol"}},
               {"bob", {"alice", "dave"}},
               {"carol", {"alice"}},
               {"dave", {"bob"}}} {}

std::vector<StandInSocialProvider::Identity> StandInSocialProvider::ListIdentities() const {
    return _identities;
}

std::optional<std::string> StandInSocialProvider::IssueToken(const std::string& identityId) {
    for (const auto& identity : _identities) {
        if (identity.id != identityId) continue;
        std::string token = RandomSecret();
        std::lock_guard lock(_mutex);
        // Tokens are only kept hashed, like tickets, and a stand-in never has many.
        _tokens[HashSecret(token)] = identityId;
        return token;
    }
    return std::nullopt;
}

SocialResult StandInSocialProvider::Verify(const std::string& accessToken) {
    std::string identityId;
    {
        std::lock_guard lock(_mutex);
        auto it = _tokens.find(HashSecret(accessToken));
        if (it == _tokens.end()) return {SocialStatus::Refused, {}};
        // Copied out so the lock can end before the profile is built.
        identityId = it->second;
    }
    for (const auto& identity : _identities)
        if (identity.id == identityId) {
            // Friends are identity ids, not account ids; an identity without an entry gets an
            // empty list.
            auto friends = _friends.find(identityId);
            return {SocialStatus::Valid,
                    {identity.id, identity.name, identity.pictureUrl,
                     friends == _friends.end() ? std::vector<std::string>{} : friends->second}};
        }
    return {SocialStatus::Refused, {}};
}

}  // namespace services::backend
