#pragma once
// The stand-in social network: its people are the named test identities of the stand-in provider
// that the game backend serves (embedded or on shortstud-server), reached through the backend
// service with the operations "standin/identities" ({"identities": [{"id", "name",
// "pictureUrl"}]}) and "standin/token" ({"identityId"} -> {"accessToken"}). Its sign-in "screen"
// is a picker the game shows (a list of the identities). The token, with the person's id, name
// and picture, is kept in the protected credential store, as a real SDK keeps its own, so later
// runs find it; the graph's "me" request answers from what was kept.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/social_sdk.h"

namespace platform {

struct StandInIdentity {
    std::string id;
    std::string name;
    std::string pictureUrl;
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
    // The identity's own picture (a built-in avatar for the stand-in's people) when known.
    std::string PictureUrl(const std::string& userId, const std::string& size) const override;

  private:
    void Keep(const SocialAccessToken& token, const StandInIdentity& identity);
    std::optional<StandInIdentity> KeptIdentity() const;
    std::vector<StandInIdentity> _known;

    // Answers still on their way when this SDK is replaced find it gone and do nothing.
    std::weak_ptr<bool> Alive() const { return _alive; }
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

    engine::World& _world;
    std::string _graphBaseUrl;
    bool _initialized = false;
};

}  // namespace platform
