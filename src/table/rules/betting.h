#pragma once
// The money side of a turn, where the two rule sets differ: what a seat's request comes to, how
// the chips move, and who acts next. Used by table_rules.cpp and the dealing flow only.
#include <string>
#include <variant>

#include "table/rules/table_state.h"

namespace ZidoDizi::Rules::detail {

enum class Ask { Bet, Call, Rise, AllIn, Fold };

// A request as the table takes it: the move made and the chips it puts in.
struct Resolved {
    Move move;
    Chips amount;
};

// What the seat on turn's request comes to under the table's rules, or why it may not make it.
std::variant<Resolved, std::string> Resolve(const TableState& table, int seat, Ask ask,
                                            Chips amount);
// Moves the chips of a resolved request and marks the seat (folded, all in, has acted).
void Pay(TableState& table, int seat, const Resolved& move);
// What a call costs the seat now.
Chips ToCall(const TableState& table, int seat);
// A betting round begins: the standard rules start its level from nothing.
void BeginBettingRound(TableState& table);
// The next seat to act after the one last on turn; -1 when the betting round is over.
int NextToAct(const TableState& table);

}  // namespace ZidoDizi::Rules::detail
