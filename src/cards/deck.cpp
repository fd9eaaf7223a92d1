/*
 * Each shuffle empties an ordered card list into the deck at positions drawn from the caller's
 * generator, so the result depends on the list's order as well as on the draws.
 */
#include "cards/deck.h"

namespace ZidoDizi {

using Model::Card;
using Model::CardRank;
using Model::CardSuit;

std::vector<Card> OrderedDeck(bool includeEight) {
    const int lowest =
        includeEight ? static_cast<int>(CardRank::Eight) : static_cast<int>(CardRank::Nine);
    std::vector<Card> deck;
    deck.reserve(Model::CARD_INDEX_COUNT);
    for (int suit = 0; suit < Model::SUIT_COUNT; ++suit)
        for (int rank = lowest; rank <= Model::HIGHEST_RANK; ++rank)
            deck.emplace_back(static_cast<CardSuit>(suit), static_cast<CardRank>(rank));
    return deck;
}

std::vector<Card> ShuffleByDrawing(std::span<const Card> ordered, engine::Random& random) {
    std::vector<Card> left(ordered.begin(), ordered.end());
    std::vector<Card> deck;
    deck.reserve(left.size());
    while (!left.empty()) {
        const int at = random.Range(0, static_cast<int>(left.size()));
        deck.push_back(left[at]);
        // Erasing keeps the remaining cards in order: taking position 1 from A B C D leaves A C D,
        // whereas filling the gap with the last card would change what later draws pick.
        left.erase(left.begin() + at);
    }
    return deck;
}

Cards ShuffledDeck(bool includeEight, engine::Random& random) {
    auto deck = ShuffleByDrawing(OrderedDeck(includeEight), random);
    // Added after the shuffle, so the repeat costs no draw.
    if (!includeEight) deck.push_back(deck.back());
    return Cards(std::move(deck));
}

}  // namespace ZidoDizi
