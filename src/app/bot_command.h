#pragma once
// `shortstud bot`: headless clients at an online table. Each bot goes through the real
// multiplayer driver and table scene, with the computer opponent's rules deciding for its own
// seat, and prints each game's result as `simulate` does, with the room's name and the game
// number every client of the room shares.
#include <functional>
#include <memory>

#include "app/commands.h"
#include "engine/world.h"
#include "platform/room_service.h"

namespace app {

// Makes the room service of one bot's World: the relay inside this process, or (later) a
// network client of a server.
using RoomServiceMaker = std::function<std::unique_ptr<platform::RoomService>(
    engine::World& world, const std::string& userId)>;

Command AddBotCommand(CLI::App& parser);

}  // namespace app
