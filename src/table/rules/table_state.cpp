/*
 * Counts the seats still in the running game, afresh from the seats on each call, so no stored
 * total can fall out of step.
 */
#include "table/rules/table_state.h"

namespace ZidoDizi::Rules {

int TableState::InHandCount() const {
    int n = 0;
    for (const auto& seat : seats) n += seat.InHand() ? 1 : 0;
    return n;
}

int TableState::CanBetCount() const {
    int n = 0;
    for (const auto& seat : seats) n += seat.InHand() && !seat.allIn ? 1 : 0;
    return n;
}

}  // namespace ZidoDizi::Rules
