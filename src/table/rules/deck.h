#pragma once
// The order a game deals its cards in, held in place. The rules never shuffle: whoever runs the
// table shuffles and hands the order in, and the rules check that it is a whole deck.
#include <array>
#include <optional>
#include <span>
#include <string>

#include "cards/card.h"

namespace ZidoDizi::Rules {

class Deck {
  public:
    // 28 cards with eights; without them 24 cards and the last one dealt a second time.
    static constexpr std::size_t MAX_SIZE = Model::CARD_INDEX_COUNT;

    Deck() = default;
    // Any order of up to 28 cards; Check says whether it is a deck the table may deal.
    explicit Deck(std::span<const Model::Card> cards);

    std::span<const Model::Card> Cards() const { return {_cards.data(), _size}; }
    std::size_t size() const { return _size; }
    const Model::Card& operator[](std::size_t i) const { return _cards[i]; }

    // Nothing when the order is a whole short deck of the kind asked for: every card of it once,
    // and without eights the last card once more at the end. Otherwise why not.
    std::optional<std::string> Check(bool includeEight) const;

    friend bool operator==(const Deck& a, const Deck& b) {
        if (a._size != b._size) return false;
        for (std::size_t i = 0; i < a._size; ++i)
            if (!(a._cards[i] == b._cards[i])) return false;
        return true;
    }

  private:
    std::array<Model::Card, MAX_SIZE> _cards{};
    std::size_t _size = 0;
};

}  // namespace ZidoDizi::Rules
