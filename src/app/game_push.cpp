#include "app/game_push.h"

#include <memory>

#include "engine/log.h"
#include "platform/backend_service.h"
#include "platform/local/local_chat.h"
#include "platform/local/local_relay.h"
#include "platform/net/net_chat_client.h"
#include "platform/push_service.h"
#include "rewards/push_messaging_manager.h"

namespace app {
namespace {

std::string& ChosenSecret() {
    static std::string secret;
    return secret;
}

struct EmbeddedChat {
    // Push ids have no friends; nothing else signs in here yet.
    services::chat::FunctionFriends friends{nullptr};
    platform::local::LocalChat chat{Config(), friends};

    static services::chat::ChatConfig Config() {
        services::chat::ChatConfig config;
        config.tokenSecret =
            ChosenSecret().empty() ? platform::local::LocalRelay::RandomSecret() : ChosenSecret();
        config.log = [](std::string_view line) { engine::Log("chat: " + std::string(line)); };
        return config;
    }
};

EmbeddedChat& Chat() {
    static EmbeddedChat embedded;
    return embedded;
}

// "http://host:port/..." as the chat client's address; nothing when it is not one.
std::optional<platform::net::ChatServerAddress> ChatAddressOf(const std::string& url) {
    const bool tls = url.rfind("https://", 0) == 0;
    if (!tls && url.rfind("http://", 0) != 0) return std::nullopt;
    std::string rest = url.substr(tls ? 8 : 7);
    rest = rest.substr(0, rest.find('/'));
    platform::net::ChatServerAddress address;
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || rest.back() == ']') {
        address.host = rest;
        address.port = tls ? "443" : "80";
    } else {
        address.host = rest.substr(0, colon);
        address.port = rest.substr(colon + 1);
    }
    if (address.host.empty() || address.port.empty()) return std::nullopt;
    return address;
}

}  // namespace

void SetEmbeddedChatSecret(std::string secret) {
    ChosenSecret() = std::move(secret);
}

platform::ChatClientFactory EmbeddedChatFactory() {
    return Chat().chat.Factory();
}

void UsePushMessaging(engine::World& world) {
    const std::string at = platform::BackendService::Of(world).Where();
    platform::ChatClientFactory chat;
    if (auto address = ChatAddressOf(at))
        chat = platform::net::NetChatClientFactory(*address);
    else if (at == "embedded")
        chat = EmbeddedChatFactory();
    if (!chat) return;
    ZidoDizi::PushMessagingManager::UseClient(world, [&world, chat] {
        return std::make_unique<platform::ChatPushClient>(
            world, chat, [] { return ZidoDizi::PushMessagingManager::Token(); }, "Short Stud");
    });
}

}  // namespace app
