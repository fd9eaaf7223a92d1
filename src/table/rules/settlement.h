#pragma once
// Who wins what when a game ends: the pots (one under the seed rules; a main pot and side pots
// for seats all in under the standard rules), the best hands, the shares and their odd chips.
#include "table/rules/events.h"
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules::detail {

// Pays the pot out to the seats and returns what the settlement event says. The seats' balances
// and results change; the pot keeps its final value for everybody to read.
GameSettled Settle(TableState& table, Micros at);

// Adds each winner's share of the pot to `won`: the pot divided by the winners, then the odd
// chips one by one to the winners in seat order from `opener` (a seat, 0 to MAX_SEATS - 1).
void Share(const PotShare& pot, int opener, std::array<Chips, MAX_SEATS>& won);

}  // namespace ZidoDizi::Rules::detail
