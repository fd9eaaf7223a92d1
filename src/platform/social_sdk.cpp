/*
 * Keeps one social SDK per World and supplies the one used when none is installed. That fallback
 * posts its answers to the World instead of calling back directly, so a caller's callback never
 * runs inside its own request.
 */
#include "platform/social_sdk.h"

#include "engine/world.h"

namespace platform {
namespace {
struct Installed {
    std::unique_ptr<SocialSdk> sdk;
};
}  // namespace

SocialSdk& SocialSdk::Of(engine::World& world) {
    auto& installed = world.Static<Installed>();
    // Created on first use, so installing null simply brings the fallback back at the next call.
    if (!installed.sdk) installed.sdk = std::make_unique<NoSocialSdk>(world);
    return *installed.sdk;
}

void SocialSdk::Install(engine::World& world, std::unique_ptr<SocialSdk> sdk) {
    // The previous SDK is destroyed here, so references obtained earlier from Of must not be kept
    // across this call.
    world.Static<Installed>().sdk = std::move(sdk);
}

void NoSocialSdk::Init(std::function<void()> onInitialized, std::function<void(bool)>) {
    _world.Post([onInitialized = std::move(onInitialized)] {
        if (onInitialized) onInitialized();
    });
}

void NoSocialSdk::LogInWithReadPermissions(const std::vector<std::string>&,
                                           std::function<void(const SocialLoginAnswer&)> done) {
    _world.Post([done = std::move(done)] {
        if (done) done(SocialLoginAnswer{std::nullopt, "No social network on this device", false});
    });
}

void NoSocialSdk::GraphGet(
    const std::string&,
    std::function<void(const std::optional<engine::Json>&, const std::string&)> done) {
    _world.Post([done = std::move(done)] {
        if (done) done(std::nullopt, "No social network on this device");
    });
}

}  // namespace platform
