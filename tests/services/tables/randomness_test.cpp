/*
 * Draws from the two real random sources and checks each result against a rule, since neither is
 * given a seed and no exact order or number can be expected.
 */
#include "services/tables/randomness.h"

#include <gtest/gtest.h>

namespace services::tables {
namespace {

TEST(SodiumDeck, DealsWholeShortDecksInFreshOrders) {
    SodiumDeck decks;
    for (bool eights : {true, false}) {
        const auto first = decks.Next(eights);
        const auto second = decks.Next(eights);
        EXPECT_EQ(first.Check(eights), std::nullopt);
        EXPECT_EQ(second.Check(eights), std::nullopt);
        // Without eights the deck is three cards smaller, 25 against 28.
        EXPECT_EQ(first.size(), eights ? 28u : 25u);
        // Two orders alike by chance: one in 24! at worst.
        EXPECT_FALSE(first == second);
    }
}

TEST(SodiumChance, StaysInItsRanges) {
    SodiumChance chance;
    for (int i = 0; i < 200; ++i) {
        const int below = chance.Below(3);
        EXPECT_TRUE(below >= 0 && below < 3);
        const float between = chance.Between(2.0f, 4.0f);
        EXPECT_TRUE(between >= 2.0f && between <= 4.0f);
    }
    // With a count of 1 the only number in range is 0.
    EXPECT_EQ(chance.Below(1), 0);
}

}  // namespace
}  // namespace services::tables
