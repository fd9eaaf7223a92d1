#pragma once
// A game the table rules played, written as `simulate` writes a game: the settlement and the
// table as everybody saw it then.
#include "app/simulation.h"
#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace app {

GameRecord SimulatedResult(int gameNumber, const ZidoDizi::Rules::GameSettled& settled,
                           const ZidoDizi::Rules::TableState& table);

}  // namespace app
