// The seed rules: the table's own course of a game and its money, at the dealer's pace.
#include "rules_fixture.h"

namespace rulestest {
namespace {

TEST(SeedRules, AGameGoesAtTheDealersPace) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    t.Ok(10 * SECOND, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});

    const auto started = t.Last<GameStarted>();
    EXPECT_EQ(started.at, 10 * SECOND);
    EXPECT_EQ(started.dealer, 0);
    EXPECT_EQ(started.seats, (SeatList{0, 1, 2}));
    EXPECT_EQ(started.currentBet, 100);

    // Two seconds' wait, half a second a card, a second's pause after the face-down round.
    const auto cards = t.All<CardDealt>();
    ASSERT_EQ(cards.size(), 6u);
    const Micros due[] = {12'000'000, 12'500'000, 13'000'000, 14'500'000, 15'000'000, 15'500'000};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        EXPECT_EQ(cards[i].at, due[i]);
        EXPECT_EQ(cards[i].seat, static_cast<int>(i % 3));
        EXPECT_EQ(cards[i].faceUp, i >= 3);
    }
    EXPECT_EQ(t.Last<RoundOver>().round, 0);
    EXPECT_EQ(t.Last<RoundOver>().at, 14'500'000);

    // The ace opens, half a second after its card, with the whole turn to act and the minimum
    // bet to call.
    const auto turn = t.Last<TurnStarted>();
    EXPECT_EQ(turn.seat, 0);
    EXPECT_EQ(turn.at, 16'000'000);
    EXPECT_EQ(turn.deadline, 36'000'000);
    EXPECT_EQ(turn.round, 1);
    EXPECT_EQ(turn.toCall, 100);

    // The next turn starts half a second after an action.
    t.Ok(17 * SECOND, Call{0});
    EXPECT_EQ(t.Last<ActionTaken>(), (ActionTaken{17 * SECOND, 0, Move::Call, 100, false}));
    EXPECT_EQ(t.Last<PotChanged>(), (PotChanged{17 * SECOND, 100, 100, 0, 4900, 100}));
    EXPECT_EQ(t.Last<TurnStarted>().seat, 1);
    EXPECT_EQ(t.Last<TurnStarted>().at, 17'500'000);
}

// Three seats, minimum bet 100, and seat 0 opens every round: bets carry over, a raise does not
// give the seats that acted another turn, and a tie shares the pot.
TEST(SeedRules, TheWorkedExampleOfTheTablesBetting) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    // Equal straights, ace high; seat 0's newest card beats seat 1's by suit every round.
    t.Ok(0, Deal{HandsDeck({{0, "Tc As Kd Qs Js"}, {1, "Th Ac Kc Qc Jc"}, {2, "9c 9d"}})});

    t.Turn(Bet{0, 300});
    EXPECT_EQ(t.table.game.currentBet, 300);
    t.Turn(Call{1});
    t.Turn(Fold{2});
    EXPECT_EQ(t.table.game.pot, 600);

    ASSERT_EQ(t.table.game.current, 0);
    t.Turn(Call{0});
    t.Turn(Rise{1, 500});
    EXPECT_EQ(t.table.game.pot, 1400);
    EXPECT_EQ(t.table.game.currentBet, 500);
    // The round ended with seat 1: seat 0 does not answer the raise.
    EXPECT_EQ(t.table.game.round, 3);
    EXPECT_EQ(t.Last<TurnStarted>().seat, 0);

    for (int round = 3; round <= 4; ++round) {
        t.Turn(Call{0});
        t.Turn(Call{1});
    }
    const auto settled = t.Last<GameSettled>();
    EXPECT_TRUE(settled.showdown);
    EXPECT_EQ(settled.pot, 3400);
    EXPECT_EQ(settled.winType, ZidoDizi::Model::HandType::Straight);
    // A straight's suits count from its lowest card: the heart ten ranks first.
    EXPECT_EQ(settled.winners, (SeatList{1, 0}));
    EXPECT_EQ(settled.results[0], (SeatResult{true, 1700, ZidoDizi::Model::HandType::Straight}));
    EXPECT_EQ(settled.results[1], settled.results[0]);
    EXPECT_FALSE(settled.results[2]);
    EXPECT_EQ(t.Balance(0), 5000 - 1600 + 1700);
    EXPECT_EQ(t.Balance(1), 5000 - 1800 + 1700);
    EXPECT_EQ(t.Balance(2), 5000);
    // Both hands were turned up three seconds before the settlement.
    const auto shown = t.All<CardsShown>();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].faceDown, C("Th"));
    EXPECT_EQ(settled.at, shown[1].at + 3 * SECOND);

    // The next dealer is the first seat after the last of the winners.
    EXPECT_EQ(t.table.lastWinner, 0);
    t.Ok(settled.at, Deal{StackedDeck({}, false)});
    EXPECT_EQ(t.Last<GameStarted>().dealer, 1);
}

TEST(SeedRules, WhenAllButOneFoldTheLastSeatTakesThePotUnshown) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});
    t.Turn(Bet{0, 250});
    t.Turn(Fold{1});
    const Micros lastFold = t.table.game.turnStarted + SECOND;
    t.Turn(Fold{2});
    const auto settled = t.Last<GameSettled>();
    EXPECT_EQ(settled.at, lastFold + SECOND / 2);
    EXPECT_FALSE(settled.showdown);
    EXPECT_EQ(settled.winType, ZidoDizi::Model::HandType::None);
    EXPECT_EQ(settled.winners, (SeatList{0}));
    EXPECT_EQ(settled.results[0], (SeatResult{true, 250, ZidoDizi::Model::HandType::None}));
    EXPECT_FALSE(settled.results[1]);
    EXPECT_FALSE(settled.results[2]);
    EXPECT_EQ(t.Balance(0), 5000);
    // No more cards were dealt after the last fold.
    EXPECT_EQ(t.All<CardDealt>().size(), 6u);
}

TEST(SeedRules, ATurnThatRunsOutFoldsTheSeatWhenItsTimeIsUp) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});
    const Micros deadline = t.table.game.deadline;
    // Given late, the time-out still counts from the deadline.
    t.Ok(deadline + 3 * SECOND, TimeOut{0});
    EXPECT_EQ(t.Last<ActionTaken>(), (ActionTaken{deadline, 0, Move::Fold, 0, true}));
    EXPECT_TRUE(t.table.seats[0].folded);
    EXPECT_EQ(t.Last<TurnStarted>().seat, 1);
    EXPECT_EQ(t.Last<TurnStarted>().at, deadline + SECOND / 2);
}

// No side pots: a seat all in for less can win everything, and the current bet stays.
TEST(SeedRules, AShortAllInPlaysForTheWholePot) {
    RulesTable t;
    t.Sit({5000, 5000, 150});
    t.Ok(0, Deal{HandsDeck({{0, "9c As Kd Qs Jh"}, {1, "9h Kh 9s Tc Jc"}, {2, "Ac Ad Ah Th Qd"}})});
    t.Turn(Bet{0, 500});
    t.Turn(Call{1});
    t.Turn(Call{2});  // 150 held, 500 to call: all in
    EXPECT_EQ(t.Last<ActionTaken>().move, Move::AllIn);
    EXPECT_EQ(t.Last<ActionTaken>().amount, 150);
    EXPECT_EQ(t.table.game.currentBet, 500);
    for (int round = 2; round <= 4; ++round) {
        t.Turn(Call{t.table.game.current});
        t.Turn(Call{t.table.game.current});
    }
    const auto settled = t.Last<GameSettled>();
    EXPECT_EQ(settled.winners, (SeatList{2}));
    EXPECT_EQ(settled.pot, 500 + 500 + 150 + 6 * 500);
    EXPECT_EQ(t.Balance(2), settled.pot);
}

TEST(SeedRules, WithOneSeatLeftToBetTheCardsGoRoundWithoutTurns) {
    RulesTable t;
    t.Sit({5000, 300});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}})});
    t.Turn(Bet{0, 300});
    t.Turn(Call{1});  // all in
    const Micros allIn = t.table.game.turnStarted + SECOND;
    const auto settled = t.Last<GameSettled>();
    // Three more rounds of two cards, each followed by a second's pause; then the showdown.
    const auto cards = t.All<CardDealt>();
    ASSERT_EQ(cards.size(), 10u);
    EXPECT_EQ(cards[4].at, allIn + SECOND / 2);
    // Round 2's two cards, then the second's pause before round 3's.
    EXPECT_EQ(cards[6].at, allIn + SECOND / 2 + 2 * DEAL_INTERVAL + PAUSE_WITHOUT_BETTING);
    EXPECT_EQ(t.All<TurnStarted>().size(), 2u);
    EXPECT_TRUE(settled.showdown);
    EXPECT_EQ(settled.at, cards.back().at + DEAL_INTERVAL + PAUSE_WITHOUT_BETTING + SHOWDOWN_WAIT);
}

TEST(SeedRules, FiveSeatsWithoutEightsShareTheLastCard) {
    RulesTable t;
    t.Sit({5000, 5000, 5000, 5000, 5000});
    t.Ok(0, Deal{StackedDeck({}, false)});
    for (int turns = 0; t.table.Running() && turns < 40; ++turns)
        t.Turn(Call{t.table.game.current});
    const auto cards = t.All<CardDealt>();
    ASSERT_EQ(cards.size(), 25u);
    EXPECT_EQ(cards[24].card, cards[23].card);
    const auto messages = t.All<TableMessage>();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (TableMessage{cards[24].at, LAST_CARD_MESSAGE}));
}

// The odd chips of a shared pot go one by one to the winners in seat order from the seat that
// opened the last betting round, not in the order the hands rank by suit.
TEST(SeedRules, OddChipsGoInSeatOrderFromTheLastOpener) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    // Seats 0 and 1 tie with ace-king-queen-jack-nine; seat 0 ranks first by suit, seat 1's
    // heart jack opens the last round.
    t.Ok(0, Deal{HandsDeck({{0, "9c As Kd Qs Jc"}, {1, "9h Ac Kc Qc Jh"}, {2, "Tc Td 9d"}})});
    t.Turn(Bet{0, 101});
    t.Turn(Call{1});
    t.Turn(Call{2});
    t.Turn(Call{0});
    t.Turn(Call{1});
    t.Turn(Fold{2});
    t.Turn(Call{0});
    t.Turn(Call{1});
    ASSERT_EQ(t.table.game.current, 1);  // the last round's opener
    t.Turn(Call{1});
    t.Turn(Call{0});
    const auto settled = t.Last<GameSettled>();
    ASSERT_EQ(settled.pot, 909);
    EXPECT_EQ(settled.winners, (SeatList{0, 1}));
    EXPECT_EQ(t.table.game.opener, 1);
    EXPECT_EQ(settled.results[0]->chips, 454);
    EXPECT_EQ(settled.results[1]->chips, 455);
    EXPECT_EQ(t.Balance(0) + t.Balance(1) + t.Balance(2), 15000);
}

// A seat that stands up on its turn hands the turn on as a fold would; when the last seat against
// the one on turn stands up, the game is settled at once. Its chips stay in the pot and its place
// stays taken until then.
TEST(SeedRules, SeatsThatStandUpLeaveTheHand) {
    RulesTable t;
    t.Sit({5000, 5000, 5000});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Kd"}, {2, "9d Qs"}})});
    t.Turn(Bet{0, 300});
    const Micros leaves = t.table.game.turnStarted + SECOND;
    ASSERT_EQ(t.table.game.current, 1);
    t.Ok(leaves, Leave{1});
    EXPECT_EQ(t.Last<SeatLeft>(), (SeatLeft{leaves, 1, 5000}));
    EXPECT_EQ(t.Last<TurnStarted>().seat, 2);
    EXPECT_EQ(t.Last<TurnStarted>().at, leaves + AFTER_TURN);
    EXPECT_TRUE(t.table.seats[1].occupied);

    t.Turn(Call{2});
    // In round 2 the seat not on turn stands up: the one on turn is alone in the hand.
    const int onTurn = t.table.game.current;
    const int other = onTurn == 0 ? 2 : 0;
    const Micros lastLeaves = t.table.game.turnStarted + 2 * SECOND;
    t.Ok(lastLeaves, Leave{other});
    const auto settled = t.Last<GameSettled>();
    EXPECT_EQ(settled.at, lastLeaves);
    EXPECT_EQ(settled.winners, (SeatList{onTurn}));
    EXPECT_EQ(settled.pot, 600);
    EXPECT_EQ(t.Balance(onTurn), 5000 + 300);
    EXPECT_FALSE(t.table.seats[other].occupied);
    EXPECT_FALSE(t.table.seats[1].occupied);
}

}  // namespace
}  // namespace rulestest
