#pragma once
// Picks the seat that opens a betting round from its newest face-up card alone: how many of the
// seat's face-up cards share that card's rank, then that card's rank, then its suit.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "cards/card.h"
#include "cards/hand_type.h"

namespace ZidoDizi::Model {

class SelectionPokerHand {
  public:
    static constexpr int MAX_CARDS = 5;

    // `allCards` are the seat's face-up cards, `firstCard` the newest of them. The type is
    // HighCard, OnePair, ThreeOfAKind or FourOfAKind for one to four cards of the first card's
    // rank. A first card with no card of its rank among `allCards`, more than four, or more than
    // five cards, is a programming error (std::invalid_argument, std::length_error).
    SelectionPokerHand(const Card& firstCard, std::span<const Card> allCards);
    SelectionPokerHand(const Card& firstCard, std::initializer_list<Card> allCards)
        : SelectionPokerHand(firstCard, std::span<const Card>(allCards.begin(), allCards.size())) {}

    Model::HandType HandType() const { return _handType; }
    const Card& FirstCard() const { return _firstCard; }
    std::span<const Card> Cards() const { return {_cards.data(), _cardCount}; }

    // +1 when x opens before y: more cards of the first card's rank, then the higher rank of the
    // first card, then its higher suit. A missing selection loses to any selection.
    static int Compare(const SelectionPokerHand& x, const SelectionPokerHand& y);
    static int Compare(const SelectionPokerHand* x, const SelectionPokerHand* y) {
        if (!x || !y) return x ? 1 : y ? -1 : 0;
        return Compare(*x, *y);
    }
    int CompareTo(const SelectionPokerHand& other) const { return Compare(*this, other); }
    int CompareTo(const SelectionPokerHand* other) const { return Compare(this, other); }

    // The opener among the seats' selections, given in seat order: the best one, the earliest
    // when several are equal; null when there are none. A pointer into `selections`, so the
    // caller knows the seat even when two seats show equal cards (the deck without eights deals
    // its last card twice).
    static const SelectionPokerHand* EvaluateWinning(
        std::span<const SelectionPokerHand> selections);

  private:
    Model::HandType _handType;
    Card _firstCard;
    std::array<Card, MAX_CARDS> _cards{};
    std::size_t _cardCount = 0;
};

}  // namespace ZidoDizi::Model
