#pragma once
// How a settled pot is shared between its winners.
#include <vector>

namespace ZidoDizi {

// Each winner's chips, in the order `winnerSeats` (their real seat indices) are given. Every
// winner gets the pot divided by their number; the chips left over go one each to the winners in
// seat order starting at `openerSeat` (the opener of the last betting round) and going round the
// table, so the shares always add up to the pot.
std::vector<int> SplitPot(int pot, const std::vector<int>& winnerSeats, int openerSeat);

}  // namespace ZidoDizi
