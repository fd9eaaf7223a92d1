#pragma once
#include <cstdint>
#include <string_view>

namespace ZidoDizi::Model {

// A lower value is a better hand. None is never the type of a hand: it marks a game that ended
// without any hands being compared.
enum class HandType : std::int32_t {
    RoyalFlush = 0,
    StraightFlush = 1,
    FourOfAKind = 2,
    FullHouse = 3,
    Flush = 4,
    Straight = 5,
    ThreeOfAKind = 6,
    TwoPairs = 7,
    OnePair = 8,
    HighCard = 9,
    None = 10,
};

// The enumerator's name ("TwoPairs"); an empty view for a value outside the enumeration.
std::string_view HandTypeName(HandType type);

}  // namespace ZidoDizi::Model
