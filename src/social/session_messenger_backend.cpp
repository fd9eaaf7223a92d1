/*
 * Answers the messenger's three questions from the current backend session and the realtime token
 * service. Each failure, whether a missing session, a request error or a bad reply, reaches the
 * caller as an empty optional, or as a default User for the own user.
 */
#include "social/session_messenger_backend.h"

#include "account/poker_backend_manager.h"
#include "engine/world.h"
#include "platform/backend_service.h"

namespace ZidoDizi {

void SessionMessengerBackend::GetFriends(
    std::function<void(std::optional<std::vector<ZidoDizi::User>>)> done) {
    auto* backend = PokerBackendManager::Instance();
    // Here `done` runs before GetFriends returns, so callers must be ready for an immediate
    // answer.
    if (!backend) return done(std::nullopt);
    backend->GetFriends([done](std::vector<ZidoDizi::User> users, std::optional<BackendError> e) {
        if (e) return done(std::nullopt);
        done(std::move(users));
    });
}

void SessionMessengerBackend::GetChatToken(std::function<void(std::optional<std::string>)> done) {
    // The same operation as the room service's token, for the chat application.
    platform::BackendService::Of(engine::World::Current())
        .Send("realtime/token", {{"appId", BackendSettings::CHAT_APP_ID}},
              [done](const platform::BackendResult& result) {
                  auto token =
                      result.Ok() ? engine::JsonString(result.reply, "token") : std::nullopt;
                  // An empty token counts as a failure, so callers need to test just the optional.
                  if (token && token->empty()) token.reset();
                  done(token);
              });
}

ZidoDizi::User SessionMessengerBackend::OwnUser() {
    auto* backend = PokerBackendManager::Instance();
    if (!backend) return {};
    return ZidoDizi::User(backend->PlayerId(), backend->PlayerName(), backend->AvatarUrl());
}

}  // namespace ZidoDizi
