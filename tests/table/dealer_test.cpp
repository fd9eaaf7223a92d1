#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "table_fixture.h"

namespace tabletest {
namespace {

using Dealer = TableFixture;

TEST_F(Dealer, TheWorkedExampleMoveForMove) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Player* c = AddSeat("C");
    // A opens every round: its newest card always beats B's by suit, C's by rank.
    dealer->stacked =
        Deck("9c 9d Ac Ks Kh Qc Qs Qh Js Jh Ts Th 9h 9s Tc Td Jc Jd Qd Kc Kd Ah Ad As Tc");
    Script(a).script = {Bet(300), Call(), Call(), Call()};
    Script(b).script = {Call(), Rise(500), Call(), Call()};
    Script(c).script = {Fold()};
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(
        actions,
        (std::vector<std::string>{
            "A 1:300 pot 300 bet 300", "B 0:300 pot 600 bet 300", "C 3:0 pot 600 bet 300",
            "A 0:300 pot 900 bet 300", "B 2:500 pot 1400 bet 500", "A 0:500 pot 1900 bet 500",
            "B 0:500 pot 2400 bet 500", "A 0:500 pot 2900 bet 500", "B 0:500 pot 3400 bet 500"}));
    ASSERT_TRUE(dealer->WinnerList());
    // Equal by type and ranks; by suits along the straight (lowest card first) B's 9 of diamonds
    // beats A's 9 of clubs, so B stands first and A, the lower suit order, last.
    EXPECT_EQ(dealer->WinnerList()->winners, (std::vector<Player*>{b, a}));
    EXPECT_EQ(dealer->WinnerList()->winType, Model::HandType::Straight);
    EXPECT_EQ(a->PlayerGameResult(), (PlayerGameResult{true, 1700, Model::HandType::Straight}));
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 1700, Model::HandType::Straight}));
    EXPECT_FALSE(c->PlayerGameResult());  // folded seats get no result
    EXPECT_EQ(a->PlayerBalance(), 5100);
    EXPECT_EQ(b->PlayerBalance(), 4900);
    EXPECT_EQ(c->PlayerBalance(), 5000);
    EXPECT_EQ(dealer->FirstPlayerIndex(), 0);  // A: the last winner
    EXPECT_EQ(dealer->TopCardIndex(), 12);     // C got no cards after folding
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::GameCompleted);
    world.RunFor(5, DT);
    EXPECT_EQ(completed, 1);

    // The next game's dealer is the first playing seat after A.
    Start();
    EXPECT_TRUE(b->IsDealer());
    EXPECT_FALSE(a->IsDealer());
}

TEST_F(Dealer, WhenAllButOneFoldTheGameEndsAtOnceWithoutAShowdown) {
    Player* a = AddSeat("A");
    AddSeat("B");
    AddSeat("C");
    dealer->stacked =
        Deck("9c 9d Ac Ks Kh Qc Qs Qh Js Jh Ts Th 9h 9s Tc Td Jc Jd Qd Kc Kd Ah Ad As Tc");
    Script(a).script = {Bet(200)};
    Script(seats[1]).script = {Fold()};
    Script(seats[2]).script = {Fold()};
    const int chips = Chips();
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(dealer->TopCardIndex(), 6);
    EXPECT_EQ(a->PlayerGameResult(), (PlayerGameResult{true, 200, Model::HandType::None}));
    EXPECT_EQ(Chips(), chips);
    world.RunFor(10, DT);
    EXPECT_EQ(completed, 1);
}

// How a hand ends decides what it shows: a seat left alone in the hand takes the pot without
// showing anything (no hand type, its face-down card stays down), whether the others folded or
// were already out of chips; only a showdown names a hand and turns the cards up.
enum class Out { Live, Folds, Broke };
struct Ending {
    const char* name;
    std::vector<Out> others;  // the seats after A, who calls every round
    Model::HandType winType;
    bool faceDownShown;  // the face-down cards of the seats still in the hand
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

struct Endings : TableFixture, ::testing::WithParamInterface<Ending> {};

TEST_P(Endings, OnlyAShowdownNamesAHandAndTurnsTheFaceDownCardsUp) {
    const Ending& c = GetParam();
    Player* a = AddSeat("A");
    Script(a).script = {Call(), Call(), Call(), Call()};
    for (std::size_t i = 0; i < c.others.size(); ++i) {
        Player* s = AddSeat(std::string(1, static_cast<char>('B' + i)));
        if (c.others[i] == Out::Folds) Script(s).script = {Fold()};
        if (c.others[i] == Out::Live) Script(s).script = {Call(), Call(), Call(), Call()};
        if (c.others[i] == Out::Broke) {
            // What the single-player session leaves of a seat that lost its last chips in the
            // game before: out of the table, its round status as that game left it.
            s->SetPlayerBalance(0);
            s->StartPlaying();
            s->SetStatus(PlayerStatus::GameOver);
        }
    }
    // Dealt in seat order to the seats in the hand; with two of them A ends with a pair of aces
    // (one of them face down) and B with a king high.
    dealer->stacked = Deck("Ac Ts Ad 9h Kc Kd Qh Qc Jd 8s 9c 9d Jh Js Th Td Tc 9s Ah As");
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    ASSERT_TRUE(dealer->WinnerList());
    EXPECT_EQ(dealer->WinnerList()->winners, (std::vector<Player*>{a}));
    EXPECT_EQ(Model::HandTypeName(dealer->WinnerList()->winType), Model::HandTypeName(c.winType));
    EXPECT_EQ(a->PlayerGameResult(),
              (PlayerGameResult{true, static_cast<int>(dealer->TotalBet()), c.winType}));
    for (auto* s : seats) {
        if (s->Status() != PlayerStatus::Playing || s->RoundStatus() == PlayerRoundStatus::Folded)
            continue;
        SCOPED_TRACE(s->PlayerName());
        const auto views = s->GetPlayerAdapter()->Cards();
        ASSERT_GE(s->Cards().size(), 2u);
        for (std::size_t i = 0; i < s->Cards().size(); ++i) {
            EXPECT_TRUE(views[i]->Active()) << i;
            EXPECT_EQ(views[i]->FaceUp(), i > 0 || c.faceDownShown) << i;
        }
    }
    world.RunFor(5, DT);
    EXPECT_EQ(completed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dealer, Endings,
    ::testing::Values(
        Ending{"AllFoldToOneSeat", {Out::Folds, Out::Folds}, Model::HandType::None, false},
        Ending{"TheOthersBrokeAndTheLastOneFolds",
               {Out::Folds, Out::Broke, Out::Broke, Out::Broke},
               Model::HandType::None,
               false},
        Ending{"OneFoldsAndOneBroke", {Out::Folds, Out::Broke}, Model::HandType::None, false},
        Ending{"ARealShowdownOfTwo", {Out::Live}, Model::HandType::OnePair, true},
        Ending{"AShowdownOfTwoBesideABrokeSeat",
               {Out::Live, Out::Broke},
               Model::HandType::OnePair,
               true}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Nobody pays to sit in a game: when the first seat to act folds and leaves one seat, that seat
// takes a pot of nothing. The computer opponent does so in the first round one time in twenty
// when the other seat shows the same rank.
TEST_F(Dealer, TwoSeatsWhoseOpenerFoldsFirstSettleWithAnEmptyPot) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Script(a).script = {Fold()};  // A shows the ace and opens
    Script(b).script = {Call()};
    dealer->stacked = Deck("Ac Ts Ad 9h Kc Kd Qh Qc Jd 8s");
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(actions, (std::vector<std::string>{"A 3:0 pot 0 bet 100"}));
    EXPECT_EQ(dealer->TotalBet(), 0);
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 0, Model::HandType::None}));
    EXPECT_EQ(a->PlayerBalance() + b->PlayerBalance(), 10000);
}

// Every seat is dealt the same ranks (each round one rank in three suits), so every showdown
// shares the pot three ways; the bets are odd amounts, so most pots do not divide evenly. The pot
// goes back to the seats to the last chip, and the winners' parts differ by one chip at most, the
// larger ones going to the winners first in seat order from the last round's opener.
TEST_F(Dealer, OverManyGamesEveryChipOfEverySplitPotIsPaidOut) {
    for (const char* n : {"A", "B", "C"}) AddSeat(n);
    std::mt19937 random(11);
    auto roll = [&](int below) { return static_cast<int>(random() % below); };
    int games = 0, oddSplits = 0;
    for (int game = 0; game < 60; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        // Whatever the order within a round, every seat ends with a straight from nine to king.
        dealer->stacked = Deck("9c 9d 9h Tc Td Th Jc Jd Jh Qc Qd Qh Kc Kd Kh");
        for (auto* s : seats) {
            auto& script = Script(s).script;
            script.clear();
            for (int turn = 0; turn < 4; ++turn)
                script.push_back(roll(10) < 4 ? Bet(1 + roll(350)) : Call());
        }
        const int before = Chips();
        Start();
        if (dealer->ActivePlayers() < 2) break;  // the table is down to one seat with chips
        ASSERT_TRUE(PlayToTheEnd());
        ++games;
        const int pot = static_cast<int>(dealer->TotalBet());
        EXPECT_EQ(Chips(), before);
        const auto& winners = dealer->WinnerList()->winners;
        const int count = static_cast<int>(winners.size());
        EXPECT_EQ(count, 3);
        const int opener = dealer->CurrentRoundFirstPlayerRealIndex();
        const Player* first =
            *std::min_element(winners.begin(), winners.end(), [&](auto* x, auto* y) {
                return std::pair(x->Index() < opener, x->Index()) <
                       std::pair(y->Index() < opener, y->Index());
            });
        int paid = 0;
        for (auto* w : winners) {
            const int share = w->PlayerGameResult()->chips;
            paid += share;
            EXPECT_GE(share, pot / count);
            EXPECT_LE(share, pot / count + 1);
        }
        EXPECT_EQ(paid, pot);
        if (pot % count != 0) {
            ++oddSplits;
            EXPECT_EQ(first->PlayerGameResult()->chips, pot / count + 1) << first->PlayerName();
        }
        world.Step(DT);
    }
    EXPECT_GE(games, 20);
    EXPECT_GE(oddSplits, 10);
}

// The pauses of a game, measured from StartGame on a fine clock: two seconds before the first
// card, half a second per card, a second after the face-down round, half a second per card again
// and then the opener's turn.
TEST_F(Dealer, TheCourseOfAGameKeepsItsPauses) {
    constexpr double STEP = 0.005;
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Script(a).script = {Call(), Call(), Call(), Call()};
    Script(b).script = {Call(), Call(), Call(), Call()};
    dealer->stacked = Deck("9c 9d Ac Ks Kh Qc Qs Qh Js Jh");
    Start();
    const double started = world.TimeSinceStart();
    std::vector<double> dealt;  // when each card went out
    std::optional<double> firstTurn;
    while (!firstTurn && world.TimeSinceStart() - started < 10) {
        world.Step(STEP);
        while (static_cast<int>(dealt.size()) < dealer->TopCardIndex())
            dealt.push_back(world.TimeSinceStart() - started);
        if (a->Turning() || b->Turning()) firstTurn = world.TimeSinceStart() - started;
    }
    struct Case {
        const char* what;
        std::optional<double> at;
        double expected;
    };
    auto card = [&](std::size_t i) {
        return i < dealt.size() ? std::optional(dealt[i]) : std::nullopt;
    };
    const Case cases[] = {
        {"the face-down card to the dealer", card(0), 2.0},
        {"the face-down card to the other seat", card(1), 2.5},
        {"the first face-up card", card(2), 4.0},
        {"the other seat's first face-up card", card(3), 4.5},
        {"the opener's turn", firstTurn, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.at);
        EXPECT_NEAR(*c.at, c.expected, STEP * 1.5);
    }
    EXPECT_EQ(dealt.size(), 4u);
}

TEST_F(Dealer, ATurnThatRunsOutFoldsTheSeatAfterTheTurnTime) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    dealer->stacked =
        Deck("9c 9d Ks Kh Qs Qh Js Jh Ts Th 9h 9s Tc Td Jc Jd Qd Kc Kd Ah Ad As Ac Qc Tc");
    Script(b).script = {Call(), Call(), Call(), Call()};  // A does nothing
    Start();
    ASSERT_TRUE(world.RunUntil([&] { return a->Turning(); }, 30, DT));
    const double started = world.TimeSinceStart();
    float lastElapsed = 0;
    ASSERT_TRUE(world.RunUntil(
        [&] {
            if (a->Turning()) lastElapsed = dealer->TurnTimeElapsed();
            return !a->Turning();
        },
        40, DT));
    EXPECT_NEAR(world.TimeSinceStart() - started, GameDealer::TurnTime(), 0.1);
    EXPECT_NEAR(lastElapsed, GameDealer::TurnTime(), 0.1);
    EXPECT_EQ(a->RoundStatus(), PlayerRoundStatus::Folded);
    EXPECT_EQ(a->LastTurnAction(), (TurnAction{TurnActionType::Fold, 0}));
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_TRUE(b->PlayerGameResult()->isWin);
}

TEST_F(Dealer, AnAllInOpenerIsSkippedAndLaterRoundsDealWithoutBetting) {
    Player* a = AddSeat("A", 300);
    Player* b = AddSeat("B");
    Player* c = AddSeat("C");
    dealer->stacked =
        Deck("9c 9d Ac Ks Kh Qc Qs Qh Jc Js Jh Tc Ts Th 9h 9s Td Jd Qd Kc Kd Ah Ad As Tc");
    Script(a).script = {Bet(300)};  // all of it: goes all in
    Script(b).script = {Call(), Call(), Call(), Call()};
    Script(c).script = {Call(), Fold()};
    const int chips = Chips();
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_TRUE(a->IsAllIn());
    EXPECT_EQ(a->PlayerCurretBet(), 300);
    // Round 1: A all in, B and C call. Round 2: A opens but is all in, so B then C. Then only B
    // can bet: the rest is dealt without betting.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"A 4:300 pot 300 bet 300", "B 0:300 pot 600 bet 300",
                                        "C 0:300 pot 900 bet 300", "B 0:300 pot 1200 bet 300",
                                        "C 3:0 pot 1200 bet 300"}));
    EXPECT_EQ(a->Cards().size(), 5u);
    EXPECT_EQ(b->Cards().size(), 5u);
    EXPECT_EQ(Chips() + 1200 % 2, chips);  // two winners at most; nothing lost here
}

TEST_F(Dealer, FiveSeatsWithoutEightsDealTheSharedLastCardAndSayIt) {
    for (const char* n : {"A", "B", "C", "D", "E"})
        Script(AddSeat(n)).script = {Call(), Call(), Call(), Call()};
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(dealer->TopCardIndex(), 25);
    EXPECT_EQ(messages, (std::vector<std::string>{GameDealer::LAST_CARD_MESSAGE}));
    const auto deck = dealer->CurrentGameCardsOrder();
    EXPECT_EQ(deck[23], deck[24]);
    for (auto* s : seats) EXPECT_EQ(s->Cards().size(), 5u);
}

TEST_F(Dealer, TwoSeatsWithEightsDealTenCards) {
    dealer->SetIncludeEight(true);
    for (const char* n : {"A", "B"}) Script(AddSeat(n)).script = {Call(), Call(), Call(), Call()};
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(dealer->TopCardIndex(), 10);
    EXPECT_EQ(dealer->CurrentGameCardsOrder().size(), 28u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Dealer, StartingWithFewerThanTwoSeatsStartsNothing) {
    AddSeat("A");
    Player* b = AddSeat("B", 50);  // below the minimum bet: out at the reset
    Start();
    EXPECT_EQ(b->Status(), PlayerStatus::GameOver);
    world.RunFor(5, DT);
    EXPECT_EQ(dealer->PlayStatus(), GamePlayStatus::None);
    EXPECT_EQ(completed, 0);
}

TEST(DealerIndices, DifferenceTurn) {
    EXPECT_EQ(GameDealer::DifferenceTurn(3, 1, 5), 3);
    EXPECT_EQ(GameDealer::DifferenceTurn(1, 3, 5), 2);
    EXPECT_EQ(GameDealer::DifferenceTurn(2, 2, 5), 0);
}

}  // namespace
}  // namespace tabletest
