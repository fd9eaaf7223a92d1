#include "table_fixture.h"

namespace tabletest {
namespace {

struct Ai : TableFixture {
    // Seats with these face-up cards (after a face-down nine of clubs) in a started game; seat 0
    // is the computer opponent under test.
    AIPlayerController* Deal(const std::vector<std::string>& faceUp) {
        for (std::size_t i = 0; i < faceUp.size(); ++i) AddSeat("S" + std::to_string(i));
        Start();
        // Stops the dealer's own routines after the start, so that they don't deal over the cards
        // set below or run the turns.
        dealer->StopAllRoutines();
        for (std::size_t i = 0; i < faceUp.size(); ++i) {
            // The face-down card is the same for each seat, so only the face-up cards tell the
            // hands apart.
            auto cards = Deck("9c " + faceUp[i]);
            seats[i]->SetCards(cards);
        }
        auto* ai = seats[0]->GetGameObject().AddComponent<AIPlayerController>();
        ai->SetPlayer(seats[0]);
        seats[0]->SetController(ai);
        return ai;
    }
};

TEST_F(Ai, DecisionsFollowTheVisibleValues) {
    struct Case {
        const char* name;
        int round;
        std::vector<std::string> faceUp;  // seat 0 first
        TurnAction expected;              // the current bet is 100
    };
    const Case cases[] = {
        {"ace against nine and ten", 1, {"As", "9h", "Td"}, {TurnActionType::Call, 100}},
        {"kings against 19 and 23", 2, {"Ks Kh", "9h Td", "Jc Qd"}, {TurnActionType::Bet, 100}},
        {"pair against a suited pair", 2, {"Ks Kh", "9h Th"}, {TurnActionType::Fold, 0}},
        // A straight of 30 (530), with a pair of nines and a king (231) also at the table: a
        // flush of 30 (630) shows 100 more and folds it; one of 29 (629) shows 99 more, and it
        // bets on the margin of 299.
        {"a seat shows exactly 100 more",
         3,
         {"9h Td Jc", "9s 9d Kh", "8s Ts Qs"},
         {TurnActionType::Fold, 0}},
        {"a seat shows 99 more",
         3,
         {"9h Td Jc", "9s 9d Kh", "8s 9s Qs"},
         {TurnActionType::Bet, 100}},
        {"equal values in round 2", 2, {"Ks Qh", "Kd Qc"}, {TurnActionType::Fold, 0}},
        {"margin 300", 3, {"9s Td Jh", "9h 9d Qc"}, {TurnActionType::Bet, 200}},
        {"margin 299", 3, {"9s Td Jh", "9h 9d Kc"}, {TurnActionType::Bet, 100}},
        // A flush of 29 (629) against a straight of 30 (530).
        {"margin 99", 3, {"8s 9s Qs", "9h Td Jc"}, {TurnActionType::Call, 100}},
        {"margin 500", 3, {"9s Ts Js", "Th Td Tc"}, {TurnActionType::Bet, 300}},
        {"margin 700", 3, {"9s Ts Js", "9h 9d Qc"}, {TurnActionType::Bet, 500}},
        {"fourth card not counted", 4, {"Ks Qh Jd 9d", "Kd Qc Jh Kh"}, {TurnActionType::Fold, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seats.clear();
        auto* ai = Deal(c.faceUp);
        ai->MakeAIMove(c.round);
        EXPECT_EQ(seats[0]->LastTurnAction(), c.expected);
    }
}

TEST_F(Ai, WithNobodyShowingLessItCallsNineteenTimesInTwentyInTheFirstRound) {
    int calls = 0, folds = 0;
    for (int i = 0; i < 400; ++i) {
        seats.clear();
        auto* ai = Deal({"Ks", "Kd"});
        ai->MakeAIMove(1);
        (seats[0]->LastTurnAction()->type == TurnActionType::Call ? calls : folds)++;
    }
    // One fold in twenty gives about 20 in 400 moves, with a standard deviation near 4.4; the
    // bounds leave room for chance.
    EXPECT_GT(folds, 5);
    EXPECT_LT(folds, 40);
    EXPECT_EQ(calls + folds, 400);
}

TEST_F(Ai, ThinksBetweenAFifthAndTwoFifthsOfTheTurnAndNeverMovesAfterItsTurn) {
    auto* ai = Deal({"As", "9h"});
    seats[0]->StartTurn();
    const double started = world.TimeSinceStart();
    ASSERT_TRUE(world.RunUntil([&] { return !seats[0]->Turning(); }, 20, 0.05));
    const double waited = world.TimeSinceStart() - started;
    // The end of the turn is only noticed on a 0.05 s step, hence the 0.06 s of tolerance.
    EXPECT_GE(waited, GameDealer::TurnTime() / 5 - 0.06);
    EXPECT_LE(waited, GameDealer::TurnTime() / 2.5 + 0.06);

    // Settled while thinking: the move is dropped.
    seats[1]->StartTurn();
    auto* other = seats[1]->GetGameObject().AddComponent<AIPlayerController>();
    other->SetPlayer(seats[1]);
    seats[1]->SetController(other);
    // This turn began before the seat had its controller, so the controller is activated by hand.
    other->SetActive(true);
    seats[1]->ApplyResult(PlayerGameResult::Loss());
    const auto before = seats[1]->LastTurnAction();
    // A full turn time outlasts the longest thinking time of two fifths, so a late move would
    // show.
    world.RunFor(GameDealer::TurnTime(), 0.1);
    EXPECT_EQ(seats[1]->LastTurnAction(), before);
    (void)ai;
}

}  // namespace
}  // namespace tabletest
