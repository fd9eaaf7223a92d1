#pragma once
// Every hand of one to five distinct cards of the 28-card deck, classified once and kept as its
// order key (order_key.h): 122,437 hands, four bytes each, filled in a few milliseconds at the
// first hand. A PokerHand of distinct cards looks its key up here; the lookup is a few dozen
// instructions where classifying takes hundreds, and it sits in the header so that the compiler
// can fold it into the PokerHand constructor.
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "cards/card.h"
#include "cards/card_groups.h"

namespace ZidoDizi::Model {

class HandTable {
  public:
    static constexpr int MAX_CARDS = CardGroups::MAX_CARDS;
    // C(28,1) + ... + C(28,5).
    static constexpr int HAND_COUNT = 122437;

    // One to five cards: gives the hand's order key. False, touching nothing, when a card
    // repeats; such hands are left to the rules.
    static bool Classify(std::span<const Card> cards, std::uint32_t& orderKey) {
        // Distinct bits add up to their union; a repeated card does not.
        std::uint32_t held = 0, sum = 0;
        for (const Card& card : cards) {
            const std::uint32_t bit = 1u << card.Index();
            held |= bit;
            sum += bit;
        }
        if (held != sum) return false;
        orderKey = Keys()[Position(held, static_cast<int>(cards.size()))];
        return true;
    }

    // Fills the table now rather than at the first hand.
    static void Prepare() { (void)Keys(); }

  private:
    // BINOMIAL[c][k] = C(c, k). The combinatorial number system turns a set of k card indices
    // into a dense position: the sum of C(index_i, i + 1) over the indices in ascending order.
    static constexpr auto BINOMIAL = [] {
        std::array<std::array<std::uint32_t, MAX_CARDS + 1>, CARD_INDEX_COUNT> table{};
        for (int c = 0; c < CARD_INDEX_COUNT; ++c) {
            table[c][0] = 1;
            for (int k = 1; k <= MAX_CARDS; ++k)
                table[c][k] = c == 0 ? 0 : table[c - 1][k - 1] + table[c - 1][k];
        }
        return table;
    }();

    // Where the hands of each size start: OFFSET[k] = C(28,1) + ... + C(28,k-1).
    static constexpr auto OFFSET = [] {
        std::array<std::uint32_t, MAX_CARDS + 2> offset{};
        for (int k = 1; k <= MAX_CARDS; ++k)
            offset[k + 1] = offset[k] + BINOMIAL[CARD_INDEX_COUNT - 1][k] +
                            BINOMIAL[CARD_INDEX_COUNT - 1][k - 1];
        return offset;
    }();
    static_assert(OFFSET[MAX_CARDS + 1] == HAND_COUNT);

    // The position adds one term per card, and a card's term depends on how many cards lie
    // below it. Taking the 28 card bits seven at a time, CHUNK[j][below][bits] is the sum of the
    // terms of chunk j's cards when `below` cards lie in the chunks under it: four lookups that do
    // not wait on each other, in place of a walk from card to card.
    static constexpr int CHUNK_BITS = 7;
    static constexpr int CHUNKS = CARD_INDEX_COUNT / CHUNK_BITS;
    static constexpr auto CHUNK = [] {
        std::array<std::array<std::array<std::uint32_t, 1 << CHUNK_BITS>, MAX_CARDS + 1>, CHUNKS>
            table{};
        for (int chunk = 0; chunk < CHUNKS; ++chunk)
            for (int below = 0; below <= MAX_CARDS; ++below)
                for (int bits = 0; bits < (1 << CHUNK_BITS); ++bits) {
                    std::uint32_t sum = 0;
                    int k = below;
                    for (int bit = 0; bit < CHUNK_BITS; ++bit)
                        if (bits & (1 << bit)) {
                            ++k;
                            if (k <= MAX_CARDS) sum += BINOMIAL[chunk * CHUNK_BITS + bit][k];
                        }
                    table[chunk][below][bits] = sum;
                }
        return table;
    }();
    static constexpr auto POPULATION = [] {
        std::array<std::uint8_t, 1 << CHUNK_BITS> count{};
        for (int bits = 0; bits < (1 << CHUNK_BITS); ++bits)
            count[bits] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(bits)));
        return count;
    }();

    static std::uint32_t Position(std::uint32_t held, int count) {
        constexpr std::uint32_t MASK = (1u << CHUNK_BITS) - 1;
        const std::uint32_t c0 = held & MASK, c1 = (held >> CHUNK_BITS) & MASK;
        const std::uint32_t c2 = (held >> 2 * CHUNK_BITS) & MASK, c3 = held >> 3 * CHUNK_BITS;
        // At most five cards in all, so no count of cards below passes five.
        const int below1 = POPULATION[c0];
        const int below2 = below1 + POPULATION[c1];
        const int below3 = below2 + POPULATION[c2];
        return OFFSET[count] + CHUNK[0][0][c0] + CHUNK[1][below1][c1] + CHUNK[2][below2][c2] +
               CHUNK[3][below3][c3];
    }

    static std::vector<std::uint32_t> Build();
    static const std::vector<std::uint32_t>& Keys() {
        static const std::vector<std::uint32_t> keys = Build();
        return keys;
    }
};

}  // namespace ZidoDizi::Model
