// Commands the rules refuse: each with its reason, and the table and the events as they were.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Seats 0 to 2 in a game of the given rules with seat 0 on turn; seat 3 sits it out (short of the
// minimum bet), seat 4 is empty.
RulesTable GameOnTurn(RuleSet rules) {
    RulesTable t(rules);
    t.Sit({5000, 5000, 5000, 50});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});
    return t;
}

RulesTable SeedTurn() {
    return GameOnTurn(RuleSet::Seed);
}
RulesTable StandardTurn() {
    return GameOnTurn(RuleSet::Standard);
}
RulesTable SeatOneFolded() {
    auto t = SeedTurn();
    t.Turn(Call{0});
    t.Turn(Fold{1});
    return t;
}
RulesTable StandardBetToCall() {
    auto t = StandardTurn();
    t.Turn(Bet{0, 300});
    return t;
}
RulesTable Settled() {
    auto t = SeedTurn();
    t.Turn(Fold{0});
    t.Turn(Fold{1});
    return t;
}
RulesTable NoGame() {
    RulesTable t;
    t.Sit({5000, 5000});
    return t;
}
RulesTable AllInSeatTwo() {
    RulesTable t;
    t.Sit({5000, 5000, 300});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});
    t.Turn(Bet{0, 500});
    t.Turn(Call{1});
    t.Turn(Call{2});  // all in
    return t;
}

std::vector<Card> Without(std::vector<Card> cards, std::size_t at) {
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(at));
    return cards;
}

struct Case {
    const char* name;
    RulesTable (*table)();
    // When, counted from the start of the turn on; with the table, the command.
    Micros after;
    CommandBody command;
    const char* reason;
};

const std::vector<Card> WHOLE = [] {
    const Deck deck = StackedDeck({}, false);
    return std::vector<Card>(deck.Cards().begin(), deck.Cards().end());
}();

const Case CASES[] = {
    {"out of turn", SeedTurn, SECOND, Bet{1, 200}, "it is not seat 1's turn"},
    {"a seat all in never has a turn", AllInSeatTwo, SECOND, Call{2}, "it is not seat 2's turn"},
    {"over the balance", SeedTurn, SECOND, Bet{0, 5001},
     "over the balance: 5001 chips asked, 5000 chips held"},
    {"a raise over the balance", SeedTurn, SECOND, Rise{0, 9000}, "over the balance"},
    {"nothing to bet", SeedTurn, SECOND, Bet{0, 0}, "an amount must be at least one chip"},
    {"a negative raise", SeedTurn, SECOND, Rise{0, -100}, "an amount must be at least one chip"},
    {"after the settlement", Settled, SECOND, Fold{2}, "the game is settled"},
    {"a time-out after the settlement", Settled, 30 * SECOND, TimeOut{2}, "the game is settled"},
    {"a folded seat", SeatOneFolded, SECOND, Call{1}, "seat 1 has folded"},
    {"a seat sitting the game out", SeedTurn, SECOND, Fold{3}, "seat 3 is not in this game"},
    {"an empty seat", SeedTurn, SECOND, Call{4}, "nobody sits in seat 4"},
    {"no such seat", SeedTurn, SECOND, Call{7}, "there is no seat 7"},
    {"before any game", NoGame, 0, Call{0}, "no game is running"},
    {"after the turn ran out", SeedTurn, 20 * SECOND, Call{0}, "seat 0's turn has run out"},
    {"a time-out with time left", SeedTurn, 20 * SECOND - 1, TimeOut{0},
     "seat 0's turn has time left"},
    {"a time-out of another seat", SeedTurn, 25 * SECOND, TimeOut{1}, "it is not seat 1's turn"},
    {"a deal during a game", SeedTurn, SECOND, Deal{StackedDeck({}, false)}, "a game is running"},
    {"a deck short of a card", NoGame, 0, Deal{Deck(Without(WHOLE, 0))},
     "the deck must hold 25 cards, not 24"},
    {"a card twice", NoGame, 0, Deal{Deck(Cs("9c 9c"))}, "the deck must hold 25 cards, not 2"},
    {"an eight without eights", NoGame, 0, Deal{Deck([] {
         auto cards = WHOLE;
         cards[3] = C("8d");
         return cards;
     }())},
     "a deck without eights holds no 8 of Diamonds"},
    {"a card dealt twice", NoGame, 0, Deal{Deck([] {
         auto cards = WHOLE;
         cards[1] = cards[0];
         return cards;
     }())},
     "twice"},
    {"without eights the last card twice", NoGame, 0, Deal{Deck([] {
         auto cards = WHOLE;
         cards.back() = cards.front();
         return cards;
     }())},
     "without eights the deck ends with its last card a second time"},
    {"a deal for one seat",
     [] {
         RulesTable t;
         t.Sit({5000, 99});
         return t;
     },
     0, Deal{StackedDeck({}, false)}, "fewer than two seats can play"},
    {"a taken seat", NoGame, 0, Join{1, 9, "Dee", 5000}, "seat 1 is taken"},
    {"a player seated twice", NoGame, 0, Join{3, 1, "Dee", 5000},
     "player 1 already sits at this table"},
    {"a seat with no name", NoGame, 0, Join{3, 9, "", 5000}, "a seat needs a name"},
    {"a name too long", NoGame, 0, Join{3, 9, std::string(65, 'x'), 5000},
     "a name is at most 64 bytes"},
    {"a negative balance", NoGame, 0, Join{3, 9, "Dee", -1}, "a balance runs from 0 to"},
    {"leaving an empty seat", NoGame, 0, Leave{3}, "nobody sits in seat 3"},
    {"chat from an empty seat", SeedTurn, SECOND, Chat{4, "hello"}, "nobody sits in seat 4"},
    {"an empty chat line", SeedTurn, SECOND, Chat{0, ""}, "a chat line needs some text"},
    {"a chat line too long", SeedTurn, SECOND, Chat{0, std::string(201, 'x')},
     "a chat line is at most 200 bytes"},
    {"standard: a bet when there is one to answer", StandardBetToCall, SECOND, Bet{1, 500},
     "there is a bet of 300 chips to call, raise or fold"},
    {"standard: a raise with nothing to raise", StandardTurn, SECOND, Rise{0, 300},
     "there is no bet to raise: bet"},
    {"standard: a bet under the minimum", StandardTurn, SECOND, Bet{0, 99},
     "a bet is at least 100 chips"},
    {"standard: a raise that adds too little", StandardBetToCall, SECOND, Rise{1, 599},
     "a raise adds at least 300 chips to the 300 chips to call"},
};

TEST(Refusals, AreExplainedAndChangeNothing) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        RulesTable t = c.table();
        const TableState before = t.table;
        const auto events = t.events;
        const Micros at = (t.table.Running() ? t.table.game.turnStarted : t.table.clock) + c.after;
        const auto refused = t.Do(at, c.command);
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->reason.find(c.reason), std::string::npos) << refused->reason;
        EXPECT_TRUE(t.table == before);
        EXPECT_EQ(t.events, events);
    }
}

// The same table takes a command it refused once the reason is gone.
TEST(Refusals, TheRightSeatAtTheRightTimeIsTaken) {
    auto t = SeedTurn();
    const Micros at = t.table.game.turnStarted + SECOND;
    ASSERT_TRUE(t.Do(at, Bet{1, 200}));
    ASSERT_FALSE(t.Do(at, Bet{0, 200}));
    EXPECT_EQ(t.Last<ActionTaken>(), (ActionTaken{at, 0, Move::Bet, 200, false}));
}

// A bet or raise of the whole balance goes all in, under both rule sets.
TEST(Refusals, TheWholeBalanceGoesAllIn) {
    for (auto rules : {RuleSet::Seed, RuleSet::Standard}) {
        SCOPED_TRACE(std::string(RuleSetName(rules)));
        auto t = GameOnTurn(rules);
        t.Turn(Bet{0, 5000});
        EXPECT_EQ(t.Last<ActionTaken>().move, Move::AllIn);
        EXPECT_EQ(t.Last<ActionTaken>().amount, 5000);
        EXPECT_TRUE(t.table.seats[0].allIn);
        EXPECT_EQ(t.Balance(0), 0);
    }
}

}  // namespace
}  // namespace rulestest
