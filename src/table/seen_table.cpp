/*
 * Builds a rules table value from what the dealer and the players hold. The settings and betting
 * figures come from the dealer, then each player fills the seat at its index, and last the asking
 * seat gets its own figures for the round. The result is a separate value: changing it reaches
 * neither the dealer nor a player.
 */
#include "table/seen_table.h"

#include <algorithm>
#include <cmath>

#include "table/game_dealer.h"
#include "table/player.h"

namespace ZidoDizi {

Rules::TableState SeenTable(const GameDealer& dealer, const Player& seat, int round) {
    Rules::TableState t;
    // A seat without a valid place gets the default table, whose phase is None, so Running() is
    // false for it.
    if (seat.Index() < 0 || seat.Index() >= Rules::MAX_SEATS) return t;
    t.config = {
        .rules = dealer.RuleSet(),
        .minBet = dealer.MinBet(),
        .turnTime = std::llround(static_cast<double>(GameDealer::TurnTime()) * Rules::SECOND),
        .includeEight = dealer.IncludeEight(),
    };
    t.game.phase = Rules::GamePhase::Turn;
    t.game.round = round;
    t.game.current = seat.Index();
    t.game.currentBet = dealer.CurrentBet();
    t.game.minRaise = dealer.MinRaise();
    t.game.pot = static_cast<Rules::Chips>(dealer.TotalBet());
    for (const Player* p : dealer.Players()) {
        if (!p || p->Index() < 0 || p->Index() >= Rules::MAX_SEATS) continue;
        Rules::Seat& s = t.seats[static_cast<std::size_t>(p->Index())];
        s.occupied = true;
        s.id = p->Id();
        s.name = p->PlayerName();
        s.balance = p->PlayerBalance();
        s.inGame = p->Status() == PlayerStatus::Playing;
        s.folded = p->RoundStatus() == PlayerRoundStatus::Folded;
        s.allIn = p->IsAllIn();
        s.committed = p->PlayerTotalBet() + p->PlayerCurretBet();
        const auto cards = p->Cards().Span();
        s.cardCount = static_cast<int>(std::min<std::size_t>(cards.size(), Rules::MAX_CARDS));
        // The blank still counts in cardCount, so FaceUp() skips it and begins at the first open
        // card for other seats too.
        for (int i = 0; i < s.cardCount; ++i)
            s.cards[static_cast<std::size_t>(i)] = i == 0 && p != &seat ? Model::Card{} : cards[i];
    }
    // Under the standard betting what the seat owes is the round's level less what it put in.
    auto& own = t.seats[static_cast<std::size_t>(seat.Index())];
    // It raised in this round when it has chips in it and its last move put them in as a raise.
    if (t.config.rules == Rules::RuleSet::Standard) {
        // With a level of 300 and 100 still to call, the seat has put in 200. Only this seat gets
        // the figure; the others keep roundCommitted 0 and raised false.
        own.roundCommitted = std::max<Rules::Chips>(0, dealer.CurrentBet() - dealer.ToCall());
        const auto& last = seat.LastTurnAction();
        own.raised = own.roundCommitted > 0 && last &&
                     (last->type == TurnActionType::Bet || last->type == TurnActionType::Rise);
    }
    return t;
}

}  // namespace ZidoDizi
