#pragma once
// The stand-in social network: its people are the named test identities of the stand-in provider
// that the game backend serves (embedded or on shortstud-server), reached through the backend
// service with the operations
//   "standin/identities" {}                       -> {"identities": [{"id", "name"}]}
//   "standin/token"      {"identityId"}           -> {"accessToken", "userId"}
//   "standin/me"         {"accessToken", "fields"} -> {"id", "first_name", "last_name"}
// Its sign-in "screen" is a picker the game shows (a list of the identities); the token it gives
// is kept in the protected credential store, as a real SDK keeps its own, so later runs find it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/social_sdk.h"

namespace platform {

struct StandInIdentity {
    std::string id;
    std::string name;
};

class StandInSocialSdk final : public SocialSdk {
  public:
    // The picker shows the identities and calls back with the chosen id, or none when the player
    // closed it.
    using Picker = std::function<void(const std::vector<StandInIdentity>& identities,
                                      std::function<void(std::optional<std::string>)> chosen)>;
    static constexpr const char* TOKEN_NAME = "SocialAccessToken";

    StandInSocialSdk(engine::World& world, std::string graphBaseUrl);

    // The game's picker for this World (the menu sets it).
    static void SetPicker(engine::World& world, Picker picker);

    bool IsInitialized() const override { return _initialized; }
    void Init(std::function<void()> onInitialized, std::function<void(bool)> onHideUnity) override;
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const SocialLoginAnswer&)> done) override;
    std::optional<SocialAccessToken> CurrentAccessToken() const override;
    void GraphGet(
        const std::string& query,
        std::function<void(const std::optional<engine::Json>&, const std::string&)> done) override;
    void LogOut() override;
    std::string GraphBaseUrl() const override { return _graphBaseUrl; }

  private:
    void Keep(const SocialAccessToken& token);

    engine::World& _world;
    std::string _graphBaseUrl;
    bool _initialized = false;
};

}  // namespace platform
