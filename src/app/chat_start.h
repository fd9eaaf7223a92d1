#pragma once
// The chat the messenger connects to, chosen once at start-up with the backend: the server's
// /chat with --server, else a chat service inside the game that checks the embedded backend's
// tokens and takes its friends lists from it.
#include <memory>
#include <string>

#include "engine/world.h"
#include "platform/chat_service.h"

namespace services::backend {
class Api;
}

namespace app {

// Clients of the server's chat at `serverUrl` ("http://host:port", or "https://host" over TLS);
// none when the address names no chat the client can reach.
platform::ChatClientFactory ServerChatFactory(const std::string& serverUrl);
// Clients of the chat service that UseEmbeddedChat made; none before it. The messenger and the
// push client share the one service.
platform::ChatClientFactory EmbeddedChatFactory();

// Configures the World's messenger with the server's chat at `serverUrl` ("http://host:port").
// False (and a log line) when the address names no chat the client can reach.
bool UseServerChat(engine::World& world, const std::string& serverUrl);
// Configures the World's messenger with a chat service of its own, over the embedded backend.
void UseEmbeddedChat(engine::World& world, const std::string& tokenSecret,
                     std::shared_ptr<services::backend::Api> backend);

}  // namespace app
