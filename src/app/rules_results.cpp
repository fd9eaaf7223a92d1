/*
 * Flattens a settled game and the final table into one record, turning winners' seat indices into
 * names and hiding what was never shown.
 */
#include "app/rules_results.h"

#include <string>
#include <vector>

#include "cards/card_notation.h"

namespace app {

GameRecord SimulatedResult(int gameNumber, const ZidoDizi::Rules::GameSettled& settled,
                           const ZidoDizi::Rules::TableState& table) {
    GameRecord r;
    r.number = gameNumber;
    for (int w : settled.winners) r.winners.push_back(table.seats[w].name);
    r.winType = settled.winType;
    r.pot = static_cast<int>(settled.pot);
    // The remainder of an uneven split is dropped: a pot of 100 with three winners gives 33. No
    // winners gives 0 and avoids dividing by zero.
    r.share = settled.winners.empty() ? 0 : static_cast<int>(settled.pot / settled.winners.size());
    r.showdown = settled.showdown;
    for (const auto& seat : table.seats) {
        if (!seat.occupied) continue;
        r.balances.emplace_back(seat.name, static_cast<int>(seat.balance));
        std::vector<std::string> cards;
        // A seat out of the hand still gets an entry, with no cards.
        if (seat.InHand())
            for (int i = 0; i < seat.cardCount; ++i)
                cards.push_back(
                    i == 0 && !settled.showdown
                        ? GameRecord::FACE_DOWN
                        : ZidoDizi::Model::CardNotation(seat.cards[static_cast<std::size_t>(i)]));
        r.shown.emplace_back(seat.name, std::move(cards));
    }
    return r;
}

}  // namespace app
