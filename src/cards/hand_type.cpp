/*
 * Turns a hand type into its enumerator's spelling through a switch with a case for each
 * enumerator, None included. The views point at string literals, so they stay valid for the whole
 * run.
 */
#include "cards/hand_type.h"

namespace ZidoDizi::Model {

std::string_view HandTypeName(HandType type) {
    switch (type) {
        case HandType::RoyalFlush:
            return "RoyalFlush";
        case HandType::StraightFlush:
            return "StraightFlush";
        case HandType::FourOfAKind:
            return "FourOfAKind";
        case HandType::FullHouse:
            return "FullHouse";
        case HandType::Flush:
            return "Flush";
        case HandType::Straight:
            return "Straight";
        case HandType::ThreeOfAKind:
            return "ThreeOfAKind";
        case HandType::TwoPairs:
            return "TwoPairs";
        case HandType::OnePair:
            return "OnePair";
        case HandType::HighCard:
            return "HighCard";
        case HandType::None:
            return "None";
    }
    // Reached only by a number outside 0 to 10 cast to HandType.
    return {};
}

}  // namespace ZidoDizi::Model
