#pragma once
// Who wins what when a game ends: the pots (one under the seed rules; a main pot and side pots
// for seats all in under the standard rules), the best hands, the shares and their odd chips.
#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules::detail {

// Pays the pot out to the seats and returns what the settlement event says. The seats' balances
// and results change; the pot keeps its final value for everybody to read.
GameSettled Settle(TableState& table, Micros at);

}  // namespace ZidoDizi::Rules::detail
