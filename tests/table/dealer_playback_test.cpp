// A table on this device runs each game through the table's rules and plays their events back:
// the same course, pauses and settlement as the dealer's own, and a move the rules refuse changes
// nothing.
#include <optional>

#include "table_fixture.h"

namespace tabletest {
namespace {

using Playback = TableFixture;

// A whole short deck (the last card dealt twice) whose first twelve cards are the worked
// example's: A opens every round, B's nine of diamonds beats A's nine of clubs by suit.
constexpr const char* WORKED_DECK =
    "9c 9d Ac Ks Kh Qc Qs Qh Js Jh Ts Th 9h 9s Tc Td Jc Jd Qd Kc Kd Ah Ad As As";

TEST_F(Playback, TheWorkedExampleGoesThroughTheRulesMoveForMove) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Player* c = AddSeat("C");
    dealer->stacked = Deck(WORKED_DECK);
    Script(a).script = {Bet(300), Call(), Call(), Call()};
    Script(b).script = {Call(), Rise(500), Call(), Call()};
    Script(c).script = {Fold()};
    Start();
    ASSERT_TRUE(dealer->RunsRules());
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(
        actions,
        (std::vector<std::string>{
            "A 1:300 pot 300 bet 300", "B 0:300 pot 600 bet 300", "C 3:0 pot 600 bet 300",
            "A 0:300 pot 900 bet 300", "B 2:500 pot 1400 bet 500", "A 0:500 pot 1900 bet 500",
            "B 0:500 pot 2400 bet 500", "A 0:500 pot 2900 bet 500", "B 0:500 pot 3400 bet 500"}));
    ASSERT_TRUE(dealer->WinnerList());
    EXPECT_EQ(dealer->WinnerList()->winners, (std::vector<Player*>{b, a}));
    EXPECT_EQ(dealer->WinnerList()->winType, Model::HandType::Straight);
    EXPECT_EQ(a->PlayerGameResult(), (PlayerGameResult{true, 1700, Model::HandType::Straight}));
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 1700, Model::HandType::Straight}));
    EXPECT_FALSE(c->PlayerGameResult());
    EXPECT_EQ(a->PlayerBalance(), 5100);
    EXPECT_EQ(b->PlayerBalance(), 4900);
    EXPECT_EQ(c->PlayerBalance(), 5000);
    EXPECT_EQ(dealer->FirstPlayerIndex(), 0);
    EXPECT_EQ(dealer->TopCardIndex(), 12);
    EXPECT_EQ(dealer->Round(), 5);
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::GameCompleted);
    // The seats show what the rules hold.
    const auto& table = *dealer->RulesTable();
    EXPECT_EQ(table.game.pot, 3400);
    for (auto* s : seats) EXPECT_EQ(table.seats[s->Index()].balance, s->PlayerBalance());
    for (int i = 0; i < 2; ++i)
        for (auto* view : seats[i]->GetPlayerAdapter()->Cards()) EXPECT_TRUE(view->FaceUp());
    world.RunFor(5, DT);
    EXPECT_EQ(completed, 1);

    Start();
    EXPECT_TRUE(b->IsDealer());
}

// The pauses of a game, on a fine clock, and a turn that runs out.
TEST_F(Playback, TheCourseKeepsItsPausesAndATurnRunsOutAfterTheTurnTime) {
    constexpr double STEP = 0.005;
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Script(b).script = {Call(), Call(), Call(), Call()};  // A does nothing
    dealer->stacked = Deck(WORKED_DECK);
    Start();
    ASSERT_TRUE(dealer->RunsRules());
    const double started = world.TimeSinceStart();
    std::vector<double> dealt;
    std::optional<double> turnStarted, turnEnded;
    float lastElapsed = 0;
    while (!turnEnded && world.TimeSinceStart() - started < 40) {
        world.Step(STEP);
        const double now = world.TimeSinceStart() - started;
        while (static_cast<int>(dealt.size()) < dealer->TopCardIndex()) dealt.push_back(now);
        if (a->Turning()) {
            if (!turnStarted) turnStarted = now;
            lastElapsed = dealer->TurnTimeElapsed();
        } else if (turnStarted) {
            turnEnded = now;
        }
    }
    struct Case {
        const char* what;
        std::optional<double> at;
        double expected;
    };
    auto card = [&](std::size_t i) {
        return i < dealt.size() ? std::optional(dealt[i]) : std::nullopt;
    };
    const double turn = GameDealer::TurnTime();
    const Case cases[] = {
        {"the face-down card to the dealer", card(0), 2.0},
        {"the face-down card to the other seat", card(1), 2.5},
        {"the first face-up card", card(2), 4.0},
        {"the other seat's first face-up card", card(3), 4.5},
        {"the opener's turn", turnStarted, 5.0},
        {"the opener's turn running out", turnEnded, 5.0 + turn},
        {"the time shown at the end of the turn", lastElapsed, turn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.at);
        EXPECT_NEAR(*c.at, c.expected, STEP * 2);
    }
    EXPECT_EQ(a->RoundStatus(), PlayerRoundStatus::Folded);
    EXPECT_EQ(a->LastTurnAction(), (TurnAction{TurnActionType::Fold, 0}));
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_TRUE(b->PlayerGameResult()->isWin);
    EXPECT_EQ(b->PlayerBalance(), 5000);
}

// The seat on turn goes away: it leaves the game, its chips stay in the pot, and the game goes on
// without it to the settlement.
TEST_F(Playback, TheSeatOnTurnGoingAwayLeavesTheGame) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Player* c = AddSeat("C");
    dealer->stacked = Deck(WORKED_DECK);
    Script(a).script = {Bet(300)};
    Script(b).script = {Call(), Call(), Call(), Call()};
    Start();
    // A opens round 2 and is gone before it acts.
    ASSERT_TRUE(world.RunUntil([&] { return b->LastTurnAction().has_value(); }, 30, DT));
    ASSERT_TRUE(world.RunUntil([&] { return a->Turning(); }, 30, DT));
    world.Destroy(&a->GetGameObject());
    world.RunFrames(2, DT);
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::TurnOver);  // its turn ended with it
    Script(c).script = {Fold()};
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(c->RoundStatus(), PlayerRoundStatus::Folded);
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 600, Model::HandType::None}));
    EXPECT_EQ(b->PlayerBalance(), 5300);
    EXPECT_EQ(dealer->WinnerList()->winners, (std::vector<Player*>{b}));
}

// Moves the rules refuse: nothing of the table changes. The seats are A (who opens), B and C.
struct Refused {
    const char* name;
    int folds;    // seats folding, each in its turn, before the move
    bool settle;  // A and B fold: C wins before the move
    int mover;
    std::function<void(Player&)> move;
};

void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}

struct RefusedMoves : TableFixture, ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedMoves, ChangeNothing) {
    const Refused& c = GetParam();
    for (const char* n : {"A", "B", "C"}) AddSeat(n);
    dealer->stacked = Deck(WORKED_DECK);
    Start();
    ASSERT_TRUE(dealer->RunsRules());
    for (int i = 0; i < c.folds; ++i) {
        Player* onTurn = seats[static_cast<std::size_t>(i)];
        ASSERT_TRUE(world.RunUntil([&] { return onTurn->Turning(); }, 30, DT));
        onTurn->Fold();
    }
    if (c.settle) {
        Script(seats[0]).script = {Fold()};
        Script(seats[1]).script = {Fold()};
        ASSERT_TRUE(PlayToTheEnd());
    } else {
        Player* next = seats[static_cast<std::size_t>(c.folds)];
        ASSERT_TRUE(world.RunUntil([&] { return next->Turning(); }, 30, DT));
    }
    Player* mover = seats[static_cast<std::size_t>(c.mover)];
    const auto state = *dealer->RulesTable();
    const int balance = mover->PlayerBalance();
    const auto action = mover->LastTurnAction();
    const float pot = dealer->TotalBet();
    const auto status = dealer->PlayStatus();
    c.move(*mover);
    EXPECT_EQ(*dealer->RulesTable(), state);
    EXPECT_EQ(mover->PlayerBalance(), balance);
    EXPECT_EQ(mover->LastTurnAction(), action);
    EXPECT_EQ(dealer->TotalBet(), pot);
    EXPECT_EQ(dealer->PlayStatus(), status);
}

INSTANTIATE_TEST_SUITE_P(Playback, RefusedMoves,
                         ::testing::Values(Refused{"OutOfTurn", 0, false, 1, Bet(200)},
                                           Refused{"ARaiseOverTheBalance", 0, false, 0, Rise(6000)},
                                           Refused{"AFoldedSeat", 1, false, 0, Call()},
                                           Refused{"AfterTheSettlement", 0, true, 2, Bet(200)}),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tabletest
