// The edge cases of classification, comparison, showdown winners and the opener of a round, one
// line per case. The exhaustive check against the reference lives in hand_reference_test.cpp.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cards/card_notation.h"
#include "cards/poker_hand.h"
#include "cards/selection_poker_hand.h"

namespace {

using ZidoDizi::Model::Card;
using ZidoDizi::Model::CardGroups;
using ZidoDizi::Model::HandType;
using ZidoDizi::Model::PokerHand;
using ZidoDizi::Model::SelectionPokerHand;

// Throws on text that does not parse, so a typing slip in a case fails the test instead of being
// compared.
std::vector<Card> Cs(std::string_view text) {
    auto cards = ZidoDizi::Model::ParseCardsNotation(text);
    if (!cards) throw std::invalid_argument(std::string(text));
    return *cards;
}
Card C(std::string_view text) {
    return Cs(text).at(0);
}
PokerHand H(std::string_view text) {
    return PokerHand(Cs(text));
}

TEST(HandClassification, EdgeCases) {
    // The value is the type's base plus the sum of the ranks, with bases from 200 for one pair in
    // steps of 100 up to 1000 for a royal flush and 0 for a high card: Kh 9d Ks 9c As is 300 + 26
    // + 18 + 14 = 358. The loose cards follow the last bar, which stays when there are none.
    // Straights are listed from the lowest card, flushes from the highest, and equal ranks run
    // spades, diamonds, hearts, clubs.
    const std::pair<const char*, const char*> cases[] = {
        // Cards in any order; type, value, groups.
        {"Kh Ah Th Qh Jh", "RoyalFlush 1060 Th Jh Qh Kh Ah | "},
        {"Jh 9h Kh Th Qh", "StraightFlush 955 9h Th Jh Qh Kh | "},
        {"Qs 8c Td 9h Jc", "Straight 550 8c 9h Td Jc Qs | "},
        {"Ts Jh Qd Kc As", "Straight 560 Ts Jh Qd Kc As | "},
        {"Ad 8c 9h Ts Jc", "HighCard 52 Ad | Jc Ts 9h 8c"},  // no wrap: the ace is only high
        {"9s Ah 9d 9c As", "FullHouse 755 9s 9d 9c | As Ah"},
        {"Kd Kc Ks Kh 8d", "FourOfAKind 860 Ks Kd Kh Kc | 8d"},
        {"8c 8s Ah 8d Kd", "ThreeOfAKind 451 8s 8d 8c | Ah Kd"},
        {"Kh 9d Ks 9c As", "TwoPairs 358 Ks Kh | 9d 9c | As"},
        {"Jd Jc 9h As 8c", "OnePair 253 Jd Jc | As 9h 8c"},
        {"Ah Kh Qh Jh", "Flush 650 Ah Kh Qh Jh | "},  // four in a row are no straight
        {"Ac 8c Jc 9c", "Flush 642 Ac Jc 9c 8c | "},
        {"9d Tc Jh Qs", "HighCard 42 Qs | Jh Tc 9d"},
        {"Qh 8c Qs Qd", "ThreeOfAKind 444 Qs Qd Qh | 8c"},
        {"8h 8c 8s 8d", "FourOfAKind 832 8s 8d 8h 8c | "},
        {"9h Tc 9d Ts", "TwoPairs 338 Ts Tc | 9d 9h | "},
        {"9c Tc Jc", "StraightFlush 930 9c Tc Jc | "},
        {"Ks As Qs", "StraightFlush 939 Qs Ks As | "},  // a royal flush needs five cards
        {"9d Tc Jh", "Straight 530 9d Tc Jh | "},
        {"As Qh Kd", "Straight 539 Qh Kd As | "},
        {"Ad 8c 9h", "HighCard 31 Ad | 9h 8c"},
        {"Ah 8h 9h", "Flush 631 Ah 9h 8h | "},
        {"Qs Qh Qd", "ThreeOfAKind 436 Qs Qd Qh | "},  // three of a rank are not a pair
        {"Jh Js", "OnePair 222 Js Jh | "},
        {"Ah Ad", "OnePair 228 Ad Ah | "},
        {"Qc 9c", "Flush 621 Qc 9c | "},
        {"9s Ks", "Flush 622 Ks 9s | "},
        {"Kh", "HighCard 13 Kh | "},
        {"Qd", "HighCard 12 Qd | "},
        {"As As Kd", "OnePair 241 As As | Kd"},  // the short deck's shared card
    };
    for (const auto& [cards, line] : cases) {
        SCOPED_TRACE(cards);
        EXPECT_EQ(ZidoDizi::Model::HandLine(H(cards)), line);
        CardGroups groups;
        PokerHand::CalculateHandType(Cs(cards), groups);
        EXPECT_EQ(groups, H(cards).CardGroupInOrder());
    }
}

// A royal flush needs five cards, a straight three or five, and a flush at least two.
TEST(HandClassification, ValidateHandTypeNeedsEachTypesCardCount) {
    struct Case {
        const char* cards;
        HandType type;
        bool holds;
    };
    // Each type is tested by itself, not as the best type of the hand: three kings and two nines
    // hold as OnePair, since one rank appears exactly twice, and a royal flush holds as HighCard.
    // Whoever classifies with this has to ask from the best type down. None and a value outside
    // the enum do not hold.
    const Case cases[] = {
        {"Qs Ks As", HandType::RoyalFlush, false},
        {"Qs Ks As", HandType::StraightFlush, true},
        {"Ks Kh Kd", HandType::FourOfAKind, false},
        {"Ks Kh Kd Kc", HandType::FourOfAKind, true},
        {"Ks Kh Kd Kc", HandType::TwoPairs, false},
        {"Ks Kh Qd Qc", HandType::TwoPairs, true},
        {"Ks Kh Kd 9c 9d", HandType::OnePair, true},
        {"Ks Kh Kd 9c 9d", HandType::TwoPairs, false},
        {"Ks Kh Kd", HandType::OnePair, false},
        {"Ks Kh", HandType::ThreeOfAKind, false},
        {"As", HandType::Flush, false},
        {"As Ks", HandType::Flush, true},
        {"9s Th Jd Qc", HandType::Straight, false},
        {"Ts Js Qs Ks As", HandType::HighCard, true},
        {"Ks", HandType::HighCard, true},
        {"Ks", HandType::None, false},
        {"Ts Js Qs Ks As", HandType::None, false},
        {"Ts Js Qs Ks As", static_cast<HandType>(42), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cards) + " as " +
                     std::string(ZidoDizi::Model::HandTypeName(c.type)));
        CardGroups groups;
        EXPECT_EQ(PokerHand::ValidateHandType(Cs(c.cards), c.type, groups), c.holds);
    }
    // An empty hand is of no type, and here that is false rather than an exception, unlike in
    // CalculateHandType.
    CardGroups groups;
    for (int type = 0; type <= 10; ++type)
        EXPECT_FALSE(PokerHand::ValidateHandType({}, static_cast<HandType>(type), groups));
}

TEST(HandClassification, GroupingByCount) {
    struct Case {
        const char* cards;
        bool bySuit;
        int n;
        int count;
        const char* groups;
    };
    // The number n is an exact group size, count is how many groups have it, and one last group
    // takes everything else. For Kh 9d Ks 9c As, n = 2 gives the kings, the nines, then As; n = 1
    // gives As, then the four paired cards; n = 3 matches nothing and leaves all five in the last
    // group. Cards within a group run from high to low.
    const Case cases[] = {
        {"Kh 9d Ks 9c As", false, 2, 2, "Ks Kh | 9d 9c | As"},
        {"Kh 9d Ks 9c As", false, 1, 1, "As | Ks Kh 9d 9c"},
        {"Kh 9d Ks 9c As", false, 3, 0, "As Ks Kh 9d 9c"},
        {"8c 9d Th Js Qc", false, 1, 5, "Qc | Js | Th | 9d | 8c | "},  // the most groups
        {"8c 9d Th Js Qc", false, 0, 0, "Qc Js Th 9d 8c"},
        {"8c 9d Th Js Qc", false, -1, 0, "Qc Js Th 9d 8c"},
        {"Ah 9h Kc 8c Qs", true, 2, 2, "Ah 9h | Kc 8c | Qs"},
        {"Ah 9h Kc 8c Qs", true, 1, 1, "Qs | Ah Kc 9h 8c"},
        {"8s Kd Ks 9d", true, 2, 2, "Ks 8s | Kd 9d | "},  // equal highest ranks: higher suit first
        {"Js Ah Qd Kc", true, 1, 4, "Ah | Kc | Qd | Js | "},
        {"Js Ah Qd Kc", true, 4, 0, "Ah Kc Qd Js"},
        {"", false, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cards) + (c.bySuit ? " by suit " : " by rank ") +
                     std::to_string(c.n));
        // Starts at a value no case expects, so a call that leaves count alone fails.
        int count = -7;
        CardGroups groups;
        if (c.bySuit)
            PokerHand::ApplySameSuitByCount(Cs(c.cards), c.n, count, groups);
        else
            PokerHand::ApplySameRankByCount(Cs(c.cards), c.n, count, groups);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(ZidoDizi::Model::GroupsNotation(groups), c.groups);
        // The last group is there even when empty, so five single cards fill six groups and an
        // empty hand still has one.
        EXPECT_EQ(groups.size(), c.count + 1);
    }
}

// Both checks look at rank and suit together: Ad is not in a hand with As, and As Ad is no
// duplicate.
TEST(HandClassification, ContainsAndDuplicates) {
    const PokerHand hand = H("As Kd 9h");
    EXPECT_TRUE(hand.Contains(C("As")));
    EXPECT_TRUE(hand.Contains(C("9h")));
    EXPECT_FALSE(hand.Contains(C("Ad")));
    EXPECT_FALSE(hand.Contains(C("Ks")));
    EXPECT_FALSE(hand.HasDuplicates());
    EXPECT_TRUE(H("As Kd As").HasDuplicates());
    EXPECT_FALSE(H("As Ad").HasDuplicates());
}

// No cards is std::invalid_argument, more than five is std::length_error. The grouping functions
// accept an empty list, so only the upper limit is tested for them.
TEST(HandClassification, HandsOutsideOneToFiveCardsAreProgrammingErrors) {
    CardGroups groups;
    int count = 0;
    EXPECT_THROW(PokerHand(std::vector<Card>{}), std::invalid_argument);
    EXPECT_THROW(PokerHand::CalculateHandType({}, groups), std::invalid_argument);
    const auto six = Cs("As Ks Qs Js Ts 9s");
    // The braces matter: PokerHand(six) as a statement would declare a variable named six instead
    // of building a hand from the cards.
    EXPECT_THROW(PokerHand{six}, std::length_error);
    EXPECT_THROW(PokerHand::CalculateHandType(six, groups), std::length_error);
    EXPECT_THROW(PokerHand::ValidateHandType(six, HandType::HighCard, groups), std::length_error);
    EXPECT_THROW(PokerHand::ApplySameRankByCount(six, 1, count, groups), std::length_error);
    EXPECT_THROW(PokerHand::ApplySameSuitByCount(six, 1, count, groups), std::length_error);
}

TEST(HandComparison, EdgeCases) {
    struct Case {
        const char* a;
        const char* b;
        int byRanks;
        int withSuits;
    };
    // The printed value does not rank hands. In the first case the kings come to 200 + 26 + 27 =
    // 253 and the queens to 200 + 24 + 34 = 258, yet the kings win, because the pair is compared
    // before the loose cards. Suits come in only when all ranks are equal: Js Th and Js Tc tie by
    // ranks, their jacks are the same card, and the heart then beats the club.
    const Case cases[] = {
        {"Ks Kh 8c 9d Tc", "Qs Qh Ac Jd 9c", 1, 1},  // the pair first, whatever the kickers
        {"Ks Kh Ad 9c 8c", "Kd Kc Qs 9h 8d", 1, 1},  // then the kickers
        {"9s Th Jd Qc Kh", "9h Ts Jc Qd Ks", 0, 1},  // straights tie; suits from the lowest card
        {"9s Th Jd Qc Kh", "8s 9h Td Jc Qd", 1, 1},
        {"Js Th", "Js Tc", 0, 1},
        {"9s 9h 9d Ac Ad", "8s 8h 8d Ks Kh", 1, 1},  // the three decide a full house
        {"Ah 9h 8h Th Jh", "Kd Qd Jd Td 8d", 1, 1},  // flushes from the highest card
        {"Ks Kh 8c 8d 9c", "Qs Qh Jc Jd Ac", 1, 1},  // the higher pair first
        {"Ks Kh 8c 8d Ac", "Kd Kc 8s 8h Qc", 1, 1},
        {"Ks Kh 9c 9d 8c", "Kd Kc 9s 9h 8d", 0, 1},
        {"As Kd Qh Jc 9s", "Ad Kc Qs Jh 8s", 1, 1},
        {"8s 8h 8d 8c Ac", "9s 9h 9d Ah Ad", 1, 1},
        {"Ts Js Qs Ks As", "9h Th Jh Qh Kh", 1, 1},
        {"Qc 9c", "As Ah", 1, 1},        // a flush of two beats a pair
        {"9d Tc Jh", "As Ah Ad", 1, 1},  // a straight of three beats three of a kind
        {"Qh Kd As", "Jh Qd Ks", 1, 1},
        {"As", "Ks", 1, 1},
        {"Kh", "Ks", 0, -1},
        {"As Ks", "As Ks", 0, 0},  // the short deck's shared card in two seats
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        const PokerHand a = H(c.a), b = H(c.b);
        EXPECT_EQ(a.CompareTo(b), c.byRanks);
        EXPECT_EQ(PokerHand::ComparatorWithSuit::Compare(a, b), c.withSuits);
        // Swapping the hands must flip the sign, or hands could not be put in a consistent order.
        EXPECT_EQ(b.CompareTo(a), -c.byRanks);
        EXPECT_EQ(PokerHand::ComparatorWithSuit::Compare(b, a), -c.withSuits);
    }
}

TEST(HandComparison, MissingHandsAndHandsOfDifferentSizes) {
    const PokerHand king = H("Ks");
    // A missing hand, given as null, loses to any hand and equals another missing one.
    EXPECT_EQ(king.CompareTo(nullptr), 1);
    EXPECT_EQ(PokerHand::ComparatorWithSuit::Compare(nullptr, nullptr), 0);
    EXPECT_EQ(PokerHand::ComparatorWithSuit::Compare(&king, nullptr), 1);
    EXPECT_EQ(PokerHand::ComparatorWithSuit::Compare(nullptr, &king), -1);

    // Never done by the game. The type decides first, then the walk over this hand's cards; it
    // must never read past the other hand's last card.
    EXPECT_EQ(H("As").CompareTo(H("Ks Kh")), -1);
    // Ks against Ks Qh ends after the king with 0, and As Qh against Ks is settled by the ace. Ks
    // Qh against Ks ties on the king, finds no second card to compare with and throws.
    EXPECT_EQ(H("Ks").CompareTo(H("Ks Qh")), 0);
    EXPECT_EQ(H("As Qh").CompareTo(H("Ks")), 1);
    EXPECT_THROW(H("Ks Qh").CompareTo(H("Ks")), std::logic_error);
    EXPECT_THROW(PokerHand::ComparatorWithSuit::Compare(H("Ks Qh"), H("Ks")), std::logic_error);
}

TEST(Showdown, EvaluateEdgeCases) {
    struct Case {
        std::vector<const char*> hands;  // seat i holds hands[i]
        std::vector<int> winners;
        HandType type;
    };
    // The winners are listed best first. Ranks settle who wins, suits settle the order, and seats
    // equal in both keep their seat order. In the second case all three hold a jack and a ten, and
    // the jacks of spades, diamonds and hearts give 1, 2, 0.
    const Case cases[] = {
        // Both straights win; the one whose lowest card has the higher suit stands first.
        {{"9h Ts Jc Qd Ks", "As Ad 8c 9c Tc", "9s Th Jd Qc Kh"}, {2, 0}, HandType::Straight},
        {{"Jh Ts", "Js Tc", "Jd Th"}, {1, 2, 0}, HandType::HighCard},
        // Equal even by suits: seat order.
        {{"As", "Ks", "As"}, {0, 2}, HandType::HighCard},
        // Suits only order the winners; they never make a worse hand win.
        {{"Qs Qd", "Kh Kc"}, {1}, HandType::OnePair},
        {{"Ks Kh", "9c 8c", "As Ac"}, {1}, HandType::Flush},
        {{"8c 9d Th", "Ks Kh Kd", "8h 9h Tc"}, {2, 0}, HandType::Straight},
        {{"8c"}, {0}, HandType::HighCard},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, PokerHand>> seats;
        std::string trace;
        for (std::size_t i = 0; i < c.hands.size(); ++i) {
            seats.emplace_back(static_cast<int>(i), H(c.hands[i]));
            trace += std::string("[") + c.hands[i] + "]";
        }
        SCOPED_TRACE(trace);
        const auto result = PokerHand::Evaluate(seats);
        EXPECT_EQ(result.winners, c.winners);
        EXPECT_EQ(result.winType, c.type);
    }
}

TEST(Showdown, EvaluateTakesAnySeatTypeAndContainer) {
    struct Seat {
        std::string name;
    };
    const Seat north{"north"}, east{"east"}, south{"south"};
    // The first half of each pair is handed back as the winner; with pointers, the seats must
    // outlive the result.
    const std::vector<std::pair<const Seat*, PokerHand>> seats = {
        {&north, H("Kd Kc 9s")}, {&east, H("Ks Kh 9d")}, {&south, H("Qs Qh As")}};
    const auto pointers = PokerHand::Evaluate(seats);
    EXPECT_EQ(pointers.winners, (std::vector<const Seat*>{&east, &north}));
    EXPECT_EQ(pointers.winType, HandType::OnePair);
    std::vector<std::string> names;
    for (const Seat* seat : pointers) names.push_back(seat->name);
    EXPECT_EQ(names, (std::vector<std::string>{"east", "north"}));

    // Three aces lose to a straight flush of three cards, and "a" stands before "b" because 9h
    // beats 9c.
    std::map<std::string, PokerHand> byName;
    byName.emplace("b", H("9c Tc Jc"));
    byName.emplace("a", H("9h Th Jh"));
    byName.emplace("c", H("As Ad Ah"));
    const auto named = PokerHand::Evaluate(byName);
    EXPECT_EQ(named.winners, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(named.winType, HandType::StraightFlush);

    // With no seats there is no winning type to report, so this throws, while EvaluateWinningHands
    // returns an empty list.
    EXPECT_THROW(PokerHand::Evaluate(std::vector<std::pair<int, PokerHand>>{}),
                 std::invalid_argument);
}

TEST(Showdown, EvaluateWinningHandsKeepsTheTiedInOrder) {
    const std::vector<PokerHand> hands = {H("Ks Kh"), H("Qs Qh"), H("Kd Kc"), H("Ac Qd")};
    const auto winning = PokerHand::EvaluateWinningHands(hands);
    ASSERT_EQ(winning.size(), 2u);
    // The groups include suits, so Ks Kh and Kd Kc are told apart although they tie.
    EXPECT_EQ(winning[0].CardGroupInOrder(), hands[0].CardGroupInOrder());
    EXPECT_EQ(winning[1].CardGroupInOrder(), hands[2].CardGroupInOrder());
    EXPECT_TRUE(PokerHand::EvaluateWinningHands({}).empty());
}

TEST(Opener, SelectionEdgeCases) {
    // The newest card must also appear in faceUp; the type is what the selection is expected to
    // count as.
    struct Seat {
        const char* newest;
        const char* faceUp;
        HandType type;
    };
    struct Case {
        std::vector<Seat> seats;
        int opener;
    };
    // The type comes from how many face-up cards share the newest card's rank, from one to four.
    // More of them wins, then the higher rank, then the suit. For 9c beside Kd Kh the count is one
    // nine, so Qs opens although two kings are showing.
    const Case cases[] = {
        // Two of the newest card's rank beat one, whatever the ranks.
        {{{"Kc", "Kc 8d", HandType::HighCard}, {"9h", "9h 9s", HandType::OnePair}}, 1},
        // Alone in their ranks, equal ranks: the suit decides (diamonds above hearts).
        {{{"Ah", "Ah 8c", HandType::HighCard}, {"Ad", "Ad 9c", HandType::HighCard}}, 1},
        {{{"Qs", "Qs", HandType::HighCard}, {"Kc", "Kc", HandType::HighCard}}, 1},
        {{{"8s", "8c 8d 8h 8s", HandType::FourOfAKind},
          {"As", "As Ah Ad Kc", HandType::ThreeOfAKind}},
         0},
        // Only the newest card's rank counts: the kings showing beside the nine do not.
        {{{"9c", "Kd Kh 9c", HandType::HighCard}, {"Qs", "Qs Jd 8h", HandType::HighCard}}, 1},
        // Straights and flushes play no part.
        {{{"Qh", "Th Jh Qh", HandType::HighCard}, {"Kd", "Kd", HandType::HighCard}}, 1},
        {{{"Jh", "Jh Jc", HandType::OnePair}, {"Js", "Js Jd", HandType::OnePair}}, 1},
        // Equal selections (the shared last card): the earlier seat.
        {{{"As", "Kd As", HandType::HighCard}, {"As", "Qc As", HandType::HighCard}}, 0},
        {{{"Td", "Td Ts Tc", HandType::ThreeOfAKind},
          {"Ah", "Ah Ac", HandType::OnePair},
          {"Th", "Th Tc", HandType::OnePair}},
         0},
    };
    for (const auto& c : cases) {
        std::vector<SelectionPokerHand> selections;
        std::string trace;
        for (const auto& seat : c.seats) {
            selections.emplace_back(C(seat.newest), Cs(seat.faceUp));
            trace += std::string("[") + seat.newest + " of " + seat.faceUp + "]";
            EXPECT_EQ(selections.back().HandType(), seat.type) << seat.faceUp;
        }
        SCOPED_TRACE(trace);
        const SelectionPokerHand* opener = SelectionPokerHand::EvaluateWinning(selections);
        ASSERT_NE(opener, nullptr);
        // EvaluateWinning points into the vector, so the subtraction gives the seat, and the
        // vector must stay unchanged while the pointer is used.
        EXPECT_EQ(opener - selections.data(), c.opener);
        for (std::size_t i = 0; i < selections.size(); ++i) {
            if (static_cast<int>(i) == c.opener) continue;
            // The opener may tie with a later seat but must strictly beat each earlier one, since
            // among equals the earliest opens: with opener 1, seat 0 needs a result of at least 1
            // and seat 2 at least 0.
            EXPECT_GE(opener->CompareTo(selections[i]), static_cast<int>(i) > c.opener ? 0 : 1);
        }
    }
}

TEST(Opener, MissingAndMalformedSelections) {
    const SelectionPokerHand ace(C("As"), Cs("As"));
    // Without selections there is no opener, which is null here and not an exception as in
    // PokerHand::Evaluate.
    EXPECT_EQ(SelectionPokerHand::EvaluateWinning({}), nullptr);
    EXPECT_EQ(ace.CompareTo(nullptr), 1);
    EXPECT_EQ(SelectionPokerHand::Compare(nullptr, &ace), -1);
    EXPECT_EQ(SelectionPokerHand::Compare(nullptr, nullptr), 0);
    EXPECT_EQ(ace.FirstCard(), C("As"));
    EXPECT_EQ(std::vector<Card>(ace.Cards().begin(), ace.Cards().end()), Cs("As"));

    // The newest card has to be among the cards showing. Five cards of one rank are refused as
    // well, although five cards are within the size limit.
    EXPECT_THROW(SelectionPokerHand(C("As"), Cs("Kd Qd")), std::invalid_argument);
    EXPECT_THROW(SelectionPokerHand(C("As"), Cs("As As Ah Ad Ac")), std::invalid_argument);
    EXPECT_THROW(SelectionPokerHand(C("As"), Cs("As Ks Qs Js Ts 9s")), std::length_error);
}

}  // namespace
