#pragma once
// `shortstud simulate`: a whole single-player table played headless, results printed.
#include "app/commands.h"

namespace app {

Command AddSimulateCommand(CLI::App& parser);

}  // namespace app
