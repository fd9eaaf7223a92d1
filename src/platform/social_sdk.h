#pragma once
// The social network's sign-in, as the game uses it: initialise, sign in with read permissions
// (the network's own screen), the current access token, GET requests to its graph of people, and
// sign-out. Every answer arrives on the main thread at the start of a later frame.
//
// Reached per World: SocialSdk::Of(world). Until one is installed there is no social network and
// every sign-in answers with an error.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.h"

namespace engine {
class World;
}

namespace platform {

struct SocialAccessToken {
    std::string tokenString;  // secret: never logged or shown
    std::string userId;       // the network's id of the person
};

struct SocialLoginAnswer {
    std::optional<SocialAccessToken> token;  // none when cancelled or failed
    std::string error;                       // empty when there was none (a cancel has none)
    bool cancelled = false;
};

class SocialSdk {
  public:
    static SocialSdk& Of(engine::World& world);
    static void Install(engine::World& world, std::unique_ptr<SocialSdk> sdk);

    virtual ~SocialSdk() = default;

    virtual bool IsInitialized() const = 0;
    // onInitialized runs once the SDK is ready; onHideUnity when the network's screen covers or
    // uncovers the game (true: the game is shown again).
    virtual void Init(std::function<void()> onInitialized,
                      std::function<void(bool)> onHideUnity) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void(const SocialLoginAnswer&)> done) = 0;
    virtual std::optional<SocialAccessToken> CurrentAccessToken() const = 0;
    // A GET of `query` ("me?fields=first_name,last_name") for the current token's person: the
    // result object, or an error text.
    virtual void GraphGet(
        const std::string& query,
        std::function<void(const std::optional<engine::Json>& result, const std::string& error)>
            done) = 0;
    virtual void LogOut() = 0;
    // The network's public graph root, ending with '/'; picture addresses are made from it.
    virtual std::string GraphBaseUrl() const = 0;
    // The picture of a person of the network, "normal" or "large".
    virtual std::string PictureUrl(const std::string& userId, const std::string& size) const {
        return GraphBaseUrl() + userId + "/picture?type=" + size;
    }
};

// No social network on this device.
class NoSocialSdk final : public SocialSdk {
  public:
    explicit NoSocialSdk(engine::World& world) : _world(world) {}
    bool IsInitialized() const override { return true; }
    void Init(std::function<void()> onInitialized, std::function<void(bool)>) override;
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>&,
                                  std::function<void(const SocialLoginAnswer&)> done) override;
    std::optional<SocialAccessToken> CurrentAccessToken() const override { return std::nullopt; }
    void GraphGet(
        const std::string&,
        std::function<void(const std::optional<engine::Json>&, const std::string&)> done) override;
    void LogOut() override {}
    std::string GraphBaseUrl() const override { return "https://graph.invalid/"; }

  private:
    engine::World& _world;
};

}  // namespace platform
