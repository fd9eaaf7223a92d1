#pragma once
// One playing card of the short deck: a rank from eight to ace and a suit, nothing else.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/json.h"

namespace ZidoDizi::Model {

// The numeric order is the suit order of every tie-break: Spades high, Clubs low. Hearts sit
// below Diamonds on purpose.
enum class CardSuit : std::int32_t { Clubs = 0, Hearts = 1, Diamonds = 2, Spades = 3 };

// The value doubles as the pip value summed into a hand's value. The ace is only ever high.
enum class CardRank : std::int32_t {
    Eight = 8,
    Nine = 9,
    Ten = 10,
    Jack = 11,
    Queen = 12,
    King = 13,
    Ace = 14,
};

enum class CardColor : std::int32_t { Black = 0, Red = 1 };

inline constexpr int LOWEST_RANK = 8;
inline constexpr int HIGHEST_RANK = 14;
inline constexpr int RANK_COUNT = HIGHEST_RANK - LOWEST_RANK + 1;
inline constexpr int SUIT_COUNT = 4;
// Every card of the 28-card deck has an index: rank major, suit minor, so that a higher index is
// a higher rank and, at equal rank, a higher suit.
inline constexpr int CARD_INDEX_COUNT = RANK_COUNT * SUIT_COUNT;

constexpr bool IsValidRank(int rank) {
    return rank >= LOWEST_RANK && rank <= HIGHEST_RANK;
}
constexpr bool IsValidSuit(int suit) {
    return suit >= 0 && suit < SUIT_COUNT;
}

// "Clubs", "Hearts", "Diamonds", "Spades"; an empty view for a value outside the enumeration.
std::string_view CardSuitName(CardSuit suit);

class Card {
  public:
    // The eight of clubs. Only there so that cards can live in fixed-size arrays; every card the
    // game deals or reads is made explicitly.
    constexpr Card() = default;

    // Suit first, as everywhere in the game's code. A rank or suit outside the model is a
    // programming error: outside input is checked by the readers before it gets here.
    constexpr Card(CardSuit suit, CardRank rank)
        : _rank(static_cast<std::uint8_t>(rank)), _suit(static_cast<std::uint8_t>(suit)) {
        if (!IsValidSuit(static_cast<int>(suit)) || !IsValidRank(static_cast<int>(rank)))
            throw std::invalid_argument("a card needs a rank from 8 to 14 and a suit from 0 to 3");
    }

    // Index 0..27 as described at CARD_INDEX_COUNT.
    static constexpr Card FromIndex(int index) {
        if (index < 0 || index >= CARD_INDEX_COUNT)
            throw std::invalid_argument("a card index runs from 0 to 27");
        return Card(static_cast<CardSuit>(index % SUIT_COUNT),
                    static_cast<CardRank>(LOWEST_RANK + index / SUIT_COUNT));
    }

    constexpr CardRank Rank() const { return static_cast<CardRank>(_rank); }
    constexpr CardSuit Suit() const { return static_cast<CardSuit>(_suit); }
    constexpr int Number() const { return _rank; }
    constexpr int Index() const { return (_rank - LOWEST_RANK) * SUIT_COUNT + _suit; }
    constexpr CardColor Color() const {
        return Suit() == CardSuit::Hearts || Suit() == CardSuit::Diamonds ? CardColor::Red
                                                                          : CardColor::Black;
    }

    // "J", "Q", "K", "A", otherwise the number ("8", "9", "10").
    std::string NumberString() const;
    // For example "A of Spades" or "10 of Hearts".
    std::string ToString() const;

    // By rank only: suits never make one card beat another here.
    constexpr int CompareTo(const Card& other) const {
        return Number() > other.Number() ? 1 : Number() < other.Number() ? -1 : 0;
    }

    friend constexpr bool operator==(const Card&, const Card&) = default;

    // The text form that travels between clients: {"_rank":14,"_suit":3}.
    engine::Json ToJson() const;
    std::string ToJsonText() const;
    // Reads the text form from outside. Anything but an object with exactly the integer members
    // "_rank" (8..14) and "_suit" (0..3) is refused: nothing is returned and, when `error` is
    // given, it says why.
    static std::optional<Card> FromJson(const engine::Json& json, std::string* error = nullptr);
    static std::optional<Card> FromJsonText(std::string_view text, std::string* error = nullptr);

  private:
    // The enumerations are 32-bit, as in the text form; a card keeps them in a byte each so that
    // hands stay small enough to copy and compare in a few instructions.
    std::uint8_t _rank = static_cast<std::uint8_t>(CardRank::Eight);
    std::uint8_t _suit = static_cast<std::uint8_t>(CardSuit::Clubs);
};

}  // namespace ZidoDizi::Model
