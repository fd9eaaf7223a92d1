#pragma once
// `shortstud bot`: headless clients at an online table. Each bot goes through the real
// multiplayer driver and table scene, with the computer opponent's rules deciding for its own
// seat, and prints each game's result as `simulate` does, with the room's name and the game
// number every client of the room shares. The bots play on the relay inside the process, or on
// a shortstud-server (`--server URL`), each signed in there as a new guest.
#include "app/commands.h"

namespace app {

// Exit status of a bot run that met trouble at the server: sign-in refused or impossible, the
// connection lost, or no seat at the table.
constexpr int BOT_SERVER_TROUBLE = 3;

Command AddBotCommand(CLI::App& parser);

}  // namespace app
