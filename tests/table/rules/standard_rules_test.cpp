// The standard rules: a raise reopens the betting, each betting round starts from nothing, a
// check when there is nothing to call, and side pots for seats all in.
#include "rules_fixture.h"

namespace rulestest {
namespace {

// Whoever is on turn.
constexpr int ANY = -1;

struct Step {
    int seat;  // the seat that must be on turn, or ANY
    CommandBody (*make)(int seat, Chips amount);
    Chips amount = 0;
};

CommandBody DoBet(int s, Chips a) {
    return Bet{s, a};
}
CommandBody DoCall(int s, Chips) {
    return Call{s};
}
CommandBody DoRise(int s, Chips a) {
    return Rise{s, a};
}
CommandBody DoAllIn(int s, Chips) {
    return AllIn{s};
}
CommandBody DoFold(int s, Chips) {
    return Fold{s};
}

struct Case {
    const char* name;
    std::vector<Chips> balances;
    std::vector<std::pair<int, std::string>> hands;
    // Then whoever is on turn calls (or checks) until the game is settled.
    std::vector<Step> steps;
    // What must hold at the end.
    std::vector<Chips> balancesAfter;
    std::vector<Chips> pots;
    std::vector<std::vector<int>> potWinners;
    // Turns and moves of the first betting round, in order.
    std::vector<std::pair<int, Move>> firstRound;
};

const Case CASES[] = {
    {"a raise reopens the betting to every seat that has not matched it",
     {5000, 5000, 5000},
     {{0, "9c As Kd Qs Jh"}, {1, "9h Ac Kc Qc 9d"}, {2, "Tc Td Th Ts Jc"}},
     {{0, DoBet, 100}, {1, DoRise, 300}, {2, DoCall}, {0, DoCall}},  // reopened: 200 more to match
     {4700, 4700, 5600},
     {900},
     {{2}},
     {{0, Move::Bet}, {1, Move::Rise}, {2, Move::Call}, {0, Move::Call}}},
    {"a re-raise is answered, and the raise must grow by the last raise",
     {5000, 5000},
     {{0, "9c As Kd Qs Jh"}, {1, "9h Ac Ad Qc 9d"}},
     {{0, DoBet, 100},
      {1, DoRise, 300},  // raises by 200
      {0, DoRise, 400},  // 200 to call and 200 more
      {1, DoCall}},
     {4500, 5500},
     {1000},
     {{1}},
     {{0, Move::Bet}, {1, Move::Rise}, {0, Move::Rise}, {1, Move::Call}}},
    {"a round of checks deals the next card, and a bet nobody calls takes the pot back",
     {5000, 5000},
     {{0, "9c As Kd"}, {1, "9h Ac Kc"}},
     {{0, DoCall}, {1, DoCall}, {ANY, DoBet, 100}, {ANY, DoFold}},
     {5000, 5000},
     {100},
     {{0}},
     {{0, Move::Check}, {1, Move::Check}}},
    // Seat 1 is all in for 300, seat 2 for 800: 1200 for the best hand, 1500 between seats 0, 2
    // and 3, 400 between seats 0 and 3.
    {"all in at three levels makes a main pot and two side pots",
     {5000, 300, 800, 5000},
     {{0, "9c As Td Jh Qc"}, {1, "Ac Ah Ad Kh Ks"}, {2, "Qd Qh Qs 9h Tc"}, {3, "Kc Kd 9s Th Jc"}},
     {{0, DoBet, 1000},
      {1, DoCall},  // 300 held: all in
      {2, DoAllIn},
      {3, DoCall}},
     {4000, 1200, 1500, 4400},
     {1200, 1500, 400},
     {{1}, {2}, {3}},
     {{0, Move::Bet}, {1, Move::AllIn}, {2, Move::AllIn}, {3, Move::Call}}},
    // Seat 2 is all in for 151 and has the best hand; seats 0 and 1 tie for a side pot of 349
    // that seat 3 paid into before folding. Seat 1 opens the last round, so it has the odd chip
    // although seat 0's hand ranks first by suit.
    {"a shared side pot gives its odd chip in seat order from the last opener",
     {5000, 5000, 151, 5000},
     {{0, "9c As Kd Qs Jc"}, {1, "9h Ac Kc Qc Jh"}, {2, "Tc Td Ts Th 9d"}, {3, "9s Jd Qh"}},
     {{0, DoBet, 200},
      {1, DoCall},
      {2, DoAllIn},
      {3, DoCall},
      {3, DoCall},  // seat 2 opens round 2 and is all in: seat 3 checks
      {0, DoBet, 101},
      {1, DoCall},
      {3, DoFold},
      {0, DoCall},
      {1, DoCall},  // round 3, opened by seat 2
      {1, DoCall},
      {0, DoCall}},
     {4873, 4874, 604, 4800},
     {604, 349},
     {{2}, {0, 1}},
     {{0, Move::Bet}, {1, Move::Call}, {2, Move::AllIn}, {3, Move::Call}}},
};

TEST(StandardRules, Cases) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        RulesTable t(RuleSet::Standard);
        t.Sit(c.balances);
        Chips total = 0;
        for (Chips b : c.balances) total += b;
        t.Ok(0, Deal{HandsDeck(c.hands)});
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            ASSERT_TRUE(t.table.Running());
            const int seat = t.table.game.current;
            if (c.steps[i].seat != ANY) {
                ASSERT_EQ(seat, c.steps[i].seat);
            }
            t.Turn(c.steps[i].make(seat, c.steps[i].amount));
        }
        for (int turns = 0; t.table.Running() && turns < 40; ++turns)
            t.Turn(Call{t.table.game.current});
        ASSERT_EQ(t.table.game.phase, GamePhase::Settled);
        std::vector<Chips> balances;
        for (std::size_t s = 0; s < c.balances.size(); ++s) balances.push_back(t.Balance(int(s)));
        EXPECT_EQ(balances, c.balancesAfter);
        Chips after = 0;
        for (Chips b : balances) after += b;
        EXPECT_EQ(after, total);

        const auto settled = t.Last<GameSettled>();
        std::vector<Chips> pots;
        std::vector<std::vector<int>> winners;
        for (int p = 0; p < settled.potCount; ++p) {
            pots.push_back(settled.pots[p].amount);
            winners.emplace_back(settled.pots[p].winners.begin(), settled.pots[p].winners.end());
        }
        EXPECT_EQ(pots, c.pots);
        EXPECT_EQ(winners, c.potWinners);

        std::vector<std::pair<int, Move>> firstRound;
        for (const auto& a : t.All<ActionTaken>())
            if (firstRound.size() < c.firstRound.size()) firstRound.emplace_back(a.seat, a.move);
        EXPECT_EQ(firstRound, c.firstRound);
    }
}

TEST(StandardRules, EachBettingRoundStartsFromNothing) {
    RulesTable t(RuleSet::Standard);
    t.Sit({5000, 5000});
    t.Ok(0, Deal{HandsDeck({{0, "9c As Kd Qs Jh"}, {1, "9h Ac Kc Qc 9d"}})});
    EXPECT_EQ(t.Last<TurnStarted>().toCall, 0);
    t.Turn(Bet{0, 300});
    EXPECT_EQ(t.Last<TurnStarted>().toCall, 300);
    t.Turn(Call{1});
    // Round 2: nothing to call, and the least bet is the table's minimum again.
    EXPECT_EQ(t.table.game.round, 2);
    EXPECT_EQ(t.table.game.currentBet, 0);
    EXPECT_EQ(t.Last<TurnStarted>().toCall, 0);
    EXPECT_EQ(t.table.game.minRaise, 100);
    EXPECT_EQ(t.table.seats[0].committed, 300);
    EXPECT_EQ(t.table.seats[0].roundCommitted, 0);
}

TEST(StandardRules, AShortAllInLiftsTheLevelButNotTheLeastRaise) {
    RulesTable t(RuleSet::Standard);
    t.Sit({5000, 450, 5000});
    t.Ok(0, Deal{HandsDeck({{0, "9c As"}, {1, "9h Ac"}, {2, "9d Kd"}})});
    t.Turn(Bet{0, 300});
    t.Turn(AllIn{1});  // 150 over the bet: less than a whole raise of 300
    EXPECT_EQ(t.table.game.currentBet, 450);
    EXPECT_EQ(t.table.game.minRaise, 300);
    EXPECT_EQ(t.Last<TurnStarted>().toCall, 450);
    // Seat 0 has not matched the new level: it acts again.
    t.Turn(Call{2});
    EXPECT_EQ(t.Last<TurnStarted>().seat, 0);
    EXPECT_EQ(t.Last<TurnStarted>().toCall, 150);
}

}  // namespace
}  // namespace rulestest
