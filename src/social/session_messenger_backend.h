#pragma once
// The messenger's backend in the game: the friends list and the chat token from the backend
// session of the World it runs in, the own user from the signed-in player.
#include "social/messenger_manager.h"

namespace ZidoDizi {

class SessionMessengerBackend final : public MessengerBackend {
  public:
    void GetFriends(std::function<void(std::optional<std::vector<ZidoDizi::User>>)> done) override;
    void GetChatToken(std::function<void(std::optional<std::string>)> done) override;
    ZidoDizi::User OwnUser() override;
};

}  // namespace ZidoDizi
