#include "table/pot_split.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ZidoDizi {

std::vector<int> SplitPot(int pot, const std::vector<int>& winnerSeats, int openerSeat) {
    if (winnerSeats.empty()) return {};
    const int count = static_cast<int>(winnerSeats.size());
    std::vector<int> shares(winnerSeats.size(), pot / count);
    // Seats at or after the opener come first, then those before it: round the table from it.
    auto fromOpener = [&](std::size_t i) {
        return std::pair(winnerSeats[i] < openerSeat, winnerSeats[i]);
    };
    std::vector<std::size_t> order(winnerSeats.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return fromOpener(a) < fromOpener(b); });
    for (int odd = 0; odd < pot % count; ++odd) ++shares[order[odd]];
    return shares;
}

}  // namespace ZidoDizi
