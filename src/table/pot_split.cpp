#include "table/pot_split.h"

#include <array>

#include "table/rules/settlement.h"

namespace ZidoDizi {

// The table's rules share a pot; this is their sharing for the course of a game that does not
// run through them (the online table's master).
std::vector<int> SplitPot(int pot, const std::vector<int>& winnerSeats, int openerSeat) {
    if (winnerSeats.empty()) return {};
    Rules::PotShare share;
    share.amount = pot;
    for (int seat : winnerSeats) share.winners.Add(seat);
    std::array<Rules::Chips, Rules::MAX_SEATS> won{};
    Rules::detail::Share(share, openerSeat < 0 ? 0 : openerSeat, won);
    std::vector<int> shares;
    for (int seat : winnerSeats)
        shares.push_back(static_cast<int>(won[static_cast<std::size_t>(seat)]));
    return shares;
}

}  // namespace ZidoDizi
