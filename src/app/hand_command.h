#pragma once
// `shortstud hand`: classify and compare hands from the command line, for people and scripts.
#include "app/commands.h"

namespace app {

Command AddHandCommand(CLI::App& parser);

}  // namespace app
