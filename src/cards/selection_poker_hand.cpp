/*
 * Ranks a seat by how many of its cards share the rank of one chosen card, then by that card
 * itself. The constructor counts the matches once and stores them as a hand type; Compare reads
 * only that type and the chosen card, and EvaluateWinning uses it to find the best of several.
 */
#include "cards/selection_poker_hand.h"

#include <algorithm>
#include <stdexcept>

namespace ZidoDizi::Model {

SelectionPokerHand::SelectionPokerHand(const Card& firstCard, std::span<const Card> allCards)
    : _firstCard(firstCard), _cardCount(allCards.size()) {
    // This check must come before the copy, which writes into an array of MAX_CARDS.
    if (allCards.size() > static_cast<std::size_t>(MAX_CARDS))
        throw std::length_error("a seat shows at most five cards");
    std::copy(allCards.begin(), allCards.end(), _cards.begin());
    const auto sameRank = std::count_if(allCards.begin(), allCards.end(), [&](const Card& card) {
        return card.Rank() == firstCard.Rank();
    });
    switch (sameRank) {
        case 1:
            _handType = HandType::HighCard;
            break;
        case 2:
            _handType = HandType::OnePair;
            break;
        case 3:
            _handType = HandType::ThreeOfAKind;
            break;
        case 4:
            _handType = HandType::FourOfAKind;
            break;
        default:
            throw std::invalid_argument(
                "the newest card must be among the seat's cards, at most four of a rank");
    }
}

int SelectionPokerHand::Compare(const SelectionPokerHand& x, const SelectionPokerHand& y) {
    if (x._handType != y._handType) return x._handType < y._handType ? 1 : -1;
    if (x._firstCard.Number() != y._firstCard.Number())
        return x._firstCard.Number() > y._firstCard.Number() ? 1 : -1;
    if (x._firstCard.Suit() != y._firstCard.Suit())
        return x._firstCard.Suit() > y._firstCard.Suit() ? 1 : -1;
    return 0;
}

const SelectionPokerHand* SelectionPokerHand::EvaluateWinning(
    std::span<const SelectionPokerHand> selections) {
    const SelectionPokerHand* best = nullptr;
    // A null `best` loses to the first selection; after that the strict test keeps the earlier of
    // two equals.
    for (const auto& selection : selections)
        if (Compare(&selection, best) > 0) best = &selection;
    return best;
}

}  // namespace ZidoDizi::Model
