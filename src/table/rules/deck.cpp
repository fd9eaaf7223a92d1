/*
 * Holds a dealing order in a fixed array and tells whether it is a whole deck. Construction limits
 * only the size; Check judges the cards.
 */
#include "table/rules/deck.h"

#include <stdexcept>

namespace ZidoDizi::Rules {

Deck::Deck(std::span<const Model::Card> cards) {
    // The size is tested before copying, as the array has no room beyond MAX_SIZE.
    if (cards.size() > MAX_SIZE) throw std::length_error("a deck has at most 28 cards");
    for (const auto& card : cards) _cards[_size++] = card;
}

std::optional<std::string> Deck::Check(bool includeEight) const {
    const int lowest = includeEight ? Model::LOWEST_RANK : Model::LOWEST_RANK + 1;
    const std::size_t distinct =
        static_cast<std::size_t>((Model::HIGHEST_RANK - lowest + 1) * Model::SUIT_COUNT);
    // With eights 28 cards are expected; without them 24 different ones and the repeat, so 25.
    const std::size_t expected = includeEight ? distinct : distinct + 1;
    if (_size != expected)
        return "the deck must hold " + std::to_string(expected) + " cards, not " +
               std::to_string(_size);
    // One bit per card index. Once `distinct` cards of allowed rank pass without a repeat, none
    // can be missing, so no separate search for gaps is needed.
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < distinct; ++i) {
        const Model::Card& card = _cards[i];
        if (card.Number() < lowest) return "a deck without eights holds no " + card.ToString();
        const std::uint32_t bit = 1u << card.Index();
        if (seen & bit) return "the deck holds " + card.ToString() + " twice";
        seen |= bit;
    }
    if (!includeEight && !(_cards[distinct] == _cards[distinct - 1]))
        return "without eights the deck ends with its last card a second time";
    return std::nullopt;
}

}  // namespace ZidoDizi::Rules
