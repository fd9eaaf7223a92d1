#pragma once
// How the table puts chips and pots into words for the players.
#include <span>
#include <string>

#include "table/rules/events.h"

namespace ZidoDizi {

// "4,400".
std::string ChipsInWords(int chips);
// What a settlement with side pots tells the table: who took each side pot and how much ("Side
// pot of 600 to Ann", "Side pots: 600 to Ann; 300 to Bob and Cy"); empty with one pot only. The
// main pot's winners are named by the settlement's own result line. `names` holds each seat's
// name, by seat number.
std::string SidePotsText(const Rules::GameSettled& settled, std::span<const std::string> names);

}  // namespace ZidoDizi
