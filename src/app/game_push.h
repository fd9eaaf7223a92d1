#pragma once
// Push messages in the game: the device's push identity comes from the backend in use, and the
// messages to all players arrive over a chat connection of that identity, on the server's chat
// service (--server) or the one inside the game (the embedded backend).
#include <string>

#include "engine/world.h"
#include "platform/chat_service.h"

namespace app {

// Chooses the World's push client from its backend: the server's chat for an http(s) backend,
// the in-process chat for the embedded one, none without a backend.
void UsePushMessaging(engine::World& world);

}  // namespace app
