/*
 * Classifies up to five cards by trying the hand types from best to worst, and packs the type
 * found and its card order into one order key. The constructor turns to ClassifyByRules only when
 * the table lookup fails; CalculateHandType then asks ValidateHandType about each type in turn,
 * and the counting helpers fill the CardGroups. Afterwards the key is the hand's only state, and
 * the queries and CompareByWalk unpack the cards from it. The order in which a rule adds groups
 * and cards therefore decides later comparisons and must match what OrderKey::Groups rebuilds.
 */
#include "cards/poker_hand.h"

#include <algorithm>

namespace ZidoDizi::Model {
namespace {

// Guards the fixed arrays of MAX_CARDS that the rules copy cards into; a sixth card would be
// written past their end.
void CheckHandSize(std::span<const Card> cards) {
    if (cards.size() > static_cast<std::size_t>(CardGroups::MAX_CARDS))
        throw std::length_error("a hand holds at most five cards");
}

int RankIndex(const Card& card) {
    return card.Number() - LOWEST_RANK;
}
int SuitIndex(const Card& card) {
    return static_cast<int>(card.Suit());
}

// Stable insertion sort for at most five cards; `before(a, b)` says a goes ahead of b.
template <class Before>
void SortSmall(Card* cards, int count, Before before) {
    for (int i = 1; i < count; ++i) {
        const Card moving = cards[i];
        int j = i;
        for (; j > 0 && before(moving, cards[j - 1]); --j) cards[j] = cards[j - 1];
        cards[j] = moving;
    }
}

bool HigherRankThenSuit(const Card& a, const Card& b) {
    if (a.Number() != b.Number()) return a.Number() > b.Number();
    return SuitIndex(a) > SuitIndex(b);
}
bool HigherSuit(const Card& a, const Card& b) {
    return SuitIndex(a) > SuitIndex(b);
}
bool HigherRank(const Card& a, const Card& b) {
    return a.Number() > b.Number();
}
bool LowerRank(const Card& a, const Card& b) {
    return a.Number() < b.Number();
}

// Opens a group even when `count` is 0, so a hand with no cards left over still ends with the
// empty rest group that OrderKey::Groups also adds.
void AddGroup(CardGroups& groups, const Card* cards, int count) {
    groups.StartGroup();
    for (int i = 0; i < count; ++i) groups.Add(cards[i]);
}

// The cards whose key (rank or suit index) is not kept, highest rank first, then highest suit.
template <class KeyOf>
void AddRest(std::span<const Card> cards, const bool* kept, KeyOf keyOf, CardGroups& groups) {
    Card rest[CardGroups::MAX_CARDS];
    int count = 0;
    for (const Card& card : cards)
        if (!kept[keyOf(card)]) rest[count++] = card;
    SortSmall(rest, count, HigherRankThenSuit);
    AddGroup(groups, rest, count);
}

bool IsStraight(std::span<const Card> cards, CardGroups& groups) {
    const int n = static_cast<int>(cards.size());
    // Five in a row, or three in a row for a partial hand; never four, and no wrap past the ace.
    if (n != 5 && n != 3) return false;
    Card sorted[CardGroups::MAX_CARDS];
    std::copy(cards.begin(), cards.end(), sorted);
    // Lowest rank goes first, unlike in the other groups. Straights of one size still compare
    // correctly by their first card: 9-10-11-12-13 beats 8-9-10-11-12 at 9 against 8.
    SortSmall(sorted, n, LowerRank);
    for (int i = 1; i < n; ++i)
        if (sorted[i].Number() != sorted[i - 1].Number() + 1) return false;
    groups.Clear();
    AddGroup(groups, sorted, n);
    groups.StartGroup();
    return true;
}

}  // namespace

void PokerHand::RefuseSize(std::size_t size) {
    if (size == 0) throw std::invalid_argument("a hand needs at least one card");
    throw std::length_error("a hand holds at most five cards");
}

void PokerHand::ClassifyByRules(std::span<const Card> cards) {
    CardGroups groups;
    const Model::HandType type = CalculateHandType(cards, groups);
    const auto along = groups.Cards();
    std::uint32_t ranks = 0, suits = 0;
    // Slots fill from the top, and a short hand is padded with zeros. Ranks 13, 13 and 9 become
    // the rank slots 5, 5, 1, 0, 0, so the first card of the first group weighs most among the
    // ranks when keys are compared.
    for (int i = 0; i < CardGroups::MAX_CARDS; ++i) {
        const bool held = i < static_cast<int>(along.size());
        ranks = (ranks << 3) | (held ? static_cast<std::uint32_t>(RankIndex(along[i])) : 0u);
        suits = (suits << 2) | (held ? static_cast<std::uint32_t>(SuitIndex(along[i])) : 0u);
    }
    _orderKey = OrderKey::Make(static_cast<int>(along.size()), type, ranks, suits);
    // The hand keeps only its key, so the groups must be the ones the key reads back.
    if (!(OrderKey::Groups(_orderKey) == groups))
        throw std::logic_error("the rules grouped a hand in a way its key cannot hold");
}

HandCards PokerHand::Cards() const {
    HandCards cards;
    for (int at = 0; at < OrderKey::CardCount(_orderKey); ++at)
        cards.push_back(OrderKey::CardAt(_orderKey, at));
    return cards;
}

HandType PokerHand::CalculateHandType(std::span<const Card> cards, CardGroups& groups) {
    CheckHandSize(cards);
    if (cards.empty()) throw std::invalid_argument("a hand needs at least one card");
    // The loop relies on the enumerator values running from best to worst. Three aces with two
    // kings satisfy FullHouse, ThreeOfAKind and OnePair; FullHouse is found because it has the
    // lowest value.
    for (int type = static_cast<int>(HandType::RoyalFlush);
         type <= static_cast<int>(HandType::HighCard); ++type)
        if (ValidateHandType(cards, static_cast<Model::HandType>(type), groups))
            return static_cast<Model::HandType>(type);
    throw std::logic_error("one to five cards always make at least a high card");
}

bool PokerHand::ValidateHandType(std::span<const Card> cards, Model::HandType handType,
                                 CardGroups& groups) {
    CheckHandSize(cards);
    const int n = static_cast<int>(cards.size());
    // Takes the groups of a secondary test, so that they don't overwrite those handed back in
    // `groups`.
    CardGroups scratch;
    int count = 0;
    switch (handType) {
        case HandType::RoyalFlush:
            // In a run of five without a wrap the ace can only be the top card, so holding one
            // means 10 to ace.
            return n == 5 && ValidateHandType(cards, HandType::StraightFlush, groups) &&
                   std::any_of(cards.begin(), cards.end(),
                               [](const Card& c) { return c.Rank() == CardRank::Ace; });
        case HandType::StraightFlush:
            // The flush's own groups are dropped: the cards stay in the ascending order that
            // IsStraight gives them.
            return ValidateHandType(cards, HandType::Flush, scratch) && IsStraight(cards, groups);
        case HandType::FourOfAKind:
            if (n < 4) return false;
            ApplySameRankByCount(cards, 4, count, groups);
            return count == 1;
        // The groups come from the ThreeOfAKind test, where the pair is simply the rest. Ranks 9,
        // 9, 9, 14, 14 give 9-9-9 and then 14-14, so the three is compared before the higher pair.
        case HandType::FullHouse:
            // Exactly three of one rank and exactly two of another.
            return ValidateHandType(cards, HandType::ThreeOfAKind, groups) &&
                   ValidateHandType(cards, HandType::OnePair, scratch);
        case HandType::Flush:
            // Every card of one suit; two cards already make one, and it beats a pair.
            if (n < 2) return false;
            ApplySameSuitByCount(cards, n, count, groups);
            return count == 1;
        case HandType::Straight:
            return IsStraight(cards, groups);
        case HandType::ThreeOfAKind:
            if (n < 3) return false;
            ApplySameRankByCount(cards, 3, count, groups);
            return count == 1;
        case HandType::TwoPairs:
            if (n < 4) return false;
            // Both pairs become groups of their own, the higher first. Four cards of one rank give
            // a count of 0, not 2, because the helper wants exactly two.
            ApplySameRankByCount(cards, 2, count, groups);
            return count == 2;
        case HandType::OnePair:
            if (n < 2) return false;
            ApplySameRankByCount(cards, 2, count, groups);
            return count == 1;
        case HandType::HighCard: {
            if (n < 1) return false;
            Card sorted[CardGroups::MAX_CARDS];
            std::copy(cards.begin(), cards.end(), sorted);
            SortSmall(sorted, n, HigherRank);
            // CalculateHandType passes the same `groups` to one type after another, so what a
            // failed test left there must go first.
            groups.Clear();
            AddGroup(groups, sorted, 1);
            AddGroup(groups, sorted + 1, n - 1);
            return true;
        }
        case HandType::None:
            return false;
    }
    return false;
}

void PokerHand::ApplySameRankByCount(std::span<const Card> cards, int n, int& count,
                                     CardGroups& groups) {
    CheckHandSize(cards);
    int perRank[RANK_COUNT] = {};
    for (const Card& card : cards) ++perRank[RankIndex(card)];
    bool kept[RANK_COUNT] = {};
    groups.Clear();
    count = 0;
    // Walking the ranks from the top puts the groups in order, highest first, without sorting
    // them.
    for (int rank = RANK_COUNT - 1; rank >= 0; --rank) {
        // Without the zero test, an `n` of 0 would match each rank the hand doesn't hold and add
        // empty groups.
        if (perRank[rank] == 0 || perRank[rank] != n) continue;
        kept[rank] = true;
        ++count;
        Card group[CardGroups::MAX_CARDS];
        int size = 0;
        for (const Card& card : cards)
            if (RankIndex(card) == rank) group[size++] = card;
        SortSmall(group, size, HigherSuit);
        AddGroup(groups, group, size);
    }
    AddRest(cards, kept, RankIndex, groups);
}

void PokerHand::ApplySameSuitByCount(std::span<const Card> cards, int n, int& count,
                                     CardGroups& groups) {
    CheckHandSize(cards);
    int perSuit[SUIT_COUNT] = {};
    int highestRank[SUIT_COUNT] = {};
    for (const Card& card : cards) {
        ++perSuit[SuitIndex(card)];
        highestRank[SuitIndex(card)] = std::max(highestRank[SuitIndex(card)], card.Number());
    }
    // The kept suits, by their highest rank and then by suit, both highest first.
    int order[SUIT_COUNT];
    int keptSuits = 0;
    bool kept[SUIT_COUNT] = {};
    for (int suit = SUIT_COUNT - 1; suit >= 0; --suit)
        if (perSuit[suit] != 0 && perSuit[suit] == n) {
            kept[suit] = true;
            // Inserts the suit by its highest rank. Suits arrive from the highest index down and
            // only a strictly higher rank moves ahead, so equal ranks leave the higher suit first.
            // For an `n` of 2, suit 3 topped by 10 and then suit 1 topped by 13 give the order 1,
            // 3.
            int j = keptSuits++;
            for (; j > 0 && highestRank[suit] > highestRank[order[j - 1]]; --j)
                order[j] = order[j - 1];
            order[j] = suit;
        }
    groups.Clear();
    count = keptSuits;
    for (int k = 0; k < keptSuits; ++k) {
        Card group[CardGroups::MAX_CARDS];
        int size = 0;
        for (const Card& card : cards)
            if (SuitIndex(card) == order[k]) group[size++] = card;
        SortSmall(group, size, HigherRank);
        AddGroup(groups, group, size);
    }
    AddRest(cards, kept, SuitIndex, groups);
}

int PokerHand::GetGroupByRankCount(int n) const {
    int perRank[RANK_COUNT] = {};
    for (const Card& card : Cards()) ++perRank[RankIndex(card)];
    return static_cast<int>(std::count_if(std::begin(perRank), std::end(perRank),
                                          [n](int c) { return c != 0 && c == n; }));
}

int PokerHand::GetGroupBySuitCount(int n) const {
    int perSuit[SUIT_COUNT] = {};
    for (const Card& card : Cards()) ++perSuit[SuitIndex(card)];
    return static_cast<int>(std::count_if(std::begin(perSuit), std::end(perSuit),
                                          [n](int c) { return c != 0 && c == n; }));
}

int PokerHand::CurrentHandVal() const {
    // The type's value indexes HAND_VAL directly. Ranks 13, 13 and 9 as OnePair give 200 + 35 =
    // 235.
    int value = HAND_VAL[static_cast<std::size_t>(HandType())];
    for (const Card& card : Cards()) value += card.Number();
    return value;
}

bool PokerHand::Contains(const Card& card) const {
    const auto cards = Cards();
    return std::find(cards.begin(), cards.end(), card) != cards.end();
}

bool PokerHand::HasDuplicates() const {
    const auto cards = Cards();
    for (std::size_t i = 0; i < cards.size(); ++i)
        for (std::size_t j = i + 1; j < cards.size(); ++j)
            if (cards[i] == cards[j]) return true;
    return false;
}

// Hands of different sizes, which the game never compares: the rule walked literally, over this
// hand's cards, refusing to read past the other hand's last card.
int PokerHand::CompareByWalk(const PokerHand& other, bool withSuits) const {
    // The type decides before any card is read, so hands of different types can't run out of cards
    // here. Lower values are better, hence the reversed test.
    if (HandType() != other.HandType()) return HandType() < other.HandType() ? 1 : -1;
    const auto mine = Cards();
    const auto theirs = other.Cards();
    for (int pass = 0; pass < (withSuits ? 2 : 1); ++pass) {
        for (std::size_t i = 0; i < mine.size(); ++i) {
            // Only this hand's length is walked, so the result depends on the side. As HighCard
            // hands, 14-13 against 14-13-9 gives 0 by ranks, while 14-13-9 against 14-13 throws at
            // the third card.
            if (i >= theirs.size())
                throw std::logic_error("a hand was compared with a hand of fewer cards");
            const int a = pass == 0 ? mine[i].Number() : SuitIndex(mine[i]);
            const int b = pass == 0 ? theirs[i].Number() : SuitIndex(theirs[i]);
            if (a != b) return a > b ? 1 : -1;
        }
    }
    return 0;
}

std::vector<PokerHand> PokerHand::EvaluateWinningHands(std::span<const PokerHand> hands) {
    std::vector<PokerHand> winning;
    if (hands.empty()) return winning;
    const PokerHand* best = &hands[0];
    for (const PokerHand& hand : hands)
        if (hand.CompareTo(*best) > 0) best = &hand;
    // A second pass is needed because ties may stand before the best hand is known. The best hand
    // equals itself, so a non-empty input yields at least one winner.
    for (const PokerHand& hand : hands)
        if (hand.CompareTo(*best) == 0) winning.push_back(hand);
    return winning;
}

}  // namespace ZidoDizi::Model
