#pragma once
// The cards of a hand arranged into ordered groups (the four of a kind, then the rest; the higher
// pair, the lower pair, then the rest; ...). A hand has at most five cards, so the groups live in
// fixed storage: classifying a hand never touches the heap.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "cards/card.h"

namespace ZidoDizi::Model {

class CardGroups {
  public:
    static constexpr int MAX_CARDS = 5;
    // Five groups of one card and the (empty) rest: the most a grouping of five cards can make.
    static constexpr int MAX_GROUPS = MAX_CARDS + 1;

    constexpr CardGroups() = default;

    // Number of groups.
    constexpr int size() const { return _groupCount; }
    constexpr bool empty() const { return _groupCount == 0; }
    constexpr int CardCount() const { return _groupCount == 0 ? 0 : _ends[_groupCount - 1]; }

    std::span<const Card> operator[](int group) const {
        if (group < 0 || group >= _groupCount) throw std::out_of_range("no such card group");
        const int from = group == 0 ? 0 : _ends[group - 1];
        return {_cards.data() + from, static_cast<std::size_t>(_ends[group] - from)};
    }

    // Every card of every group, in group order.
    std::span<const Card> Cards() const {
        return {_cards.data(), static_cast<std::size_t>(CardCount())};
    }

    class iterator {
      public:
        using value_type = std::span<const Card>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const CardGroups* groups, int at) : _groups(groups), _at(at) {}
        value_type operator*() const { return (*_groups)[_at]; }
        iterator& operator++() {
            ++_at;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++_at;
            return before;
        }
        bool operator==(const iterator& other) const { return _at == other._at; }

      private:
        const CardGroups* _groups = nullptr;
        int _at = 0;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, _groupCount}; }

    // Building. The checks only fire on a programming error: nothing the game does makes more
    // than five cards or six groups.
    constexpr void Clear() { _groupCount = 0; }
    constexpr void StartGroup() {
        if (_groupCount == MAX_GROUPS) throw std::length_error("too many card groups");
        _ends[_groupCount] = static_cast<std::uint8_t>(CardCount());
        ++_groupCount;
    }
    constexpr void Add(const Card& card) {
        if (_groupCount == 0) StartGroup();
        const int count = CardCount();
        if (count == MAX_CARDS) throw std::length_error("a hand holds at most five cards");
        _cards[count] = card;
        ++_ends[_groupCount - 1];
    }

    // Same groups holding the same cards in the same order.
    friend bool operator==(const CardGroups& a, const CardGroups& b) {
        if (a._groupCount != b._groupCount) return false;
        for (int g = 0; g < a._groupCount; ++g)
            if (a._ends[g] != b._ends[g]) return false;
        for (int i = 0; i < a.CardCount(); ++i)
            if (!(a._cards[i] == b._cards[i])) return false;
        return true;
    }

  private:
    std::array<Card, MAX_CARDS> _cards{};
    std::array<std::uint8_t, MAX_GROUPS> _ends{};
    std::uint8_t _groupCount = 0;
};

}  // namespace ZidoDizi::Model
