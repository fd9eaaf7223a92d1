#pragma once
// What one seat may see of a table when it decides: its own cards, the other seats' face-up
// cards, what the bets stand at and its balance. Nothing here reaches another seat's face-down
// card, so whatever decides from a view cannot peek.
#include <span>

#include "table/rules/table_state.h"

namespace ZidoDizi::Rules {

class SeatView {
  public:
    // The view lives as long as the table it reads and shows it as it is now.
    SeatView(const TableState& table, int seat) : _t(table), _seat(seat) {}

    int Seat() const { return _seat; }
    RuleSet Rules() const { return _t.config.rules; }
    int Round() const { return _t.game.round; }
    Chips MinBet() const { return _t.config.minBet; }
    // Seed: what a call pays. Standard: the betting round's level.
    Chips CurrentBet() const { return _t.game.currentBet; }
    Chips MinRaise() const { return _t.game.minRaise; }
    Chips ToCall() const;
    Chips Balance() const { return Own().balance; }
    bool RaisedThisRound() const { return Own().raised; }
    // In dealt order, the face-down card first.
    std::span<const Model::Card> OwnCards() const { return Own().Cards(); }

    // Any seat, this one included, as everybody sees it.
    bool InHand(int seat) const { return At(seat).InHand(); }
    std::span<const Model::Card> FaceUp(int seat) const { return At(seat).FaceUp(); }

  private:
    const Rules::Seat& Own() const { return _t.seats[static_cast<std::size_t>(_seat)]; }
    const Rules::Seat& At(int seat) const { return _t.seats[static_cast<std::size_t>(seat)]; }

    const TableState& _t;
    int _seat;
};

}  // namespace ZidoDizi::Rules
