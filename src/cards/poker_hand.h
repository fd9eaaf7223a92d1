#pragma once
// One to five cards classified into a hand type, arranged into card groups for comparison, and
// ranked against other hands.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "cards/card.h"
#include "cards/card_groups.h"
#include "cards/hand_cards.h"
#include "cards/hand_table.h"
#include "cards/hand_type.h"
#include "cards/order_key.h"
#include "cards/winner_list.h"

namespace ZidoDizi::Model {

class PokerHand {
  public:
    // Base value of each hand type, indexed by the type's value; None has no entry.
    static constexpr std::array<int, 10> HAND_VAL = {1000, 900, 800, 700, 600,
                                                     500,  400, 300, 200, 0};

    // Classifies one to five cards. No cards, or more than five, is a programming error
    // (std::invalid_argument, std::length_error). Cards may repeat (the deck without eights
    // shares its last card); such hands follow the same rules.
    explicit PokerHand(std::span<const Card> cards) {
        if (cards.empty() || cards.size() > CardGroups::MAX_CARDS) RefuseSize(cards.size());
        // In the header so that the table lookup folds into the caller.
        if (!HandTable::Classify(cards, _orderKey)) ClassifyByRules(cards);
    }
    PokerHand(std::initializer_list<Card> cards)
        : PokerHand(std::span<const Card>(cards.begin(), cards.size())) {}

    Model::HandType HandType() const { return OrderKey::Type(_orderKey); }
    // The groups, most significant first.
    CardGroups CardGroupInOrder() const { return OrderKey::Groups(_orderKey); }
    // The groups concatenated: the order in which hands are compared.
    HandCards Cards() const;

    // The classification rules themselves, card by card. A PokerHand of distinct cards reads the
    // same answers from HandTable; these serve hands in which a card repeats.
    //
    // Tries every type from RoyalFlush down to HighCard; the first that holds is the type and its
    // groups are the hand's groups. No cards is a programming error.
    static Model::HandType CalculateHandType(std::span<const Card> cards, CardGroups& groups);
    // Whether the cards form `handType`, and if so that type's groups (otherwise the groups are
    // of no use). False for None and whenever too few cards are given.
    static bool ValidateHandType(std::span<const Card> cards, Model::HandType handType,
                                 CardGroups& groups);
    // Groups the ranks that occur exactly `n` times (highest rank first, each by suit, highest
    // first), then one group with the rest (highest rank first, then highest suit). `count` is
    // the number of ranks that occur exactly `n` times.
    static void ApplySameRankByCount(std::span<const Card> cards, int n, int& count,
                                     CardGroups& groups);
    // The same for suits: the suits with exactly `n` cards, ordered by their highest rank and then
    // by suit, each group by rank highest first; then the rest as above.
    static void ApplySameSuitByCount(std::span<const Card> cards, int n, int& count,
                                     CardGroups& groups);

    // How many ranks (suits) occur exactly `n` times among the hand's cards.
    int GetGroupByRankCount(int n) const;
    int GetGroupBySuitCount(int n) const;
    // HAND_VAL of the type plus the ranks (8..14) of all the cards; what the computer opponent
    // weighs hands by.
    int CurrentHandVal() const;
    bool Contains(const Card& card) const;
    bool HasDuplicates() const;

    // +1 when this hand is better, -1 when worse, 0 when equal by type and by the ranks along the
    // card groups. Suits play no part. A missing other hand counts as worse. Only hands of the same
    // number of cards are meant to be compared; when this hand has more cards and the other runs
    // out before a rank differs, std::logic_error is thrown.
    int CompareTo(const PokerHand& other) const {
        if (OrderKey::CardCount(_orderKey) != OrderKey::CardCount(other._orderKey))
            return CompareByWalk(other, false);
        return Sign(OrderKey::WithoutSuits(_orderKey), OrderKey::WithoutSuits(other._orderKey));
    }
    int CompareTo(const PokerHand* other) const { return other ? CompareTo(*other) : 1; }

    // As CompareTo, and hands equal by it are then ordered by the suits along their card groups
    // (the higher suit first wins). A missing hand is worse than any hand.
    struct ComparatorWithSuit {
        static int Compare(const PokerHand& x, const PokerHand& y) {
            if (OrderKey::CardCount(x._orderKey) != OrderKey::CardCount(y._orderKey))
                return x.CompareByWalk(y, true);
            return Sign(x._orderKey, y._orderKey);
        }
        static int Compare(const PokerHand* x, const PokerHand* y) {
            if (!x || !y) return x ? 1 : y ? -1 : 0;
            return Compare(*x, *y);
        }
    };

    // The winners of a showdown. `hands` is a range of (seat, hand) pairs, such as a
    // std::vector<std::pair<Seat, PokerHand>> or a std::map<Seat, PokerHand>, in seat order.
    // Every seat whose hand compares equal to the best one wins; the winners stand by
    // ComparatorWithSuit, best first, and seats that stay equal even by suits keep the range's
    // order. Each winner appears once, for its own entry. No hands is a programming error.
    template <class SeatHands>
    static auto Evaluate(const SeatHands& hands);

    // The hands that compare equal to the best one, in the order given.
    static std::vector<PokerHand> EvaluateWinningHands(std::span<const PokerHand> hands);

  private:
    [[noreturn]] static void RefuseSize(std::size_t size);
    void ClassifyByRules(std::span<const Card> cards);
    static int Sign(std::uint32_t a, std::uint32_t b) { return (a > b) - (a < b); }
    int CompareByWalk(const PokerHand& other, bool withSuits) const;

    // Size, type and the cards along the groups in one word (order_key.h): comparing the words of
    // two hands of equal size is comparing the hands, and the groups are read back from it.
    std::uint32_t _orderKey;
};

template <class SeatHands>
auto PokerHand::Evaluate(const SeatHands& hands) {
    using Entry = std::ranges::range_reference_t<const SeatHands>;
    using Seat = std::remove_cvref_t<decltype(std::declval<Entry>().first)>;
    using It = std::ranges::iterator_t<const SeatHands>;

    const It first = std::ranges::begin(hands);
    const auto last = std::ranges::end(hands);
    if (first == last) throw std::invalid_argument("a showdown needs at least one hand");

    // The earliest of the best hands, as a stable best-first order would put it first.
    It best = first;
    std::size_t ties = 1;
    for (It it = std::next(first); it != last; ++it) {
        const int result = it->second.CompareTo(best->second);
        if (result > 0) {
            best = it;
            ties = 1;
        } else if (result == 0) {
            ++ties;
        }
    }

    // A table has five seats at most; larger ties take the heap.
    constexpr std::size_t INLINE_TIES = 8;
    std::array<It, INLINE_TIES> inlineKept{};
    std::vector<It> heapKept;
    It* kept = inlineKept.data();
    if (ties > INLINE_TIES) {
        heapKept.resize(ties);
        kept = heapKept.data();
    }
    std::size_t keptCount = 0;
    for (It it = best; it != last; ++it)
        if (it == best || it->second.CompareTo(best->second) == 0) kept[keptCount++] = it;

    // Stable insertion sort, best first: a winner only moves ahead of strictly worse ones.
    for (std::size_t i = 1; i < keptCount; ++i) {
        const It moving = kept[i];
        std::size_t j = i;
        for (; j > 0 && ComparatorWithSuit::Compare(moving->second, kept[j - 1]->second) > 0; --j)
            kept[j] = kept[j - 1];
        kept[j] = moving;
    }

    std::vector<Seat> winners;
    winners.reserve(keptCount);
    for (std::size_t i = 0; i < keptCount; ++i) winners.push_back(kept[i]->first);
    return WinnerList<Seat>(std::move(winners), kept[0]->second.HandType());
}

}  // namespace ZidoDizi::Model
