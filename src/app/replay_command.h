#pragma once
// `shortstud replay FILE...`: recorded games re-run headless through the table rules.
#include "app/commands.h"

namespace app {

Command AddReplayCommand(CLI::App& parser);

}  // namespace app
