/*
 * Gives push messaging a client that runs over the chat belonging to the installed backend,
 * recognised by the text Where() returns; ConnectServices therefore has to run first, and without
 * a chat factory no push client is set.
 */
#include "app/game_push.h"

#include <memory>

#include "app/chat_start.h"
#include "engine/log.h"
#include "platform/backend_service.h"
#include "platform/push_service.h"
#include "rewards/push_messaging_manager.h"

namespace app {

void UsePushMessaging(engine::World& world) {
    const std::string at = platform::BackendService::Of(world).Where();
    platform::ChatClientFactory chat =
        at == "embedded" ? EmbeddedChatFactory() : ServerChatFactory(at);
    if (!chat) return;
    ZidoDizi::PushMessagingManager::UseClient(world, [&world, chat] {
        return std::make_unique<platform::ChatPushClient>(
            world, chat, [] { return ZidoDizi::PushMessagingManager::Token(); }, "Short Stud");
    });
}

}  // namespace app
