// What a seat's client sees of the table (its views and the dealer's shared values) is what the
// rules let that seat see: a computer seat deciding from it decides as it would from the rules.
#include "table/seen_table.h"

#include <random>

#include "table/rules/seat_view.h"
#include "table_fixture.h"

namespace tabletest {
namespace {

// TableFixture is already a GoogleTest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
struct SeenTableCase : TableFixture, ::testing::WithParamInterface<Rules::RuleSet> {};

// Four seats play up to twelve games, and at each new turn two views of the seat on turn are
// compared: one over the rules' own table, one over the table rebuilt from what its client sees.
TEST_P(SeenTableCase, EveryTurnTheSeenTableShowsTheSeatWhatTheRulesShowIt) {
    dealer->SetRuleSet(GetParam());
    for (const char* n : {"A", "B", "C", "D"}) AddSeat(n);
    std::mt19937 random(5);
    int turns = 0;
    for (int game = 0; game < 12; ++game) {
        for (auto* s : seats) {
            auto& script = Script(s).script;
            script.clear();
            for (int turn = 0; turn < 12; ++turn) {
                // One move in ten is a fold, two are raises to 400 or 500 and seven are calls. The
                // fixed seed repeats the same moves on each run.
                const int r = static_cast<int>(random() % 10);
                script.push_back(r == 0 ? Fold() : r < 3 ? Rise(300 + 100 * r) : Call());
            }
        }
        Start();
        // Seats that have run too low are out after the reset in Start. With fewer than two left,
        // the loop below could wait forever for a game to complete.
        if (dealer->ActivePlayers() < 2) break;
        const int before = completed;
        Player* last = nullptr;
        while (completed == before) {
            world.Step(DT);
            Player* onTurn = nullptr;
            for (auto* s : seats)
                if (s->Turning()) onTurn = s;
            // Compares once per turn, at the first step that shows it, well before the script acts
            // 0.3 seconds in. Steps with nobody on turn set last to null, so the same seat can be
            // checked again later.
            if (!onTurn || onTurn == last) {
                last = onTurn;
                continue;
            }
            last = onTurn;
            ++turns;
            SCOPED_TRACE("game " + std::to_string(game) + " seat " + onTurn->PlayerName());
            const Rules::SeatView truth(*dealer->RulesTable(), onTurn->Index());
            const auto table = SeenTable(*dealer, *onTurn, dealer->Round());
            const Rules::SeatView seen(table, onTurn->Index());
            EXPECT_EQ(seen.Rules(), truth.Rules());
            EXPECT_EQ(seen.Round(), truth.Round());
            EXPECT_EQ(seen.MinBet(), truth.MinBet());
            EXPECT_EQ(seen.CurrentBet(), truth.CurrentBet());
            EXPECT_EQ(seen.MinRaise(), truth.MinRaise());
            EXPECT_EQ(seen.ToCall(), truth.ToCall());
            EXPECT_EQ(seen.Balance(), truth.Balance());
            EXPECT_EQ(seen.RaisedThisRound(), truth.RaisedThisRound());
            EXPECT_TRUE(std::ranges::equal(seen.OwnCards(), truth.OwnCards()));
            // Other seats are compared only by what is open to all: whether they are in the hand
            // and their face-up cards.
            for (int s = 0; s < Rules::MAX_SEATS; ++s) {
                EXPECT_EQ(seen.InHand(s), truth.InHand(s)) << s;
                EXPECT_TRUE(std::ranges::equal(seen.FaceUp(s), truth.FaceUp(s))) << s;
            }
        }
    }
    // Keeps the test from passing on hardly any comparisons if the games end early.
    EXPECT_GE(turns, 40);
}

INSTANTIATE_TEST_SUITE_P(BothRules, SeenTableCase,
                         ::testing::Values(Rules::RuleSet::Seed, Rules::RuleSet::Standard),
                         [](const auto& info) {
                             return std::string(Rules::RuleSetName(info.param));
                         });

}  // namespace
}  // namespace tabletest
