/*
 * Folds the events, one at a time, into the picture of the table that snapshots are written from.
 * Show picks its branch by the event's type at compile time; chat, table messages and the end of a
 * round match none and change nothing. Some events carry absolute values and others an amount to
 * add, so each must be shown once and in order.
 */
#include "services/tables/shown_table.h"

#include <type_traits>

namespace services::tables {

using namespace ZidoDizi::Rules;

void ShownTable::Show(const Event& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SeatJoined>) {
                // A fresh seat also resets avatarUrl and connected, so whatever sets those has to
                // run after this.
                seats[e.seat] = ShownSeat{};
                seats[e.seat].occupied = true;
                seats[e.seat].name = e.name;
                seats[e.seat].balance = e.balance;
            } else if constexpr (std::is_same_v<E, SeatLeft>) {
                seats[e.seat] = ShownSeat{};
            } else if constexpr (std::is_same_v<E, GameStarted>) {
                game = e.game;
                dealer = e.dealer;
                round = 0;
                playing = true;
                pot = 0;
                currentBet = e.currentBet;
                turn.reset();
                for (int s = 0; s < MAX_SEATS; ++s) {
                    auto& seat = seats[s];
                    seat.committed = 0;
                    seat.folded = false;
                    seat.cards.clear();
                    seat.inGame = e.seats.Contains(s);
                }
            } else if constexpr (std::is_same_v<E, CardDealt>) {
                seats[e.seat].cards.push_back({e.card, e.faceUp});
                round = e.round;
            } else if constexpr (std::is_same_v<E, TurnStarted>) {
                turn = ShownTurn{e.seat, e.deadline, e.toCall};
            } else if constexpr (std::is_same_v<E, ActionTaken>) {
                turn.reset();
                if (e.move == Move::Fold) seats[e.seat].folded = true;
            } else if constexpr (std::is_same_v<E, PotChanged>) {
                pot = e.pot;
                currentBet = e.currentBet;
                seats[e.seat].balance = e.balance;
                seats[e.seat].committed = e.committed;
            } else if constexpr (std::is_same_v<E, CardsShown>) {
                auto& cards = seats[e.seat].cards;
                // Relies on the face-down card being the first one dealt; front() on an empty
                // vector would be undefined.
                if (!cards.empty()) cards.front().faceUp = true;
            } else if constexpr (std::is_same_v<E, GameSettled>) {
                playing = false;
                turn.reset();
                // Added to what the last PotChanged left: a balance of 900 with 250 in chips
                // becomes 1150. Cards and committed stay until GameStarted clears them.
                for (int s = 0; s < MAX_SEATS; ++s)
                    if (e.results[s]) seats[s].balance += e.results[s]->chips;
                pot = 0;
            }
        },
        event);
}

}  // namespace services::tables
