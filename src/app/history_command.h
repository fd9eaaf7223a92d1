#pragma once
// `shortstud history`: the player's own last hands from a shortstud-server, as hand-history text
// (docs/hand-history.md) or as the server's replies. It signs in as this install's guest, by the
// device id the game keeps in its data folder, so the hands are the ones the player played.
#include "app/commands.h"

namespace app {

Command AddHistoryCommand(CLI::App& parser);

}  // namespace app
