// A table on this device under the standard betting: a raise reopens the betting, a round with
// nothing to call is checked round, and a seat all in for less than the others plays for the main
// pot only while the others' further chips make a side pot.
#include "table_fixture.h"

namespace tabletest {
namespace {

using StandardBetting = TableFixture;

TEST_F(StandardBetting, ARaiseReopensTheBettingChecksGoRoundAndAShortAllInMakesASidePot) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    Player* c = AddSeat("C", 1000);
    dealer->stacked = Deck(STANDARD_DECK);
    dealer->SetRuleSet(Rules::RuleSet::Standard);
    // What A has to call each time its turn comes, read as the controls read it.
    std::vector<int> aToCall;
    auto noting = [&](std::function<void(Player&)> move) {
        return [&aToCall, move](Player& p) {
            aToCall.push_back(GameDealer::Instance()->ToCall());
            move(p);
        };
    };
    Script(a).script = {noting(Bet(100)), noting(Call()), noting(Call()), noting(Call()),
                        noting(Call())};
    Script(b).script = {Rise(300), Call(), Call(), Bet(500)};
    Script(c).script = {Call(), Call(), AllIn()};
    Start();
    ASSERT_TRUE(dealer->RunsRules());
    EXPECT_EQ(dealer->RulesTable()->config.rules, Rules::RuleSet::Standard);
    ASSERT_TRUE(PlayToTheEnd());

    EXPECT_EQ(actions, (std::vector<std::string>{
                           // Round 1: B's raise gives A a second turn.
                           "A 1:100 pot 100 bet 100", "B 2:300 pot 400 bet 300",
                           "C 0:300 pot 700 bet 300", "A 0:200 pot 900 bet 300",
                           // Round 2 starts from nothing, and everybody checks.
                           "B 5:0 pot 900 bet 0", "C 5:0 pot 900 bet 0", "A 5:0 pot 900 bet 0",
                           // Round 3: C is all in for the 700 it has left.
                           "C 4:700 pot 1600 bet 700", "A 0:700 pot 2300 bet 700",
                           "B 0:700 pot 3000 bet 700",
                           // Round 4: C cannot bet; A and B play on for a side pot.
                           "B 1:500 pot 3500 bet 500", "A 0:500 pot 4000 bet 500"}));
    EXPECT_EQ(aToCall, (std::vector<int>{0, 200, 0, 700, 500}));

    // C's four nines take the main pot of 3,000; B's full house the side pot of 1,000.
    EXPECT_EQ(dealer->TotalBet(), 4000);
    EXPECT_EQ(c->PlayerGameResult(), (PlayerGameResult{true, 3000, Model::HandType::FourOfAKind}));
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 1000, Model::HandType::FullHouse}));
    EXPECT_EQ(a->PlayerGameResult(), PlayerGameResult::Loss());
    EXPECT_EQ(a->PlayerBalance(), 3500);
    EXPECT_EQ(b->PlayerBalance(), 4500);
    EXPECT_EQ(c->PlayerBalance(), 3000);
    EXPECT_EQ(dealer->WinnerList()->winners, (std::vector<Player*>{c}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Side pot of 1,000 to B"}));
    for (auto* s : seats)
        EXPECT_EQ(dealer->RulesTable()->seats[s->Index()].balance, s->PlayerBalance());
}

// A call pays what the seat still owes this round, which can be less than its balance while the
// round's level is more.
TEST_F(StandardBetting, ACallPaysWhatTheSeatOwesNotTheRoundsLevel) {
    Player* a = AddSeat("A");
    Player* b = AddSeat("B", 350);
    dealer->stacked = Deck(STANDARD_DECK);
    dealer->SetRuleSet(Rules::RuleSet::Standard);
    Script(a).script = {Rise(300), Call(), Call()};
    Script(b).script = {Bet(100), Call(), AllIn()};
    Start();
    ASSERT_TRUE(PlayToTheEnd());
    EXPECT_EQ(actions,
              (std::vector<std::string>{// B's ace opens round 1, A's king round 2.
                                        "B 1:100 pot 100 bet 100", "A 2:300 pot 400 bet 300",
                                        "B 0:200 pot 600 bet 300",  // 200 owed of the 250 held
                                        "A 5:0 pot 600 bet 0", "B 4:50 pot 650 bet 50",
                                        "A 0:50 pot 700 bet 50"}));
    EXPECT_EQ(b->PlayerGameResult(), (PlayerGameResult{true, 700, Model::HandType::OnePair}));
    EXPECT_EQ(b->PlayerBalance(), 700);
    EXPECT_EQ(a->PlayerBalance(), 4650);
    EXPECT_TRUE(messages.empty());  // one pot
}

}  // namespace
}  // namespace tabletest
