#pragma once
// Social sign-in: the network vouches for an access token and tells who it belongs to. Two
// implementations: the real provider asked over HTTP, and a stand-in with named test people
// that the server (or the embedded game) serves itself, so play and tests need no outside
// network.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace services::backend {

struct SocialProfile {
    std::string identityId;  // the network's id of the person
    std::string name;
    std::string pictureUrl;
    std::vector<std::string> friendIds;  // identity ids of their friends on the network
};

enum class SocialStatus { Valid, Refused, Unavailable };

struct SocialResult {
    SocialStatus status = SocialStatus::Refused;
    SocialProfile profile;
};

class SocialIdentity {
  public:
    virtual ~SocialIdentity() = default;
    // The provider's name in storage ("standin", "http"): identities of two providers never meet.
    virtual std::string Provider() const = 0;
    // Safe to call from several threads at once. Never logs the token.
    virtual SocialResult Verify(const std::string& accessToken) = 0;
};

// The stand-in network: alice, bob, carol and dave, where alice is friends with bob and carol,
// and bob with dave. Tokens are random, issued here, and known only to this object.
class StandInSocialProvider final : public SocialIdentity {
  public:
    struct Identity {
        std::string id;
        std::string name;
        std::string pictureUrl;
    };

    StandInSocialProvider();

    std::string Provider() const override { return "standin"; }
    SocialResult Verify(const std::string& accessToken) override;

    std::vector<Identity> ListIdentities() const;
    // A new token for one of the identities; none for an unknown id.
    std::optional<std::string> IssueToken(const std::string& identityId);

  private:
    std::vector<Identity> _identities;
    std::map<std::string, std::vector<std::string>> _friends;
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _tokens;  // hash of a token -> identity id
};

struct HttpSocialOptions {
    // Token inspection: GET <inspectUrl>?input_token=<token>&access_token=<appToken> answers
    // {"data": {"is_valid": bool, "user_id": text}}.
    std::string inspectUrl;
    // Profile: GET <profileUrl>?fields=id,name,picture,friends&access_token=<token> answers
    // {"id", "name", "picture": {"data": {"url"}}, "friends": {"data": [{"id"}]}}.
    std::string profileUrl;
    std::string appToken;
    long timeoutMilliseconds = 5000;
};

// Lines for the log; never given a token.
using LogSink = std::function<void(const std::string&)>;

std::unique_ptr<SocialIdentity> CreateHttpSocialIdentity(HttpSocialOptions options, LogSink log);

}  // namespace services::backend
