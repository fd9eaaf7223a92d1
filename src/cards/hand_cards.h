#pragma once
// Up to five cards held by value: what a hand gives out when asked for its cards.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "cards/card.h"

namespace ZidoDizi::Model {

class HandCards {
  public:
    static constexpr int MAX_CARDS = 5;

    constexpr void push_back(const Card& card) {
        if (_count == MAX_CARDS) throw std::length_error("a hand holds at most five cards");
        _cards[_count++] = card;
    }

    constexpr std::size_t size() const { return _count; }
    constexpr bool empty() const { return _count == 0; }
    constexpr const Card* data() const { return _cards.data(); }
    constexpr const Card* begin() const { return _cards.data(); }
    constexpr const Card* end() const { return _cards.data() + _count; }
    constexpr const Card& operator[](std::size_t at) const { return _cards[at]; }
    // Only from a named value: a span of a temporary would outlive its cards.
    operator std::span<const Card>() const& { return {_cards.data(), _count}; }
    operator std::span<const Card>() const&& = delete;

    friend constexpr bool operator==(const HandCards& a, const HandCards& b) {
        if (a._count != b._count) return false;
        for (std::size_t i = 0; i < a._count; ++i)
            if (!(a._cards[i] == b._cards[i])) return false;
        return true;
    }

  private:
    std::array<Card, MAX_CARDS> _cards{};
    std::size_t _count = 0;
};

}  // namespace ZidoDizi::Model
