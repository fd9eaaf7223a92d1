#pragma once
// A table as one seat sees it on this client, for deciding that seat's move where the table's
// rules do not run here: the seats, their face-up cards and bets as the views show them, its own
// cards whole, and what the dealer shares of the betting. Another seat's face-down card is never
// in it (a blank stands in its place).
#include "table/rules/table_state.h"

namespace ZidoDizi {

class GameDealer;
class Player;

Rules::TableState SeenTable(const GameDealer& dealer, const Player& seat, int round);

}  // namespace ZidoDizi
