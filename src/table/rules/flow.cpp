#include "table/rules/flow.h"

#include <stdexcept>
#include <vector>

#include "cards/selection_poker_hand.h"
#include "table/rules/betting.h"
#include "table/rules/settlement.h"

namespace ZidoDizi::Rules::detail {

void Flow::Begin(Micros at) {
    AfterDeal(DealRound(at + OPENING_WAIT));
}

Micros Flow::DealRound(Micros t) {
    Game& g = _t.game;
    const int size = static_cast<int>(g.deck.size());
    for (int k = 0; k < MAX_SEATS; ++k) {
        const int s = (g.dealer + k) % MAX_SEATS;
        Seat& seat = _t.seats[s];
        if (!seat.InHand()) continue;
        if (g.top >= size) break;  // five seats of five cards never run a deck out
        const Model::Card card = g.deck[static_cast<std::size_t>(g.top)];
        seat.cards[static_cast<std::size_t>(seat.cardCount++)] = card;
        _out.push_back(CardDealt{t, s, card, g.round > 0, g.round});
        // Without eights the deck's last card goes out twice; the table is told when it does.
        if (!_t.config.includeEight && g.top == size - 1)
            _out.push_back(TableMessage{t, LAST_CARD_MESSAGE});
        ++g.top;
        t += DEAL_INTERVAL;
    }
    return t;
}

void Flow::AfterDeal(Micros t) {
    Game& g = _t.game;
    if (_t.InHandCount() < 2) {
        Settle(t);
        return;
    }
    if (g.round < 1 || _t.CanBetCount() < 2) {
        // Nobody to bet against: the rest of the cards go round with a pause between rounds.
        t += PAUSE_WITHOUT_BETTING;
        _out.push_back(RoundOver{t, g.round});
        NextRound(t);
        return;
    }
    BeginBettingRound(_t);
    g.opener = Opener();
    if (!_t.seats[static_cast<std::size_t>(g.opener)].allIn) {
        StartTurn(g.opener, t);
        return;
    }
    // An opener all in has no turn; the round starts with the next seat that can bet.
    g.current = g.opener;
    if (const int next = NextToAct(_t); next >= 0) {
        StartTurn(next, t);
        return;
    }
    _out.push_back(RoundOver{t, g.round});
    NextRound(t);
}

void Flow::NextRound(Micros t) {
    Game& g = _t.game;
    ++g.round;
    if (g.round > LAST_ROUND) {
        Showdown(t);
        return;
    }
    AfterDeal(DealRound(t));
}

void Flow::AfterTurn(Micros at) {
    const Micros t = at + AFTER_TURN;
    if (_t.InHandCount() < 2) {
        Settle(t);
        return;
    }
    if (const int next = NextToAct(_t); next >= 0) {
        StartTurn(next, t);
        return;
    }
    _out.push_back(RoundOver{t, _t.game.round});
    NextRound(t);
}

void Flow::AfterLeave(Micros at) {
    // The last seat against whoever is on turn has gone: nobody is left to bet against.
    if (_t.InHandCount() < 2) Settle(at);
}

void Flow::StartTurn(int seat, Micros t) {
    Game& g = _t.game;
    g.current = seat;
    g.phase = GamePhase::Turn;
    g.turnStarted = t;
    g.deadline = t + _t.config.turnTime;
    _out.push_back(
        TurnStarted{t, seat, g.deadline, g.round, ToCall(_t, seat), g.opener, g.minRaise});
}

void Flow::Showdown(Micros t) {
    if (_t.InHandCount() < 2) {
        Settle(t);
        return;
    }
    _t.game.showdown = true;
    for (int s = 0; s < MAX_SEATS; ++s)
        if (_t.seats[s].InHand()) _out.push_back(CardsShown{t, s, _t.seats[s].cards[0]});
    Settle(t + SHOWDOWN_WAIT);
}

void Flow::Settle(Micros t) {
    _out.push_back(detail::Settle(_t, t));
    // Seats that stood up during the game free their places now that the pot is paid.
    for (auto& seat : _t.seats)
        if (seat.left) seat = Seat{};
}

// The seat whose newest card has the most cards of its rank among its face-up cards, then the
// highest rank of that card, then its highest suit; between equal ones the lower seat. Seats all
// in are counted: an opener all in only hands the round to the next seat.
int Flow::Opener() const {
    // Held in place (a selection has no empty state, so the unused ones hold any card).
    const Model::SelectionPokerHand unused(Model::Card(), {Model::Card()});
    std::array<Model::SelectionPokerHand, MAX_SEATS> selections{unused, unused, unused, unused,
                                                                unused};
    std::array<int, MAX_SEATS> seatOf{};
    std::size_t count = 0;
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = _t.seats[s];
        if (!seat.InHand() || seat.cardCount < 2) continue;
        selections[count] = Model::SelectionPokerHand(seat.Cards().back(), seat.FaceUp());
        seatOf[count++] = s;
    }
    const auto* best = Model::SelectionPokerHand::EvaluateWinning({selections.data(), count});
    // A betting round needs two seats in the hand, and each holds a face-up card by then.
    if (!best) throw std::logic_error("a betting round with nobody to open it");
    return seatOf[static_cast<std::size_t>(best - selections.data())];
}

}  // namespace ZidoDizi::Rules::detail
