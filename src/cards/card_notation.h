#pragma once
// Cards as people write them: a rank 8 9 T J Q K A (or 10) and a suit c h d s, such as "As" or
// "10h". Letters may be of either case. Used by the command line and by tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card.h"
#include "cards/card_groups.h"
#include "cards/poker_hand.h"

namespace ZidoDizi::Model {

// "As", "Th", "8c".
std::string CardNotation(const Card& card);

// One card; nothing (and why, in `error`) for anything else.
std::optional<Card> ParseCardNotation(std::string_view text, std::string* error = nullptr);

// Cards separated by blanks (spaces, tabs, carriage returns); any number of them, none included.
std::optional<std::vector<Card>> ParseCardsNotation(std::string_view text,
                                                    std::string* error = nullptr);

// The cards group by group, groups separated by " | ": "Ks Kh | 9d 9c | As". An empty group
// shows as nothing between its bars.
std::string GroupsNotation(const CardGroups& groups);

// Type name, hand value, then the groups: "TwoPairs 358 Ks Kh | 9d 9c | As".
std::string HandLine(const PokerHand& hand);
// The same, appended to `out` (no allocation once `out` has grown).
void AppendHandLine(const PokerHand& hand, std::string& out);

}  // namespace ZidoDizi::Model
