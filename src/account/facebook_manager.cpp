/*
 * Wraps the SDK of the current World and turns its callbacks into one sign-in result. LogIn takes
 * the shortest path open to it: an existing token is reported at once, a started SDK goes straight
 * to SignInNow, and otherwise the SDK is started first and LogIn runs again. The session is read
 * from the SDK on each call; only the full name and the init flag are kept here.
 */
#include "account/facebook_manager.h"

#include "account/avatar_selection_panel.h"
#include "engine/world.h"

namespace ZidoDizi {

platform::SocialSdk& FacebookManager::Sdk() {
    return platform::SocialSdk::Of(engine::World::Current());
}

bool FacebookManager::FBInitialized() const {
    return Sdk().IsInitialized();
}

std::optional<FacebookManager::AccessToken> FacebookManager::AccessTokenNow() const {
    return Sdk().CurrentAccessToken();
}

std::string FacebookManager::AvatarUrl() const {
    auto token = AccessTokenNow();
    if (!token) return "";
    return Sdk().PictureUrl(token->userId, "large");
}

std::string FacebookManager::BuildAvatarUrl(const std::string& playerId) {
    return Sdk().PictureUrl(playerId, "normal");
}

void FacebookManager::OnInit() {
    // The avatar choice offers the network's picture first while a session exists.
    engine::Ref<FacebookManager> self = this;
    AvatarSelectionPanel::SetSocialAvatarSource(GetWorld(), [self]() -> std::optional<std::string> {
        // The source stays in the World's statics and may outlast this manager, so the Ref is
        // checked on each call.
        if (!self || !self->IsLogIn()) return std::nullopt;
        return self->AvatarUrl();
    });
    Init();
}

void FacebookManager::Init() {
    if (_initialized) return;
    // Does not start the SDK, only reports the activation when it is already up.
    if (Sdk().IsInitialized()) Sdk().ActivateApp();
    _initialized = true;
}

void FacebookManager::LogIn(std::function<void(std::optional<AccessToken>)> completed) {
    if (auto token = AccessTokenNow()) {
        if (completed) completed(token);
        return;
    }
    if (Sdk().IsInitialized()) {
        SignInNow(std::move(completed));
        return;
    }
    engine::Ref<FacebookManager> self = this;
    Sdk().Init(
        [self, completed] {
            if (!self) return;
            Sdk().ActivateApp();
            // A second pass: it reports a token if the SDK now has one, and otherwise goes on to
            // SignInNow.
            self->LogIn(completed);
        },
        [](bool) {});
}

void FacebookManager::SignInNow(std::function<void(std::optional<AccessToken>)> completed) {
    engine::Ref<FacebookManager> self = this;
    std::vector<std::string> permissions(std::begin(PERMISSIONS), std::end(PERMISSIONS));
    Sdk().LogInWithReadPermissions(
        permissions, [self, completed](const platform::SocialLoginAnswer& answer) {
            if (!answer.error.empty() || !answer.token) {
                if (completed) completed(std::nullopt);
                return;
            }
            // Copied, because the answer is a reference that need not outlive this callback, while
            // the name request ends later.
            const AccessToken token = *answer.token;
            Sdk().GraphGet("me?fields=first_name,last_name",
                           [self, completed, token](const std::optional<engine::Json>& result,
                                                    const std::string& error) {
                               if (self && error.empty() && result) {
                                   const std::string first =
                                       engine::JsonString(*result, "first_name").value_or("");
                                   const std::string last =
                                       engine::JsonString(*result, "last_name").value_or("");
                                   self->_fullName = first + " " + last;
                               }
                               // The sign-in has already succeeded, so a failed name request still
                               // reports the token. Waiting until here lets the caller read a
                               // fetched FullName at once.
                               if (completed) completed(token);
                           });
        });
}

void FacebookManager::LogOut() {
    Sdk().LogOut();
}

}  // namespace ZidoDizi
