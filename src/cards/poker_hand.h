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
#include <vector>

#include "cards/card.h"
#include "cards/card_groups.h"
#include "cards/hand_type.h"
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
    explicit PokerHand(std::span<const Card> cards);
    PokerHand(std::initializer_list<Card> cards)
        : PokerHand(std::span<const Card>(cards.begin(), cards.size())) {}

    Model::HandType HandType() const { return _handType; }
    // The groups, most significant first.
    const CardGroups& CardGroupInOrder() const { return _cardGroupInOrder; }
    // The groups concatenated: the order in which hands are compared.
    std::span<const Card> Cards() const { return _cardGroupInOrder.Cards(); }

    // The classification rules themselves, card by card. A PokerHand reads the same answers from
    // a table built once from these rules (for hands of distinct cards).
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
    int CompareTo(const PokerHand& other) const;
    int CompareTo(const PokerHand* other) const { return other ? CompareTo(*other) : 1; }

    // As CompareTo, and hands equal by it are then ordered by the suits along their card groups
    // (the higher suit first wins). A missing hand is worse than any hand.
    struct ComparatorWithSuit {
        static int Compare(const PokerHand& x, const PokerHand& y);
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
    friend class HandTable;

    int CompareByWalk(const PokerHand& other, bool withSuits) const;
    void MakeOrderKey();

    CardGroups _cardGroupInOrder;
    Model::HandType _handType = Model::HandType::HighCard;
    // Type, ranks along the groups, then suits along the groups, packed so that comparing two
    // keys of hands of equal size is comparing the hands (ranks and type: the bits above
    // SUIT_KEY_BITS; with suits: the whole key).
    std::uint32_t _orderKey = 0;
    static constexpr int SUIT_KEY_BITS = 2 * CardGroups::MAX_CARDS;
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
