/*
 * Builds the text for a settlement's side pots: each amount gets thousands commas and its winners
 * are joined into a phrase, with a seat number standing in where no name is known.
 */
#include "table/pot_words.h"

#include <algorithm>

namespace ZidoDizi {

std::string ChipsInWords(int chips) {
    // Nobody wins less than nothing.
    const std::string digits = std::to_string(std::max(chips, 0));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 4400 that is i = 1.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string Names(const Rules::SeatList& seats, std::span<const std::string> names) {
    std::string out;
    for (int i = 0; i < seats.size(); ++i) {
        if (i > 0) out += i + 1 == seats.size() ? " and " : ", ";
        const int seat = seats[i];
        const bool known = seat >= 0 && static_cast<std::size_t>(seat) < names.size() &&
                           !names[static_cast<std::size_t>(seat)].empty();
        // Seats count from 0 but are shown from 1: seat 2 without a name reads "seat 3".
        out += known ? names[static_cast<std::size_t>(seat)] : "seat " + std::to_string(seat + 1);
    }
    return out;
}

}  // namespace

std::string SidePotsText(const Rules::GameSettled& settled, std::span<const std::string> names) {
    if (settled.potCount < 2) return "";
    std::string out = settled.potCount == 2 ? "Side pot of " : "Side pots: ";
    // Pot 0 is the main pot, so side pots start at 1.
    for (int p = 1; p < settled.potCount; ++p) {
        const Rules::PotShare& pot = settled.pots[static_cast<std::size_t>(p)];
        if (p > 1) out += "; ";
        out += ChipsInWords(static_cast<int>(pot.amount)) + " to " + Names(pot.winners, names);
    }
    return out;
}

}  // namespace ZidoDizi
