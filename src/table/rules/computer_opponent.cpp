/*
 * Turns what one seat can see into a command in two steps. DecideComputerMove compares the visible
 * hand values and picks call, bet or fold with a factor; ComputerCommand then turns that choice
 * into chips under the rule set the view reports. Both keep no state between calls, and chance
 * enters only through the Chance passed in, so the order of its draws belongs to the caller.
 */
#include "table/rules/computer_opponent.h"

#include <algorithm>
#include <cmath>

#include "cards/poker_hand.h"

namespace ZidoDizi::Rules {

// The smallest of the round, three and the cards shown is used: round 2 with four cards up values
// two of them. Zero or less returns before the cast to an unsigned size.
int VisibleValue(std::span<const Model::Card> faceUp, int round) {
    const int count = std::min({round, 3, static_cast<int>(faceUp.size())});
    if (count <= 0) return 0;
    return Model::PokerHand(faceUp.first(static_cast<std::size_t>(count))).CurrentHandVal();
}

ComputerChoice DecideComputerMove(const SeatView& view, Chance& chance) {
    using Kind = ComputerChoice::Kind;
    const int round = view.Round();
    const int own = VisibleValue(view.FaceUp(view.Seat()), round);
    // Still NO_MARGIN after the loop means no rival showed less. Below is then drawn in round 1
    // only, and 19 of its 20 results call; later rounds fold without a draw.
    int margin = NO_MARGIN;
    for (int other = 0; other < MAX_SEATS; ++other) {
        if (other == view.Seat() || !view.InHand(other)) continue;
        const int f = VisibleValue(view.FaceUp(other), round);
        // A single seat 100 or more ahead ends the scan, whatever lead was found over others. With
        // 250 against 180 and 330, the 80 behind is tolerated and the margin is 70, so the seat
        // calls.
        if (f - own >= 100) return {Kind::Fold, 0};
        if (f < own && own - f < margin) margin = own - f;
    }
    // Nobody shows less: only the first round is worth a look, and not always.
    if (margin == NO_MARGIN)
        return round == 1 && chance.Below(20) != 0 ? ComputerChoice{Kind::Call, 0}
                                                   : ComputerChoice{Kind::Fold, 0};
    if (margin >= 100)
        return {Kind::Bet, margin < 300 ? 1 : margin < 500 ? 2 : margin < 700 ? 3 : 5};
    return {Kind::Call, 0};
}

CommandBody ComputerCommand(const SeatView& view, ComputerChoice choice) {
    using Kind = ComputerChoice::Kind;
    const int seat = view.Seat();
    const Chips balance = view.Balance();
    auto betOrAllIn = [&](Chips amount, bool raise) -> CommandBody {
        // A bet equal to the whole balance also goes in as all in, so Bet and Rise always leave
        // the seat some chips.
        if (amount >= balance) return AllIn{seat};
        if (raise) return Rise{seat, amount};
        return Bet{seat, amount};
    };
    if (view.Rules() == RuleSet::Seed) {
        switch (choice.kind) {
            case Kind::Call:
                return Call{seat};
            case Kind::Fold:
                return Fold{seat};
            case Kind::Bet:
                return betOrAllIn(choice.factor * view.CurrentBet(), false);
        }
    }
    const Chips toCall = view.ToCall();
    switch (choice.kind) {
        case Kind::Call:
            return Call{seat};
        case Kind::Fold:
            // Folding what costs nothing gives the pot away: check.
            if (toCall == 0) return Call{seat};
            return Fold{seat};
        case Kind::Bet: {
            // A raise carries the call as well. With a current bet of 20, 20 to call, a minimum
            // raise of 20 and factor 2, the step is 40 and the seat puts in 60.
            const Chips step = choice.factor * std::max(view.CurrentBet(), view.MinBet());
            if (view.CurrentBet() == 0) return betOrAllIn(std::max(step, view.MinBet()), false);
            // One raise a round: two seats that each show more than a third would otherwise
            // raise each other until one of them is all in.
            if (view.RaisedThisRound()) return Call{seat};
            return betOrAllIn(toCall + std::max(step, view.MinRaise()), true);
        }
    }
    return Call{seat};
}

Micros ComputerThinkingTime(Micros turnTime, Chance& chance) {
    const float turn = static_cast<float>(turnTime) / static_cast<float>(SECOND);
    // A turn of 30 seconds gives 6 to 12 seconds.
    const float seconds = chance.Between(turn / 5.0f, turn / 2.5f);
    return static_cast<Micros>(std::llround(static_cast<double>(seconds) * SECOND));
}

}  // namespace ZidoDizi::Rules
