#pragma once
// Every hand of one to five distinct cards of the 28-card deck, classified while the game is
// built (generator/hand_table_generator.cpp writes the keys out as source) and kept as its order
// key (order_key.h): 122,437 hands, four bytes each, in read-only data. A PokerHand of distinct
// cards looks its key up here; the lookup is a few dozen instructions where classifying takes
// hundreds, and it sits in the header so that the compiler can fold it into the PokerHand
// constructor. Being constant, the tables need no filling, no check that they are filled and
// nothing to guard against another thread.
//
// Five cards, the hands every showdown ranks, have a table of their own and a shorter way in: one
// table read per card summed into the held cards, three small reads that turn those into a dense
// place, then the key. The small reads stay in the first-level cache, so the key is the only read
// that can miss. All five tables of that way lie in one block, so that one register reaches them
// all.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <utility>

#include "cards/card.h"
#include "cards/card_groups.h"

namespace ZidoDizi::Model {

namespace HandTableDetail {

// C(n, k) for the small numbers the tables need; zero outside 0 <= k <= n.
constexpr std::uint32_t Choose(int n, int k) {
    if (k < 0 || k > n) return 0;
    std::uint64_t result = 1;
    for (int i = 1; i <= k; ++i) result = result * static_cast<std::uint64_t>(n - k + i) / i;
    return static_cast<std::uint32_t>(result);
}

// How many sets of as many bits come before `bits` in colexicographic order.
constexpr std::uint32_t ColexRank(std::uint32_t bits) {
    std::uint32_t rank = 0;
    int k = 0;
    for (int bit = 0; bits >> bit; ++bit)
        if ((bits >> bit) & 1u) rank += Choose(bit, ++k);
    return rank;
}

// A card's two bytes read as one number, only ever used as a table index: the tables are built
// from the same reads, so the machine's byte order does not matter.
static_assert(sizeof(Card) == sizeof(std::uint16_t));
constexpr std::uint16_t RawCard(const Card& card) {
    return std::bit_cast<std::uint16_t>(card);
}

}  // namespace HandTableDetail

class HandTable {
  public:
    static constexpr int MAX_CARDS = CardGroups::MAX_CARDS;
    // C(28,1) + ... + C(28,4).
    static constexpr int SMALL_HAND_COUNT = 24157;
    // C(28,5).
    static constexpr int FIVE_CARD_HAND_COUNT = 98280;
    static constexpr int HAND_COUNT = SMALL_HAND_COUNT + FIVE_CARD_HAND_COUNT;

    // One to five cards: gives the hand's order key. False, touching nothing, when a card
    // repeats; such hands are left to the rules.
    static bool Classify(std::span<const Card> cards, std::uint32_t& orderKey) {
        if (cards.size() == MAX_CARDS) return ClassifyFive(cards.data(), orderKey);
        // Distinct bits add up to their union; a repeated card does not.
        std::uint32_t held = 0, sum = 0;
        for (const Card& card : cards) {
            const std::uint32_t bit = 1u << card.Index();
            held |= bit;
            sum += bit;
        }
        if (held != sum) return false;
        orderKey = SMALL_KEYS[Position(held, static_cast<int>(cards.size()))];
        return true;
    }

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

    // ---- One to four cards ----

    // Where the hands of each size start: OFFSET[k] = C(28,1) + ... + C(28,k-1).
    static constexpr auto OFFSET = [] {
        std::array<std::uint32_t, MAX_CARDS + 1> offset{};
        for (int k = 1; k < MAX_CARDS; ++k)
            offset[k + 1] = offset[k] + BINOMIAL[CARD_INDEX_COUNT - 1][k] +
                            BINOMIAL[CARD_INDEX_COUNT - 1][k - 1];
        return offset;
    }();
    static_assert(OFFSET[MAX_CARDS] == SMALL_HAND_COUNT);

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

    // One to four cards.
    static std::uint32_t Position(std::uint32_t held, int count) {
        constexpr std::uint32_t MASK = (1u << CHUNK_BITS) - 1;
        const std::uint32_t c0 = held & MASK, c1 = (held >> CHUNK_BITS) & MASK;
        const std::uint32_t c2 = (held >> 2 * CHUNK_BITS) & MASK, c3 = held >> 3 * CHUNK_BITS;
        // At most four cards in all, so no count of cards below passes four.
        const int below1 = POPULATION[c0];
        const int below2 = below1 + POPULATION[c1];
        const int below3 = below2 + POPULATION[c2];
        return OFFSET[count] + CHUNK[0][0][c0] + CHUNK[1][below1][c1] + CHUNK[2][below2][c2] +
               CHUNK[3][below3][c3];
    }

    // ---- Five cards ----
    //
    // The card bits split into a low part (cards 0-7), a middle part (8-16) and a high part
    // (17-27). With a, b and c cards in them (a + b + c = 5), the place is
    //   [start of the hands with a low cards] + [rank of the low part] * C(20, 5 - a)
    //   + [start of b middle cards among 5 - a] + [rank of the middle part] * C(11, c)
    //   + [rank of the high part]
    // where a rank counts the sets of the same size that come before (colexicographic order).
    // The first line depends on the low part alone, the second on the middle part and a, the
    // third on the high part: three tables, summed. Each entry also carries its part's card
    // count from bit 28 up, so that the sum carries the number of distinct cards, which is five
    // exactly when no card repeats.
    static constexpr int LOW_BITS = 8, MIDDLE_BITS = 9, HIGH_BITS = 11;
    static_assert(LOW_BITS + MIDDLE_BITS + HIGH_BITS == CARD_INDEX_COUNT);
    static constexpr int COUNT_SHIFT = 28;
    static_assert(FIVE_CARD_HAND_COUNT < (1 << COUNT_SHIFT));
    // An entry no hand of five cards can reach; its count keeps the sum from reading five.
    static constexpr std::uint32_t UNREACHABLE = 6u << COUNT_SHIFT;

    static constexpr auto LOW = [] {
        std::array<std::uint32_t, 1 << LOW_BITS> table{};
        std::array<std::uint32_t, MAX_CARDS + 1> start{};
        for (int a = 1; a <= MAX_CARDS; ++a)
            start[a] = start[a - 1] +
                       HandTableDetail::Choose(LOW_BITS, a - 1) *
                           HandTableDetail::Choose(MIDDLE_BITS + HIGH_BITS, MAX_CARDS - a + 1);
        for (std::uint32_t bits = 0; bits < table.size(); ++bits) {
            const int a = std::popcount(bits);
            table[bits] = a > MAX_CARDS
                              ? UNREACHABLE
                              : static_cast<std::uint32_t>(a) << COUNT_SHIFT |
                                    (start[a] + HandTableDetail::ColexRank(bits) *
                                                    HandTableDetail::Choose(MIDDLE_BITS + HIGH_BITS,
                                                                            MAX_CARDS - a));
        }
        return table;
    }();
    // Rows by the number of low cards, a, each 1 << MIDDLE_BITS entries long. Rows past five are
    // only reached when a repeated card carries into the row number.
    static constexpr int MIDDLE_ROWS = 8;
    static constexpr auto MIDDLE = [] {
        std::array<std::uint32_t, MIDDLE_ROWS << MIDDLE_BITS> table{};
        for (int a = 0; a < MIDDLE_ROWS; ++a)
            for (std::uint32_t bits = 0; bits < (1u << MIDDLE_BITS); ++bits) {
                const int b = std::popcount(bits), rest = MAX_CARDS - a;
                std::uint32_t start = 0;
                for (int fewer = 0; fewer < b; ++fewer)
                    start += HandTableDetail::Choose(MIDDLE_BITS, fewer) *
                             HandTableDetail::Choose(HIGH_BITS, rest - fewer);
                table[(a << MIDDLE_BITS) + bits] =
                    a > MAX_CARDS || b > rest
                        ? UNREACHABLE
                        : static_cast<std::uint32_t>(b) << COUNT_SHIFT |
                              (start + HandTableDetail::ColexRank(bits) *
                                           HandTableDetail::Choose(HIGH_BITS, rest - b));
            }
        return table;
    }();
    static constexpr auto HIGH = [] {
        std::array<std::uint32_t, 1 << HIGH_BITS> table{};
        for (std::uint32_t bits = 0; bits < table.size(); ++bits) {
            const int c = std::popcount(bits);
            table[bits] = c > MAX_CARDS ? UNREACHABLE
                                        : static_cast<std::uint32_t>(c) << COUNT_SHIFT |
                                              HandTableDetail::ColexRank(bits);
        }
        return table;
    }();

    // What a card adds to the five-card sum, indexed by the card's two bytes read as one number,
    // which saves working out the card's index. The low part is the sum's low byte and the high
    // part its top bits, so that each is read with one instruction; the middle part sits at bit
    // 16. Each has room above it for the carries a repeated card makes (the high part's fall off
    // the top), and a low card also adds one to the count of low cards just above the middle
    // part: the middle part and that count read together are the place in MIDDLE.
    static constexpr int MIDDLE_SHIFT = 16, HIGH_SHIFT = 64 - HIGH_BITS;
    static_assert(LOW_BITS == 8 && MIDDLE_SHIFT + MIDDLE_BITS + 3 <= HIGH_SHIFT);
    static constexpr std::size_t RAW_CARD_COUNT = [] {
        std::size_t count = 0;
        for (int index = 0; index < CARD_INDEX_COUNT; ++index)
            count =
                std::max<std::size_t>(count, HandTableDetail::RawCard(Card::FromIndex(index)) + 1u);
        return count;
    }();
    static constexpr auto FIVE_CARD_TERM = [] {
        std::array<std::uint64_t, RAW_CARD_COUNT> table{};
        for (int index = 0; index < CARD_INDEX_COUNT; ++index) {
            const int middle = index - LOW_BITS, high = middle - MIDDLE_BITS;
            table[HandTableDetail::RawCard(Card::FromIndex(index))] =
                index < LOW_BITS
                    ? std::uint64_t{1} << index | std::uint64_t{1} << (MIDDLE_SHIFT + MIDDLE_BITS)
                : high < 0 ? std::uint64_t{1} << (MIDDLE_SHIFT + middle)
                           : std::uint64_t{1} << (HIGH_SHIFT + high);
        }
        return table;
    }();

    struct FiveCardTables {
        std::array<std::uint64_t, RAW_CARD_COUNT> term;
        std::array<std::uint32_t, 1 << LOW_BITS> low;
        std::array<std::uint32_t, MIDDLE_ROWS << MIDDLE_BITS> middle;
        std::array<std::uint32_t, 1 << HIGH_BITS> high;
        // By place.
        std::array<std::uint32_t, FIVE_CARD_HAND_COUNT> keys;
    };

    // The place of five cards plus five << COUNT_SHIFT; anything else when a card repeats.
    static std::uint32_t FivePlace(const FiveCardTables& tables, const Card* cards) {
        const std::uint64_t sum = tables.term[HandTableDetail::RawCard(cards[0])] +
                                  tables.term[HandTableDetail::RawCard(cards[1])] +
                                  tables.term[HandTableDetail::RawCard(cards[2])] +
                                  tables.term[HandTableDetail::RawCard(cards[3])] +
                                  tables.term[HandTableDetail::RawCard(cards[4])];
        // The masks drop the carries, so every read stays in its table.
        return tables.low[sum & ((1u << LOW_BITS) - 1)] +
               tables.middle[(sum >> MIDDLE_SHIFT) & ((MIDDLE_ROWS << MIDDLE_BITS) - 1)] +
               tables.high[sum >> HIGH_SHIFT];
    }

    static bool ClassifyFive(const Card* cards, std::uint32_t& orderKey) {
        // Fewer than five distinct cards wrap below zero, far past the table.
        const std::uint32_t place = FivePlace(FIVE, cards) - (MAX_CARDS << COUNT_SHIFT);
        if (place >= FIVE_CARD_HAND_COUNT) return false;
        orderKey = FIVE.keys[place];
        return true;
    }

    // Written out by the generator, which builds them from these same places.
    friend class HandTableBuilder;
    static const std::array<std::uint32_t, SMALL_HAND_COUNT> SMALL_KEYS;
    static const FiveCardTables FIVE;
};

}  // namespace ZidoDizi::Model
