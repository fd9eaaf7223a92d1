#include "cards/hand_bits.h"

#include <array>
#include <bit>

#include "cards/order_key.h"

namespace ZidoDizi::Model {
namespace {

// One bit per card at its index (rank * 4 + suit): nibble r holds the suits of rank r.
constexpr std::uint32_t NIBBLE_LOW_BITS = 0x1111111u;  // bit 0 of each of the seven rank nibbles

// Per-nibble counts: nibble r of the result is how many cards of rank r the hand holds (0..4).
constexpr std::uint32_t CountPerRank(std::uint32_t cards) {
    const std::uint32_t pairs = cards - ((cards >> 1) & 0x5555555u);
    return (pairs & 0x3333333u) + ((pairs >> 2) & 0x3333333u);
}

// Bit 0 of nibble r set where rank r is held exactly `times` times.
constexpr std::uint32_t RanksHeld(std::uint32_t perRank, std::uint32_t times) {
    const std::uint32_t differs = perRank ^ (times * NIBBLE_LOW_BITS);
    return ~(differs | (differs >> 1) | (differs >> 2) | (differs >> 3)) & NIBBLE_LOW_BITS;
}

// How many nibbles are flagged: the multiplication adds all seven flags into the top nibble.
constexpr int CountFlags(std::uint32_t flags) {
    return static_cast<int>(((flags * NIBBLE_LOW_BITS) >> 24) & 0xFu);
}

// The type for each shape of a hand of distinct cards: bit 0 all one suit, bit 1 a straight,
// bit 2 four of a rank, bit 3 three of a rank, bits 4-5 the number of pairs. A lookup instead of a
// chain of tests, because the types of random hands defeat branch prediction.
constexpr auto TYPE_BY_SHAPE = [] {
    std::array<HandType, 64> types{};
    for (int shape = 0; shape < 64; ++shape) {
        const bool oneSuit = shape & 1, straight = shape & 2, four = shape & 4, three = shape & 8;
        const int pairs = shape >> 4;
        types[shape] = oneSuit && straight   ? HandType::StraightFlush
                       : four                ? HandType::FourOfAKind
                       : three && pairs == 1 ? HandType::FullHouse
                       : oneSuit             ? HandType::Flush
                       : straight            ? HandType::Straight
                       : three               ? HandType::ThreeOfAKind
                       : pairs == 2          ? HandType::TwoPairs
                       : pairs == 1          ? HandType::OnePair
                                             : HandType::HighCard;
    }
    return types;
}();

// Branch-free compare-exchange, larger first.
inline void Order(std::uint32_t& a, std::uint32_t& b) {
    const std::uint32_t high = a > b ? a : b, low = a > b ? b : a;
    a = high;
    b = low;
}

}  // namespace

bool HandBits::OrderKeyOf(std::span<const Card> cards, std::uint32_t& orderKey) {
    const int n = static_cast<int>(cards.size());
    std::array<std::uint32_t, CardGroups::MAX_CARDS> index{};
    std::uint32_t held = 0, suits = 0;
    for (int i = 0; i < n; ++i) {
        index[i] = static_cast<std::uint32_t>(cards[i].Index());
        const std::uint32_t bit = 1u << index[i];
        if (held & bit) return false;
        held |= bit;
        suits |= 1u << (index[i] & 3);
    }

    const std::uint32_t perRank = CountPerRank(held);
    const std::uint32_t singles = RanksHeld(perRank, 1), pairs = RanksHeld(perRank, 2);
    const std::uint32_t threes = RanksHeld(perRank, 3), fours = RanksHeld(perRank, 4);

    const bool oneSuit = (n >= 2) & ((suits & (suits - 1)) == 0);
    // Exactly three or five ranks in a row, all different; no wrap past the ace. The bit above
    // the ranks keeps the shift defined when there are no singles.
    const int lowest = std::countr_zero(singles | (1u << 28));
    const std::uint32_t run = n == 3 ? 0x111u : 0x11111u;
    const bool straight =
        ((n == 3) | (n == 5)) & (CountFlags(singles) == n) & ((singles >> lowest) == run);
    const int shape = static_cast<int>(oneSuit) | static_cast<int>(straight) << 1 |
                      static_cast<int>(fours != 0) << 2 | static_cast<int>(threes != 0) << 3 |
                      CountFlags(pairs) << 4;
    HandType type = TYPE_BY_SHAPE[static_cast<std::size_t>(shape)];
    // A straight flush of five up to the ace is the royal one.
    const bool royal = (type == HandType::StraightFlush) & (n == 5) & ((singles >> 24) != 0);
    type = static_cast<HandType>(static_cast<int>(type) - static_cast<int>(royal));

    // Cards in group order: straights from the lowest card up; everything else the cards of the
    // largest rank counts first, each count from the highest card (rank, then suit) down: the
    // four, the three, the higher then the lower pair, then the rest. A flush or a high card is
    // all singles from the top. One sort key per card does both, sorted by a fixed network.
    const bool ascending = type == HandType::Straight || type == HandType::StraightFlush ||
                           type == HandType::RoyalFlush;
    std::array<std::uint32_t, CardGroups::MAX_CARDS> key{};  // unused slots stay 0: last
    for (int i = 0; i < n; ++i) {
        const std::uint32_t sameRank = (perRank >> (index[i] & ~3u)) & 0xFu;
        key[i] = ascending ? 31u - index[i] : (sameRank << 5) | index[i];
    }
    Order(key[0], key[1]);
    Order(key[3], key[4]);
    Order(key[2], key[4]);
    Order(key[2], key[3]);
    Order(key[1], key[4]);
    Order(key[0], key[3]);
    Order(key[0], key[2]);
    Order(key[1], key[3]);
    Order(key[1], key[2]);

    std::uint32_t ranks = 0, suitsAlong = 0;
    for (int i = 0; i < CardGroups::MAX_CARDS; ++i) {
        const std::uint32_t card = i < n ? (key[i] & 31u) ^ (ascending ? 31u : 0u) : 0u;
        ranks = (ranks << 3) | (card >> 2);
        suitsAlong = (suitsAlong << 2) | (card & 3u);
    }
    orderKey = OrderKey::Make(n, type, ranks, suitsAlong);
    return true;
}

}  // namespace ZidoDizi::Model
