#pragma once
// A hand packed into one word so that comparing hands of equal size is comparing words. From the
// top: the number of cards (3 bits), 9 minus the type (4), the ranks along the card groups less
// eight (3 each, five slots), the suits along the groups (2 each, five slots). Slots past the last
// card are zero, at the same places in hands of the same size. The word is the whole hand: the
// cards are in it, and where the groups end follows from the type and the number of cards.
#include <array>
#include <cstdint>

#include "cards/card.h"
#include "cards/card_groups.h"
#include "cards/hand_type.h"

namespace ZidoDizi::Model::OrderKey {

inline constexpr int SUIT_BITS = 2 * CardGroups::MAX_CARDS;
inline constexpr int RANK_BITS = 3 * CardGroups::MAX_CARDS;
inline constexpr int TYPE_SHIFT = SUIT_BITS + RANK_BITS;
inline constexpr int SIZE_SHIFT = TYPE_SHIFT + 4;

// `ranks` and `suits` hold the cards in group order, first card in the highest slot.
constexpr std::uint32_t Make(int cardCount, HandType type, std::uint32_t ranks,
                             std::uint32_t suits) {
    const auto typeOrder =
        static_cast<std::uint32_t>(static_cast<int>(HandType::HighCard) - static_cast<int>(type));
    return static_cast<std::uint32_t>(cardCount) << SIZE_SHIFT | typeOrder << TYPE_SHIFT |
           ranks << SUIT_BITS | suits;
}

constexpr int CardCount(std::uint32_t key) {
    return static_cast<int>(key >> SIZE_SHIFT);
}

constexpr HandType Type(std::uint32_t key) {
    return static_cast<HandType>(static_cast<int>(HandType::HighCard) -
                                 static_cast<int>((key >> TYPE_SHIFT) & 0xFu));
}

// Card index (rank * 4 + suit, see Card::Index) in group position `at`.
constexpr int CardIndex(std::uint32_t key, int at) {
    const int slot = CardGroups::MAX_CARDS - 1 - at;
    const auto rank = (key >> (SUIT_BITS + 3 * slot)) & 7u;
    const auto suit = (key >> (2 * slot)) & 3u;
    return static_cast<int>(rank << 2 | suit);
}

constexpr Card CardAt(std::uint32_t key, int at) {
    return Card::FromIndex(CardIndex(key, at));
}

// The card groups of a hand: the type's group (four, three, the higher pair, one high card; all
// the cards for the flushes and straights), the lower pair for TwoPairs, then the rest, which may
// be empty.
inline CardGroups Groups(std::uint32_t key) {
    // The first group's size by type; zero for all of the cards.
    constexpr std::array<int, 10> FIRST_GROUP_SIZE = {0, 0, 4, 3, 0, 0, 3, 2, 2, 1};
    const int count = CardCount(key);
    const HandType type = Type(key);
    const int first = FIRST_GROUP_SIZE[static_cast<std::size_t>(type)];
    const int firstEnd = first ? first : count;
    const int restFrom = type == HandType::TwoPairs ? 4 : firstEnd;

    CardGroups groups;
    const auto addGroup = [&](int from, int to) {
        groups.StartGroup();
        for (int at = from; at < to; ++at) groups.Add(CardAt(key, at));
    };
    addGroup(0, firstEnd);
    if (restFrom != firstEnd) addGroup(firstEnd, restFrom);
    addGroup(restFrom, count);
    return groups;
}

// The part that CompareTo looks at: type and ranks, not the suits.
constexpr std::uint32_t WithoutSuits(std::uint32_t key) {
    return key >> SUIT_BITS;
}

}  // namespace ZidoDizi::Model::OrderKey
