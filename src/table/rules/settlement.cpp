#include "table/rules/settlement.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cards/poker_hand.h"

namespace ZidoDizi::Rules::detail {
namespace {

SeatList InHand(const TableState& t) {
    SeatList seats;
    for (int s = 0; s < MAX_SEATS; ++s)
        if (t.seats[s].InHand()) seats.Add(s);
    return seats;
}

void AddPot(GameSettled& out, Chips amount, const SeatList& eligible) {
    if (amount == 0) return;
    // Chips above what every seat in the hand put in (a seat folded or stood up after raising
    // them) go to the pot below.
    if (eligible.empty()) {
        if (out.potCount > 0) out.pots[static_cast<std::size_t>(out.potCount - 1)].amount += amount;
        return;
    }
    out.pots[static_cast<std::size_t>(out.potCount++)] = PotShare{amount, eligible, {}, {}};
}

// A pot for each level at which a seat in the hand went all in, holding every seat's chips
// between the level below and its own, shared by the seats in the hand that put in at least that
// much; then one pot for everything above the highest such level, shared by the seats in the hand
// that put in more.
void SidePots(const TableState& t, GameSettled& out) {
    std::array<Chips, MAX_SEATS> levels{};
    std::size_t count = 0;
    // Kept in order as they come: five at most.
    for (const auto& seat : t.seats) {
        if (!seat.InHand() || !seat.allIn) continue;
        std::size_t i = count++;
        for (; i > 0 && levels[i - 1] > seat.committed; --i) levels[i] = levels[i - 1];
        levels[i] = seat.committed;
    }
    Chips below = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Chips level = levels[i];
        if (level == below) continue;
        Chips amount = 0;
        SeatList eligible;
        for (int s = 0; s < MAX_SEATS; ++s) {
            const Seat& seat = t.seats[s];
            amount += std::min(seat.committed, level) - std::min(seat.committed, below);
            if (seat.InHand() && seat.committed >= level) eligible.Add(s);
        }
        AddPot(out, amount, eligible);
        below = level;
    }
    Chips amount = 0;
    SeatList eligible;
    for (int s = 0; s < MAX_SEATS; ++s) {
        const Seat& seat = t.seats[s];
        amount += seat.committed - std::min(seat.committed, below);
        if (seat.InHand() && seat.committed > below) eligible.Add(s);
    }
    AddPot(out, amount, eligible);
}

}  // namespace

// The share of each winner, and the odd chips one by one to the winners in seat order from the
// seat that opened the last betting round.
void Share(const PotShare& pot, int opener, std::array<Chips, MAX_SEATS>& won) {
    const int k = pot.winners.size();
    const Chips share = pot.amount / k;
    Chips odd = pot.amount % k;
    for (int w : pot.winners) won[static_cast<std::size_t>(w)] += share;
    for (int step = 0; step < MAX_SEATS && odd > 0; ++step) {
        const int s = (opener + step) % MAX_SEATS;
        if (!pot.winners.Contains(s)) continue;
        ++won[static_cast<std::size_t>(s)];
        --odd;
    }
}

GameSettled Settle(TableState& t, Micros at) {
    Game& g = t.game;
    GameSettled out;
    out.at = at;
    out.showdown = g.showdown;
    out.pot = g.pot;
    const SeatList inHand = InHand(t);
    if (t.config.rules == RuleSet::Standard) SidePots(t, out);
    if (out.potCount == 0) AddPot(out, g.pot, inHand);
    if (out.potCount == 0) out.pots[static_cast<std::size_t>(out.potCount++)] = {0, inHand, {}, {}};

    // Every seat still in the hand holds every card dealt since the game began.
    std::array<std::optional<Model::PokerHand>, MAX_SEATS> hands{};
    if (inHand.size() > 1)
        for (int s : inHand) hands[static_cast<std::size_t>(s)].emplace(t.seats[s].Cards());

    std::array<Chips, MAX_SEATS> won{};
    std::array<bool, MAX_SEATS> winner{};
    std::vector<std::pair<int, Model::PokerHand>> entries;
    for (int p = 0; p < out.potCount; ++p) {
        PotShare& pot = out.pots[static_cast<std::size_t>(p)];
        if (inHand.size() == 1) {
            pot.winners = inHand;
            pot.winType = Model::HandType::None;
        } else {
            entries.clear();
            for (int s : pot.eligible) entries.emplace_back(s, *hands[static_cast<std::size_t>(s)]);
            const auto best = Model::PokerHand::Evaluate(entries);
            for (int s : best.winners) pot.winners.Add(s);
            pot.winType = best.winType;
        }
        for (int w : pot.winners) winner[static_cast<std::size_t>(w)] = true;
        Share(pot, g.opener < 0 ? 0 : g.opener, won);
    }
    out.winners = out.pots[0].winners;
    out.winType = out.pots[0].winType;

    for (int s : inHand) {
        Seat& seat = t.seats[s];
        const auto i = static_cast<std::size_t>(s);
        SeatResult result;
        if (winner[i]) {
            result.isWin = true;
            result.chips = won[i];
            result.handType = hands[i] ? hands[i]->HandType() : Model::HandType::None;
        }
        seat.balance += won[i];
        seat.result = result;
        out.results[i] = result;
    }
    t.lastWinner = out.winners.back();
    g.phase = GamePhase::Settled;
    return out;
}

}  // namespace ZidoDizi::Rules::detail
