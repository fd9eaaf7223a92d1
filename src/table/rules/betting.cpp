#include "table/rules/betting.h"

#include <algorithm>

namespace ZidoDizi::Rules::detail {
namespace {

bool Standard(const TableState& t) {
    return t.config.rules == RuleSet::Standard;
}

std::string Chip(Chips n) {
    return std::to_string(n) + (n == 1 ? " chip" : " chips");
}

// Checks shared by both rule sets for a request that names its chips.
std::optional<std::string> CheckAmount(const Seat& seat, Chips amount) {
    if (amount <= 0) return "an amount must be at least one chip";
    if (amount > seat.balance)
        return "over the balance: " + Chip(amount) + " asked, " + Chip(seat.balance) + " held";
    return std::nullopt;
}

// --- seed ------------------------------------------------------------------------------------
// One pot, and no amount is checked against the current bet: a bet below it adds to the pot and
// leaves it; a raise sets it, even lower. Whatever reaches the whole balance goes all in.

std::variant<Resolved, std::string> SeedResolve(const TableState& t, const Seat& seat, Ask ask,
                                                Chips amount) {
    switch (ask) {
        case Ask::Fold:
            return Resolved{Move::Fold, 0};
        case Ask::AllIn:
            return Resolved{Move::AllIn, seat.balance};
        case Ask::Call:
            if (t.game.currentBet >= seat.balance) return Resolved{Move::AllIn, seat.balance};
            return Resolved{Move::Call, t.game.currentBet};
        case Ask::Bet:
        case Ask::Rise:
            if (auto why = CheckAmount(seat, amount)) return *why;
            if (amount == seat.balance) return Resolved{Move::AllIn, amount};
            return Resolved{ask == Ask::Bet ? Move::Bet : Move::Rise, amount};
    }
    return std::string("unknown request");
}

void SeedPay(TableState& t, const Resolved& m) {
    if (m.move == Move::Rise) t.game.currentBet = m.amount;
    if (m.move == Move::Bet || m.move == Move::AllIn)
        t.game.currentBet = std::max(t.game.currentBet, m.amount);
}

// Every seat that can still bet gets exactly one turn, round the table from the opener: the
// seats strictly after the one last on turn and before the opener.
int SeedNext(const TableState& t) {
    const int c = t.game.current;
    const int f = t.game.opener;
    const int steps = c >= f ? MAX_SEATS - 1 - (c - f) : f - c - 1;
    for (int i = 1; i <= steps; ++i) {
        const int s = (c + i) % MAX_SEATS;
        if (t.seats[s].InHand() && !t.seats[s].allIn) return s;
    }
    return -1;
}

// --- standard --------------------------------------------------------------------------------
// Each betting round starts from nothing; a bet opens it, a raise lifts the level and every seat
// that has not matched the level acts again; the round ends when all have matched or are all in.

std::variant<Resolved, std::string> StandardResolve(const TableState& t, const Seat& seat, Ask ask,
                                                    Chips amount) {
    const Chips toCall = t.game.currentBet - seat.roundCommitted;
    switch (ask) {
        case Ask::Fold:
            return Resolved{Move::Fold, 0};
        case Ask::AllIn:
            return Resolved{Move::AllIn, seat.balance};
        case Ask::Call:
            if (toCall <= 0) return Resolved{Move::Check, 0};
            if (toCall >= seat.balance) return Resolved{Move::AllIn, seat.balance};
            return Resolved{Move::Call, toCall};
        case Ask::Bet:
            if (t.game.currentBet > 0)
                return "there is a bet of " + Chip(t.game.currentBet) + " to call, raise or fold";
            if (auto why = CheckAmount(seat, amount)) return *why;
            if (amount == seat.balance) return Resolved{Move::AllIn, amount};
            if (amount < t.config.minBet) return "a bet is at least " + Chip(t.config.minBet);
            return Resolved{Move::Bet, amount};
        case Ask::Rise:
            if (t.game.currentBet == 0) return std::string("there is no bet to raise: bet");
            if (auto why = CheckAmount(seat, amount)) return *why;
            if (amount == seat.balance) return Resolved{Move::AllIn, amount};
            if (amount - toCall < t.game.minRaise)
                return "a raise adds at least " + Chip(t.game.minRaise) + " to the " +
                       Chip(toCall) + " to call";
            return Resolved{Move::Rise, amount};
    }
    return std::string("unknown request");
}

void StandardPay(TableState& t, Seat& seat, const Resolved& m) {
    seat.roundCommitted += m.amount;
    if (seat.roundCommitted > t.game.currentBet) {
        // A short all-in lifts the level without lifting the least raise.
        t.game.minRaise = std::max(t.game.minRaise, seat.roundCommitted - t.game.currentBet);
        t.game.currentBet = seat.roundCommitted;
        seat.raised = true;
    }
}

int StandardNext(const TableState& t) {
    for (int i = 1; i < MAX_SEATS; ++i) {
        const int s = (t.game.current + i) % MAX_SEATS;
        const Seat& seat = t.seats[s];
        if (!seat.InHand() || seat.allIn) continue;
        if (!seat.acted || seat.roundCommitted < t.game.currentBet) return s;
    }
    return -1;
}

}  // namespace

std::variant<Resolved, std::string> Resolve(const TableState& t, int seat, Ask ask, Chips amount) {
    const Seat& s = t.seats[seat];
    return Standard(t) ? StandardResolve(t, s, ask, amount) : SeedResolve(t, s, ask, amount);
}

void Pay(TableState& t, int seat, const Resolved& m) {
    Seat& s = t.seats[seat];
    s.acted = true;
    if (m.move == Move::Fold) {
        s.folded = true;
        return;
    }
    s.balance -= m.amount;
    s.committed += m.amount;
    t.game.pot += m.amount;
    if (m.move == Move::AllIn) s.allIn = true;
    if (Standard(t))
        StandardPay(t, s, m);
    else
        SeedPay(t, m);
}

Chips ToCall(const TableState& t, int seat) {
    if (!Standard(t)) return t.game.currentBet;
    return std::max<Chips>(0, t.game.currentBet - t.seats[seat].roundCommitted);
}

void BeginBettingRound(TableState& t) {
    for (auto& seat : t.seats) {
        seat.acted = false;
        seat.raised = false;
        seat.roundCommitted = 0;
    }
    if (!Standard(t)) return;
    t.game.currentBet = 0;
    t.game.minRaise = t.config.minBet;
}

int NextToAct(const TableState& t) {
    return Standard(t) ? StandardNext(t) : SeedNext(t);
}

}  // namespace ZidoDizi::Rules::detail
