#pragma once
// An ordered list of cards: a seat's cards, a deck order. It keeps the order it was given.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card.h"

namespace ZidoDizi {

class Cards {
  public:
    Cards() = default;
    Cards(std::initializer_list<Model::Card> cards) : _cards(cards) {}
    explicit Cards(std::span<const Model::Card> cards) : _cards(cards.begin(), cards.end()) {}
    explicit Cards(std::vector<Model::Card> cards) : _cards(std::move(cards)) {}

    auto begin() const { return _cards.begin(); }
    auto end() const { return _cards.end(); }
    std::size_t size() const { return _cards.size(); }
    bool empty() const { return _cards.empty(); }
    const Model::Card& operator[](std::size_t i) const { return _cards[i]; }
    std::span<const Model::Card> Span() const { return _cards; }

    friend bool operator==(const Cards&, const Cards&) = default;

    // {"_cards":[card, ...]} in list order; the empty list is {"_cards":[]}.
    engine::Json ToJson() const;
    std::string ToJsonText() const;
    // Reads the text form from outside: an object with the one member "_cards", an array of card
    // objects (see Card::FromJson). One bad card refuses the whole list.
    static std::optional<Cards> FromJson(const engine::Json& json, std::string* error = nullptr);
    static std::optional<Cards> FromJsonText(std::string_view text, std::string* error = nullptr);

  private:
    std::vector<Model::Card> _cards;
};

}  // namespace ZidoDizi
