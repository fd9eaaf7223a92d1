#include "platform/standin_social_sdk.h"

#include "engine/world.h"
#include "platform/backend_service.h"
#include "platform/credential_store.h"

namespace platform {
namespace {
struct PickerSlot {
    StandInSocialSdk::Picker picker;
};
}  // namespace

StandInSocialSdk::StandInSocialSdk(engine::World& world, std::string graphBaseUrl)
    : _world(world), _graphBaseUrl(std::move(graphBaseUrl)) {
    if (_graphBaseUrl.empty() || _graphBaseUrl.back() != '/') _graphBaseUrl += '/';
}

void StandInSocialSdk::SetPicker(engine::World& world, Picker picker) {
    world.Static<PickerSlot>().picker = std::move(picker);
}

void StandInSocialSdk::Init(std::function<void()> onInitialized, std::function<void(bool)>) {
    _world.Post([this, onInitialized = std::move(onInitialized)] {
        _initialized = true;
        if (onInitialized) onInitialized();
    });
}

std::optional<SocialAccessToken> StandInSocialSdk::CurrentAccessToken() const {
    auto text = CredentialStore::Of(_world).Get(TOKEN_NAME);
    if (!text) return std::nullopt;
    auto json = engine::ParseJson(*text);
    if (!json) return std::nullopt;
    auto token = engine::JsonString(*json, "token");
    auto user = engine::JsonString(*json, "userId");
    if (!token || !user || token->empty()) return std::nullopt;
    return SocialAccessToken{*token, *user};
}

void StandInSocialSdk::Keep(const SocialAccessToken& token) {
    CredentialStore::Of(_world).Set(
        TOKEN_NAME, engine::ToJsonText({{"token", token.tokenString}, {"userId", token.userId}}));
}

void StandInSocialSdk::LogOut() {
    CredentialStore::Of(_world).Remove(TOKEN_NAME);
}

void StandInSocialSdk::LogInWithReadPermissions(
    const std::vector<std::string>&, std::function<void(const SocialLoginAnswer&)> done) {
    auto finish = [world = &_world, done](SocialLoginAnswer answer) {
        world->Post([done, answer = std::move(answer)] {
            if (done) done(answer);
        });
    };
    BackendService::Of(_world).Send(
        "standin/identities", engine::Json::object(),
        [this, done, finish](const BackendResult& result) {
            if (!result.Ok()) return finish({std::nullopt, result.error->message, false});
            std::vector<StandInIdentity> identities;
            if (result.reply.contains("identities") && result.reply["identities"].is_array())
                for (const auto& i : result.reply["identities"]) {
                    auto id = engine::JsonString(i, "id");
                    auto name = engine::JsonString(i, "name");
                    if (id && !id->empty()) identities.push_back({*id, name.value_or(*id)});
                }
            auto& picker = _world.Static<PickerSlot>().picker;
            if (!picker || identities.empty())
                return finish({std::nullopt, "The social network has no one to sign in as", false});
            picker(identities, [this, done, finish](std::optional<std::string> chosen) {
                if (!chosen) return finish({std::nullopt, "", true});
                BackendService::Of(_world).Send(
                    "standin/token", {{"identityId", *chosen}},
                    [this, done](const BackendResult& r) {
                        SocialLoginAnswer answer;
                        auto token = engine::JsonString(r.reply, "accessToken");
                        auto user = engine::JsonString(r.reply, "userId");
                        if (!r.Ok())
                            answer.error = r.error->message;
                        else if (!token || !user)
                            answer.error = "The social network sent no token";
                        else {
                            answer.token = SocialAccessToken{*token, *user};
                            Keep(*answer.token);
                        }
                        if (done) done(answer);  // already on a later frame
                    });
            });
        });
}

void StandInSocialSdk::GraphGet(
    const std::string& query,
    std::function<void(const std::optional<engine::Json>&, const std::string&)> done) {
    auto token = CurrentAccessToken();
    if (!token) {
        _world.Post([done] {
            if (done) done(std::nullopt, "Not signed in to the social network");
        });
        return;
    }
    const auto q = query.find("fields=");
    const std::string fields = q == std::string::npos ? "" : query.substr(q + 7);
    BackendService::Of(_world).Send("standin/me",
                                    {{"accessToken", token->tokenString}, {"fields", fields}},
                                    [done](const BackendResult& r) {
                                        if (!done) return;
                                        if (r.Ok())
                                            done(r.reply, "");
                                        else
                                            done(std::nullopt, r.error->message);
                                    });
}

}  // namespace platform
