// Every hand of one to five distinct cards of the 28-card deck, checked against a reference
// classifier written plainly from the rules of the game, with maps and sorts and nothing shared
// with the library but the card type. The library reads its answers from a table; the same check
// runs the rules it builds that table from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cards/card_notation.h"
#include "cards/poker_hand.h"
#include "engine/random.h"

namespace {

using ZidoDizi::Model::Card;
using ZidoDizi::Model::CardGroups;
using ZidoDizi::Model::HandType;
using ZidoDizi::Model::PokerHand;
using Groups = std::vector<std::vector<Card>>;

int RankOf(const Card& c) {
    return static_cast<int>(c.Rank());
}
int SuitOf(const Card& c) {
    return static_cast<int>(c.Suit());
}

struct Expected {
    HandType type;
    Groups groups;
    int value;
    std::map<int, int> perRank, perSuit;
    std::vector<Card> Flat() const {
        std::vector<Card> all;
        for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
        return all;
    }
};

// The reference. Counts are exact: three of a rank are not a pair. Two or more cards of one suit
// are a flush; exactly three or five consecutive ranks a straight; the ace is only high.
Expected Reference(const std::vector<Card>& cards) {
    const int n = static_cast<int>(cards.size());
    std::map<int, std::vector<Card>> byRank, bySuit;
    for (const Card& c : cards) {
        byRank[RankOf(c)].push_back(c);
        bySuit[SuitOf(c)].push_back(c);
    }
    auto ranksHeld = [&](std::size_t times) {
        std::vector<int> ranks;  // highest first
        for (auto it = byRank.rbegin(); it != byRank.rend(); ++it)
            if (it->second.size() == times) ranks.push_back(it->first);
        return ranks;
    };
    const auto fours = ranksHeld(4), threes = ranksHeld(3), pairs = ranksHeld(2);

    std::vector<int> ranks;
    for (const Card& c : cards) ranks.push_back(RankOf(c));
    std::sort(ranks.begin(), ranks.end());
    bool inARow = n == 3 || n == 5;
    for (int i = 1; i < n && inARow; ++i) inARow = ranks[i] == ranks[i - 1] + 1;
    const bool oneSuit = n >= 2 && bySuit.size() == 1;

    auto bySuitHighFirst = [](std::vector<Card> v) {
        std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return SuitOf(a) > SuitOf(b); });
        return v;
    };
    auto restWithout = [&](std::vector<int> taken) {
        std::vector<Card> rest;
        for (const Card& c : cards)
            if (std::find(taken.begin(), taken.end(), RankOf(c)) == taken.end()) rest.push_back(c);
        std::sort(rest.begin(), rest.end(), [](auto& a, auto& b) {
            return RankOf(a) != RankOf(b) ? RankOf(a) > RankOf(b) : SuitOf(a) > SuitOf(b);
        });
        return rest;
    };
    std::vector<Card> low = cards, high = cards;
    std::stable_sort(low.begin(), low.end(),
                     [](auto& a, auto& b) { return RankOf(a) < RankOf(b); });
    std::stable_sort(high.begin(), high.end(),
                     [](auto& a, auto& b) { return RankOf(a) > RankOf(b); });

    Expected e;
    if (oneSuit && inARow) {
        e.type = n == 5 && ranks.back() == 14 ? HandType::RoyalFlush : HandType::StraightFlush;
        e.groups = {low, {}};
    } else if (fours.size() == 1) {
        e.type = HandType::FourOfAKind;
        e.groups = {bySuitHighFirst(byRank[fours[0]]), restWithout({fours[0]})};
    } else if (threes.size() == 1 && pairs.size() == 1) {
        e.type = HandType::FullHouse;
        e.groups = {bySuitHighFirst(byRank[threes[0]]), restWithout({threes[0]})};
    } else if (oneSuit) {
        e.type = HandType::Flush;
        e.groups = {high, {}};
    } else if (inARow) {
        e.type = HandType::Straight;
        e.groups = {low, {}};
    } else if (threes.size() == 1) {
        e.type = HandType::ThreeOfAKind;
        e.groups = {bySuitHighFirst(byRank[threes[0]]), restWithout({threes[0]})};
    } else if (pairs.size() == 2) {
        e.type = HandType::TwoPairs;
        e.groups = {bySuitHighFirst(byRank[pairs[0]]), bySuitHighFirst(byRank[pairs[1]]),
                    restWithout({pairs[0], pairs[1]})};
    } else if (pairs.size() == 1) {
        e.type = HandType::OnePair;
        e.groups = {bySuitHighFirst(byRank[pairs[0]]), restWithout({pairs[0]})};
    } else {
        e.type = HandType::HighCard;
        e.groups = {{high[0]}, std::vector<Card>(high.begin() + 1, high.end())};
    }
    const int base[] = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 0};
    e.value = base[static_cast<int>(e.type)];
    for (const Card& c : cards) e.value += RankOf(c);
    for (auto& [rank, list] : byRank) e.perRank[rank] = static_cast<int>(list.size());
    for (auto& [suit, list] : bySuit) e.perSuit[suit] = static_cast<int>(list.size());
    return e;
}

// Type first (lower is better), then ranks along the groups; with suits, then suits likewise.
int ReferenceCompare(const Expected& a, const Expected& b, bool withSuits) {
    if (a.type != b.type) return a.type < b.type ? 1 : -1;
    const auto x = a.Flat(), y = b.Flat();
    for (std::size_t i = 0; i < x.size(); ++i)
        if (RankOf(x[i]) != RankOf(y[i])) return RankOf(x[i]) > RankOf(y[i]) ? 1 : -1;
    if (withSuits)
        for (std::size_t i = 0; i < x.size(); ++i)
            if (SuitOf(x[i]) != SuitOf(y[i])) return SuitOf(x[i]) > SuitOf(y[i]) ? 1 : -1;
    return 0;
}

Groups ToGroups(const CardGroups& groups) {
    Groups out;
    for (const auto group : groups) out.emplace_back(group.begin(), group.end());
    return out;
}

std::string Describe(const std::vector<Card>& cards) {
    std::string text;
    for (const Card& c : cards) text += ZidoDizi::Model::CardNotation(c) + " ";
    return text;
}

std::string DescribeGroups(const Groups& groups) {
    std::string text;
    for (const auto& g : groups) text += "[" + Describe(g) + "]";
    return text;
}

class Checker {
  public:
    // Classifies `cards` both ways and compares with the reference; returns the reference.
    Expected Check(const std::vector<Card>& cards) {
        const Expected want = Reference(cards);
        const PokerHand hand(cards);
        Match(cards, "PokerHand", hand.HandType(), ToGroups(hand.CardGroupInOrder()), want);
        const auto held = hand.Cards();
        if (std::vector<Card>(held.begin(), held.end()) != want.Flat())
            Fail(cards, "Cards are not the groups concatenated");
        if (hand.CurrentHandVal() != want.value)
            Fail(cards, "CurrentHandVal " + std::to_string(hand.CurrentHandVal()) + ", want " +
                            std::to_string(want.value));
        for (int times = 0; times <= 5; ++times) {
            int ranks = 0, suits = 0;
            for (auto& [_, c] : want.perRank) ranks += c == times;
            for (auto& [_, c] : want.perSuit) suits += c == times;
            if (hand.GetGroupByRankCount(times) != ranks ||
                hand.GetGroupBySuitCount(times) != suits)
                Fail(cards, "group counts for " + std::to_string(times));
        }
        CardGroups byRules;
        const HandType type = PokerHand::CalculateHandType(cards, byRules);
        Match(cards, "CalculateHandType", type, ToGroups(byRules), want);
        return want;
    }

    void CheckComparison(const std::vector<Card>& a, const Expected& wantA,
                         const std::vector<Card>& b, const Expected& wantB) {
        const PokerHand x(a), y(b);
        const int byRanks = x.CompareTo(y);
        const int bySuits = PokerHand::ComparatorWithSuit::Compare(x, y);
        if (byRanks != ReferenceCompare(wantA, wantB, false) ||
            bySuits != ReferenceCompare(wantA, wantB, true))
            Fail(a, "compared with " + Describe(b) + "gives " + std::to_string(byRanks) + " and " +
                        std::to_string(bySuits));
    }

    int Failures() const { return _failures; }

  private:
    void Match(const std::vector<Card>& cards, const char* who, HandType type, const Groups& groups,
               const Expected& want) {
        if (type != want.type || groups != want.groups)
            Fail(cards, std::string(who) + " gives " +
                            std::string(ZidoDizi::Model::HandTypeName(type)) + " " +
                            DescribeGroups(groups) + ", want " +
                            std::string(ZidoDizi::Model::HandTypeName(want.type)) + " " +
                            DescribeGroups(want.groups));
    }
    void Fail(const std::vector<Card>& cards, const std::string& what) {
        if (++_failures <= 10) ADD_FAILURE() << Describe(cards) << ": " << what;
    }
    int _failures = 0;
};

void Shuffle(std::vector<Card>& cards, engine::Random& random) {
    for (int i = static_cast<int>(cards.size()) - 1; i > 0; --i)
        std::swap(cards[i], cards[random.Range(0, i + 1)]);
}

TEST(HandClassification, EveryHandOfDistinctCardsMatchesTheReference) {
    engine::Random random(20240611);
    Checker checker;
    int hands = 0;
    for (int size = 1; size <= 5; ++size) {
        std::vector<std::vector<Card>> seen;
        std::vector<Expected> seenWant;
        std::vector<int> pick(size);
        for (int i = 0; i < size; ++i) pick[i] = i;
        while (true) {
            std::vector<Card> cards;
            for (int index : pick) cards.push_back(Card::FromIndex(index));
            // Any order of the same cards is the same hand.
            Shuffle(cards, random);
            const Expected want = checker.Check(cards);
            // Against the previous hand (usually of the same type, so the walk along the groups
            // decides) and against a random earlier one.
            if (!seen.empty()) {
                checker.CheckComparison(cards, want, seen.back(), seenWant.back());
                const int other = random.Range(0, static_cast<int>(seen.size()));
                checker.CheckComparison(cards, want, seen[other], seenWant[other]);
            }
            seen.push_back(cards);
            seenWant.push_back(want);
            ++hands;

            int i = size - 1;
            while (i >= 0 && pick[i] == 28 - size + i) --i;
            if (i < 0) break;
            ++pick[i];
            for (int j = i + 1; j < size; ++j) pick[j] = pick[j - 1] + 1;
        }
    }
    EXPECT_EQ(checker.Failures(), 0);
    EXPECT_EQ(hands, 28 + 378 + 3276 + 20475 + 98280);
}

// Cards that repeat (the deck without eights deals its last card twice) bypass the table and
// must still follow the rules.
TEST(HandClassification, HandsWithRepeatedCardsMatchTheReference) {
    engine::Random random(77);
    Checker checker;
    int hands = 0;
    while (hands < 20000) {
        const int size = random.Range(2, 6);
        std::vector<Card> cards;
        // Few distinct cards, so that repeats are common and ranks pile up.
        const int pool = random.Range(1, 9);
        for (int i = 0; i < size; ++i) cards.push_back(Card::FromIndex(random.Range(0, pool) * 3));
        const PokerHand hand(cards);
        if (!hand.HasDuplicates()) continue;
        checker.Check(cards);
        ++hands;
    }
    EXPECT_EQ(checker.Failures(), 0);
}

// Five cards take their own way into the table, and it must let every hand with a repeated card
// through to the rules: each multiset of five cards with a repeat, in a shuffled order.
TEST(HandClassification, EveryFiveCardsWithARepeatedCardMatchTheReference) {
    engine::Random random(5150);
    Checker checker;
    int hands = 0;
    std::vector<int> pick(5, 0);
    while (true) {
        if (std::adjacent_find(pick.begin(), pick.end()) != pick.end()) {
            std::vector<Card> cards;
            for (int index : pick) cards.push_back(Card::FromIndex(index));
            Shuffle(cards, random);
            checker.Check(cards);
            ++hands;
        }
        int i = 4;
        while (i >= 0 && pick[i] == 27) --i;
        if (i < 0) break;
        ++pick[i];
        for (int j = i + 1; j < 5; ++j) pick[j] = pick[i];
    }
    EXPECT_EQ(checker.Failures(), 0);
    // C(32,5) multisets of five out of 28 cards, less the C(28,5) without a repeat.
    EXPECT_EQ(hands, 201376 - 98280);
}

}  // namespace
