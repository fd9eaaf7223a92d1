/*
 * Pins down how a card behaves as a value and how it is written: names, equality and order, the
 * full and short decks, the seeded shuffle, the JSON text and the short notation. Many expected
 * cards are written in notation and read through C(), so a broken parser shows up far beyond its
 * own test. The ordered decks are the yardstick for the shuffles, which are sorted back or
 * replayed from the same seed. The text readers must refuse bad input with a reason instead of
 * throwing.
 */
#include "cards/card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cards/card_notation.h"
#include "cards/cards.h"
#include "cards/deck.h"
#include "engine/random.h"

namespace {

using ZidoDizi::Cards;
using ZidoDizi::Model::Card;
using ZidoDizi::Model::CardColor;
using ZidoDizi::Model::CardRank;
using ZidoDizi::Model::CardSuit;

// Unwraps the parse result without a check, so the text must be a valid card.
Card C(std::string_view text) {
    return *ZidoDizi::Model::ParseCardNotation(text);
}

TEST(Card, NamesColoursAndNotation) {
    struct Case {
        Card card;
        const char* number;
        const char* name;
        CardColor color;
        const char* notation;
    };
    const Case cases[] = {
        {Card(CardSuit::Hearts, CardRank::Ten), "10", "10 of Hearts", CardColor::Red, "Th"},
        {Card(CardSuit::Clubs, CardRank::Jack), "J", "J of Clubs", CardColor::Black, "Jc"},
        {Card(CardSuit::Diamonds, CardRank::Queen), "Q", "Q of Diamonds", CardColor::Red, "Qd"},
        {Card(CardSuit::Diamonds, CardRank::King), "K", "K of Diamonds", CardColor::Red, "Kd"},
        {Card(CardSuit::Spades, CardRank::Ace), "A", "A of Spades", CardColor::Black, "As"},
        {Card(CardSuit::Clubs, CardRank::Eight), "8", "8 of Clubs", CardColor::Black, "8c"},
        {Card(CardSuit::Hearts, CardRank::Nine), "9", "9 of Hearts", CardColor::Red, "9h"},
    };
    // The notation is checked in both directions. Only the ten differs between the forms: its
    // number is "10" but its notation uses T.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.card.NumberString(), c.number);
        EXPECT_EQ(c.card.ToString(), c.name);
        EXPECT_EQ(c.card.Color(), c.color);
        EXPECT_EQ(ZidoDizi::Model::CardNotation(c.card), c.notation);
        EXPECT_EQ(C(c.notation), c.card);
    }
}

// CompareTo gives a sign, not a distance: an ace against a nine is 1, not 5. It is 0 for Ks and
// Kc, which are not equal, so it cannot stand in for ==.
TEST(Card, ComparesByRankOnlyAndEqualsByRankAndSuit) {
    EXPECT_EQ(C("Ks").CompareTo(C("Kc")), 0);
    EXPECT_EQ(C("As").CompareTo(C("9d")), 1);
    EXPECT_EQ(C("9d").CompareTo(C("Ac")), -1);
    EXPECT_EQ(C("8c").CompareTo(C("9c")), -1);
    EXPECT_EQ(C("Ks"), Card(CardSuit::Spades, CardRank::King));
    EXPECT_NE(C("Ks"), C("Kc"));
    EXPECT_NE(C("Ks"), C("Qs"));
}

// Ranks run from 8 to 14, suits from 0 to 3 and indices from 0 to 27; each case lies just outside
// one end.
TEST(Card, RanksAndSuitsOutsideTheModelAreProgrammingErrors) {
    EXPECT_THROW(Card(CardSuit::Clubs, static_cast<CardRank>(7)), std::logic_error);
    EXPECT_THROW(Card(CardSuit::Clubs, static_cast<CardRank>(15)), std::logic_error);
    EXPECT_THROW(Card(static_cast<CardSuit>(4), CardRank::Ace), std::logic_error);
    EXPECT_THROW(Card(static_cast<CardSuit>(-1), CardRank::Ace), std::logic_error);
    EXPECT_THROW(Card::FromIndex(28), std::logic_error);
    EXPECT_THROW(Card::FromIndex(-1), std::logic_error);
}

// The position in the full deck is suit times 7 plus rank minus 8, with clubs 0, hearts 1,
// diamonds 2 and spades 3: 8h is at 1 * 7 + 0 = 7 and As at 3 * 7 + 6 = 27. Without eights a suit
// has six cards, so 9h moves to position 6.
TEST(Deck, OrderedDecksRunBySuitThenRank) {
    const auto full = ZidoDizi::OrderedDeck(true);
    ASSERT_EQ(full.size(), 28u);
    EXPECT_EQ(full.front(), C("8c"));
    EXPECT_EQ(full[6], C("Ac"));
    EXPECT_EQ(full[7], C("8h"));
    EXPECT_EQ(full.back(), C("As"));
    std::set<std::string> distinct;
    for (const Card& c : full) distinct.insert(c.ToString());
    EXPECT_EQ(distinct.size(), 28u);

    const auto short_ = ZidoDizi::OrderedDeck(false);
    ASSERT_EQ(short_.size(), 24u);
    EXPECT_EQ(short_.front(), C("9c"));
    EXPECT_EQ(short_[6], C("9h"));
    EXPECT_EQ(short_.back(), C("As"));
    for (const Card& c : short_) EXPECT_NE(c.Rank(), CardRank::Eight);
}

// Puts a shuffled deck back into index order, so that equal results mean the same cards, each as
// often.
std::vector<Card> Sorted(std::vector<Card> cards) {
    std::sort(cards.begin(), cards.end(),
              [](const Card& a, const Card& b) { return a.Index() < b.Index(); });
    return cards;
}

TEST(Deck, ShuffledDeckIsAPermutationAndTheShortDeckDealsItsLastCardTwice) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        engine::Random random(seed);
        const Cards full = ZidoDizi::ShuffledDeck(true, random);
        EXPECT_EQ(Sorted({full.begin(), full.end()}), Sorted(ZidoDizi::OrderedDeck(true)));

        const Cards short_ = ZidoDizi::ShuffledDeck(false, random);
        ASSERT_EQ(short_.size(), 25u);
        // 24 distinct cards and a copy of the last make 25. The copy is cut off below before the
        // rest is matched with the ordered deck.
        EXPECT_EQ(short_[23], short_[24]);
        EXPECT_EQ(Sorted({short_.begin(), short_.end() - 1}), Sorted(ZidoDizi::OrderedDeck(false)));
    }
}

// Every client shuffles for itself from the shared seed, so the drawing procedure is part of the
// game: draw a position of what is left, take that card, close the gap.
TEST(Deck, ASeedReproducesTheDeckByTheDrawingProcedure) {
    engine::Random a(99), b(99), other(100);
    const Cards deck = ZidoDizi::ShuffledDeck(true, a);
    EXPECT_EQ(deck, ZidoDizi::ShuffledDeck(true, b));
    EXPECT_NE(deck, ZidoDizi::ShuffledDeck(true, other));

    // Replays the draws by hand. Range leaves out its upper bound, so the position is an index
    // into what is left: 0 to 27 at first, only 0 for the last card. The erase keeps the order of
    // the remaining cards; filling the gap with the last card instead would give another deck from
    // the same seed.
    engine::Random replay(99);
    std::vector<Card> left = ZidoDizi::OrderedDeck(true), drawn;
    while (!left.empty()) {
        const int at = replay.Range(0, static_cast<int>(left.size()));
        drawn.push_back(left[at]);
        left.erase(left.begin() + at);
    }
    EXPECT_EQ(deck, Cards(drawn));
}

TEST(CardText, WritesMembersInOrderAndReadsBack) {
    EXPECT_EQ(C("As").ToJsonText(), R"({"_rank":14,"_suit":3})");
    EXPECT_EQ(Cards({C("Th"), C("8c")}).ToJsonText(),
              R"({"_cards":[{"_rank":10,"_suit":1},{"_rank":8,"_suit":0}]})");
    EXPECT_EQ(Cards().ToJsonText(), R"({"_cards":[]})");

    const auto empty = Cards::FromJsonText(R"({"_cards":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    engine::Random random(5);
    // The short deck holds one card twice, and the list text has to keep both.
    const Cards deck = ZidoDizi::ShuffledDeck(false, random);
    EXPECT_EQ(Cards::FromJsonText(deck.ToJsonText()), deck);
    for (const Card& card : ZidoDizi::OrderedDeck(true))
        EXPECT_EQ(Card::FromJsonText(card.ToJsonText()), card);

    // Member order and blanks are not needed to read a card.
    EXPECT_EQ(Card::FromJsonText(R"({"_suit":3,"_rank":14})"), C("As"));
    EXPECT_EQ(Card::FromJsonText(" { \"_rank\" : 9 ,\n \"_suit\" : 1 } "), C("9h"));
}

TEST(CardText, RefusesEverythingThatIsNotACard) {
    // Cut-off or trailing text, wrong shapes, missing, misspelt or extra members, and numbers that
    // are out of range or not plain integers. The huge ones would turn into valid cards if cut to
    // fewer bits: 18446744073709551630 is 2^64 + 14 and 4294967299 is 2^32 + 3, an ace and a
    // spade.
    const char* cards[] = {
        "",
        "{",
        R"({"_rank":14,"_suit":3)",
        R"({"_rank":14,"_suit":3}x)",
        "[]",
        "14",
        "null",
        R"("As")",
        "{}",
        R"({"_rank":14})",
        R"({"_suit":3})",
        R"({"_rank":7,"_suit":0})",
        R"({"_rank":15,"_suit":0})",
        R"({"_rank":0,"_suit":0})",
        R"({"_rank":14,"_suit":-1})",
        R"({"_rank":14,"_suit":4})",
        R"({"_rank":"14","_suit":3})",
        R"({"_rank":14.0,"_suit":3})",
        R"({"_rank":1.4e1,"_suit":3})",
        R"({"_rank":true,"_suit":3})",
        R"({"_rank":null,"_suit":3})",
        R"({"_rank":[14],"_suit":3})",
        R"({"_rank":{"v":14},"_suit":3})",
        R"({"_rank":14,"_suit":3,"_color":0})",
        R"({"_Rank":14,"_suit":3})",
        R"({"_rank":4294967310,"_suit":3})",  // 2^32 + 14 must not wrap to an ace
        R"({"_rank":-9223372036854775808,"_suit":3})",
        R"({"_rank":18446744073709551630,"_suit":3})",
        R"({"_rank":14,"_suit":4294967299})",
    };
    for (const char* text : cards) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(Card::FromJsonText(text, &why));
        EXPECT_FALSE(why.empty());
    }
    // One bad card spoils the whole list, even after a good one; nothing is read in part.
    const char* lists[] = {
        "",
        R"({"_cards":[{"_rank":14,"_suit":3})",
        R"({"_cards":[{"_rank":14,"_suit":3}])",
        "[]",
        "{}",
        R"({"cards":[]})",
        R"({"_cards":[],"_count":0})",
        R"({"_cards":null})",
        R"({"_cards":{}})",
        R"({"_cards":[1]})",
        R"({"_cards":[[]]})",
        R"({"_cards":[{"_rank":14,"_suit":3},{"_rank":7,"_suit":0}]})",
        R"({"_cards":[{"_rank":14,"_suit":3},{"_rank":14,"_suit":3,"x":1}]})",
    };
    for (const char* text : lists) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(Cards::FromJsonText(text, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(CardNotation, ReadsWhatPeopleWriteAndRefusesTheRest) {
    // On the left is the input, on the right the one form it is written back in: rank letter in
    // upper case, suit in lower case, ten as T.
    const std::pair<const char*, const char*> good[] = {
        {"As", "As"}, {"as", "As"}, {"AS", "As"}, {"10h", "Th"}, {"10H", "Th"},
        {"Tc", "Tc"}, {"tc", "Tc"}, {"8d", "8d"}, {"9S", "9s"},  {"jH", "Jh"},
    };
    for (const auto& [text, want] : good) {
        SCOPED_TRACE(text);
        const auto card = ZidoDizi::Model::ParseCardNotation(text);
        ASSERT_TRUE(card);
        EXPECT_EQ(ZidoDizi::Model::CardNotation(*card), want);
    }
    using namespace std::string_view_literals;
    // The sv suffix keeps what follows a zero byte: "1\0h"sv is three characters long, where a
    // plain literal would end after the 1 and test another text.
    const std::string_view bad[] = {"",   "A",  "Ax",         "1h",     "7c",    "2s",
                                    "Xs", "10", "100h",       "Ass",    " As",   "As ",
                                    "s",  "hA", "\xff\xfe"sv, "1\0h"sv, "A\0"sv, "\0\0\0"sv};
    for (const std::string_view text : bad) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(ZidoDizi::Model::ParseCardNotation(text, &why));
        EXPECT_NE(why.find("is not a card"), std::string::npos);
    }

    const auto three = ZidoDizi::Model::ParseCardsNotation(" As  Kd\t10h\r\n");
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<Card>{C("As"), C("Kd"), C("Th")}));
    // Blank text is a good list of no cards, while an empty text for a single card is refused.
    EXPECT_EQ(ZidoDizi::Model::ParseCardsNotation("  "), std::vector<Card>{});
    std::string why;
    EXPECT_FALSE(ZidoDizi::Model::ParseCardsNotation("As Kx 9h", &why));
    EXPECT_NE(why.find("\"Kx\""), std::string::npos);
}

}  // namespace
