#pragma once
// Classifies a hand of distinct cards with word operations: the cards as bits of one word (a
// nibble per rank, a bit per suit), counted and ordered without a branch that depends on the
// cards. Some twenty times quicker than the card-by-card rules in PokerHand, which is what lets
// the build fill HandTable in a few milliseconds. It gives exactly what the rules give; the
// exhaustive test of every hand of the 28-card deck holds the two together.
#include <cstdint>
#include <span>

#include "cards/card.h"

namespace ZidoDizi::Model {

class HandBits {
  public:
    // One to five cards. Gives the hand's order key (see order_key.h), which holds the type and
    // the cards in group order; false, with nothing given, when a card repeats.
    static bool OrderKeyOf(std::span<const Card> cards, std::uint32_t& orderKey);
};

}  // namespace ZidoDizi::Model
