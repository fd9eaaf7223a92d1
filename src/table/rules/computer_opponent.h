#pragma once
// The computer opponent as a pure decision: from what its seat may see and a random input to what
// it does. It weighs the face-up cards alone: it folds to a seat that shows clearly more, bets
// more the more it shows over the nearest seat below it, and otherwise calls.
#include "table/rules/commands.h"
#include "table/rules/seat_view.h"

namespace ZidoDizi::Rules {

// The random input. A decision draws only when it has to (and the thinking time once a turn), so
// a table that feeds the same stream draws the same numbers in the same order.
class Chance {
  public:
    virtual ~Chance() = default;
    // An integer in [0, count).
    virtual int Below(int count) = 0;
    // A number in [low, high].
    virtual float Between(float low, float high) = 0;
};

struct ComputerChoice {
    enum class Kind { Call, Bet, Fold };
    Kind kind = Kind::Call;
    int factor = 0;  // a bet of this many times the current bet
    friend bool operator==(const ComputerChoice&, const ComputerChoice&) = default;
};

// The margin before any seat showing less was seen.
inline constexpr int NO_MARGIN = 2000;

// What a seat shows in a round: the hand value of its first face-up cards, three at most (the
// fourth face-up card is never counted); 0 before any.
int VisibleValue(std::span<const Model::Card> faceUp, int round);

// The decision for the seat of `view` while it is on turn.
ComputerChoice DecideComputerMove(const SeatView& view, Chance& chance);

// The choice as a command the table's rules take. Seed: a bet of `factor` times the current bet,
// all in when it reaches the balance. Standard: the bet opens the round or raises it once (a seat
// that raised this round calls), and a fold with nothing to call checks instead.
CommandBody ComputerCommand(const SeatView& view, ComputerChoice choice);

// How long the computer thinks before it moves: between a fifth and two fifths of the turn.
Micros ComputerThinkingTime(Micros turnTime, Chance& chance);

}  // namespace ZidoDizi::Rules
