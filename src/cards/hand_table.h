#pragma once
// Every hand of one to five distinct cards of the 28-card deck, classified once by the rules and
// kept: 122,437 hands, eight bytes each. A PokerHand looks its answer up here instead of running
// the rules again, which is what makes a showdown or an opponent's weighing cheap.
#include <span>

#include "cards/card.h"
#include "cards/card_groups.h"
#include "cards/hand_type.h"

namespace ZidoDizi::Model {

class HandTable {
  public:
    // Number of hands of one to five distinct cards: C(28,1) + ... + C(28,5).
    static constexpr int HAND_COUNT = 122437;

    // Fills the type and groups of one to five distinct cards. Returns false, touching nothing,
    // when a card repeats; such hands are left to the rules.
    static bool Classify(std::span<const Card> cards, CardGroups& groups, HandType& type);

    // Builds the table now rather than at the first hand (first use builds it otherwise).
    static void Prepare();
};

}  // namespace ZidoDizi::Model
