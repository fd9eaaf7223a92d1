/*
 * Checks the sentence that tells who won a game, how much and with what. Hands written in card
 * notation go through HandInWords for the wording of the hand alone, and lists of winners go
 * through GameResultText for the whole sentence. The last test takes the step before these, where
 * WinnersOf picks the winners out of real seats and adds their cards.
 */
#include "table_ui/game_result_text.h"

#include <gtest/gtest.h>

#include "cards/card_notation.h"
#include "table/table_fixture.h"

namespace {

using namespace ZidoDizi;
using Model::HandType;

// Throws on notation that can't be parsed, so a typing mistake in a test table fails the test
// instead of comparing some other hand.
Model::PokerHand Hand(const std::string& notation) {
    const auto cards = Model::ParseCardsNotation(notation);
    if (!cards) throw std::invalid_argument("bad hand " + notation);
    return Model::PokerHand(std::span<const Model::Card>(*cards));
}

TEST(GameResultText, EveryHandTypeInWords) {
    // The rows fix which rank is named first. A full house leads with its three, so two kings and
    // three nines read "Nines over Kings", and two pairs lead with the higher pair. Side cards
    // aren't named: the ace beside two kings is left out. The order of the cards doesn't matter,
    // as the unsorted queen-high straight shows.
    const struct Case {
        const char* cards;
        const char* words;
    } cases[] = {
        {"Ts Js Qs Ks As", "Royal Flush"},
        {"9h Th Jh Qh Kh", "Straight Flush, King high"},
        {"8c 9c Tc Jc Qc", "Straight Flush, Queen high"},
        {"Ah Ad Ac As 9c", "Four of a Kind, Aces"},
        {"Kh Kd 9c 9s 9h", "Full House, Nines over Kings"},
        {"Kh Kd Ks 9s 9h", "Full House, Kings over Nines"},
        {"8h Th Qh Kh Ah", "Flush, Ace high"},
        {"9h Td Jc Qs Ks", "Straight, King high"},
        {"8h 9d Tc Js Qs", "Straight, Queen high"},
        {"Jh Jd Jc 8s Ah", "Three of a Kind, Jacks"},
        {"Ah Td Ac Ts 8s", "Two Pairs, Aces and Tens"},
        {"8h 8d Qc Qs Ks", "Two Pairs, Queens and Eights"},
        {"Kh Kd 9c Ts Ah", "One Pair, Kings"},
        {"Ah 8d 9c Ts Jd", "High Card, Ace"},
        {"Qh Jd 9c 8s Td", "Straight, Queen high"},
        // Fewer cards, as a hand that left the game early holds.
        {"9h 9d", "One Pair, Nines"},
        {"Kd", "High Card, King"},
    };
    for (const auto& c : cases) EXPECT_EQ(HandInWords(Hand(c.cards)), c.words) << c.cards;
}

TEST(GameResultText, NamesEachWinnerTheChipsAndTheHand) {
    // The type None means that nobody had to show a hand. The name "You" takes "win" instead of
    // "wins". Winners who split a pot are joined by commas and a final "and", and the hand is
    // named once for all of them. Without cards the type alone is named, and without winners the
    // text is empty.
    const struct Case {
        const char* name;
        std::vector<SeatWin> winners;
        const char* text;
    } cases[] = {
        {"a showdown",
         {{"Alice", 4400, HandType::OnePair, Hand("Kh Kd 9c Ts Ah")}},
         "Alice wins 4,400 with One Pair, Kings"},
        {"nobody had to show",
         {{"Bob", 1200, HandType::None, {}}},
         "Bob wins 1,200, everybody else folded"},
        {"the human seat",
         {{"You", 300, HandType::None, {}}},
         "You win 300, everybody else folded"},
        {"a pot of nothing", {{"Bob", 0, HandType::None, {}}}, "Bob wins 0, everybody else folded"},
        {"a split, the odd chip to one",
         {{"Alice", 1701, HandType::Straight, Hand("9h Td Jc Qs Ks")},
          {"Bob", 1700, HandType::Straight, Hand("9d Tc Jh Qd Kc")}},
         "Alice wins 1,701 and Bob wins 1,700 with Straight, King high"},
        {"three ways",
         {{"A", 334, HandType::HighCard, Hand("Ah Kd Jc Ts 8s")},
          {"B", 334, HandType::HighCard, Hand("Ad Kc Jh Td 8h")},
          {"C", 333, HandType::HighCard, Hand("Ac Kh Jd Tc 8c")}},
         "A wins 334, B wins 334 and C wins 333 with High Card, Ace"},
        {"millions",
         {{"Dave", 1234567, HandType::Flush, Hand("8h Th Qh Kh Ah")}},
         "Dave wins 1,234,567 with Flush, Ace high"},
        {"cards not known here",
         {{"Eve", 900, HandType::FullHouse, {}}},
         "Eve wins 900 with Full House"},
        {"no winner", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GameResultText(c.winners), c.text) << c.name;
    // A narrow banner breaks the line between who won and how.
    EXPECT_EQ(GameResultText(cases[0].winners, "\n"), "Alice wins 4,400\nwith One Pair, Kings");
    // The break replaces only the space, so the comma stays at the end of the first line.
    EXPECT_EQ(GameResultText(cases[1].winners, "\n"), "Bob wins 1,200,\neverybody else folded");
}

using Winners = tabletest::TableFixture;

TEST_F(Winners, ComeFromTheSeatsResultsWithTheirCards) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Player* c = AddSeat("C");
    // The cards are set on the seats because the result passed below carries only the win, the
    // chips and the hand type.
    a->SetCards(tabletest::Deck("Kh Kd 9c Ts Ah"));
    b->SetCards(tabletest::Deck("Qh Qd 9d Td Ad"));
    a->ApplyResult({true, 2500, HandType::OnePair});
    b->ApplyResult(PlayerGameResult::Loss());  // c folded: no result
    // The list holds a winner, a loser, a seat without a result and an empty place. Only the first
    // may come through, and the null must be skipped.
    const auto winners = WinnersOf({a, b, c, nullptr});
    ASSERT_EQ(winners.size(), 1u);
    EXPECT_EQ(winners[0].name, "A");
    EXPECT_EQ(winners[0].chips, 2500);
    EXPECT_EQ(winners[0].handType, HandType::OnePair);
    ASSERT_TRUE(winners[0].hand);
    EXPECT_EQ(HandInWords(*winners[0].hand), "One Pair, Kings");
}

}  // namespace
