// The computer opponent's decision from what its seat may see, and its moves under each rule set.
#include "table/rules/computer_opponent.h"

#include "rules_fixture.h"

namespace rulestest {
namespace {

using Kind = ComputerChoice::Kind;

// Hands out the numbers it was given and counts what was asked.
class ScriptedChance : public Chance {
  public:
    int below = 5;
    float between = 0;
    int belowDraws = 0;
    float low = 0, high = 0;

    int Below(int count) override {
        EXPECT_EQ(count, 20);
        ++belowDraws;
        return below;
    }
    float Between(float l, float h) override {
        low = l;
        high = h;
        return between;
    }
};

// Seats in a game of `round` whose cards after a face-down nine of clubs are these; seat 0 is on
// turn.
TableState Showing(int round, const std::vector<std::string>& faceUp, RuleSet rules = RuleSet::Seed,
                   Chips currentBet = 100) {
    TableState t = NewTable({rules, 100, 20 * SECOND, false});
    for (std::size_t i = 0; i < faceUp.size(); ++i) {
        Seat& seat = t.seats[i];
        seat.occupied = seat.inGame = true;
        seat.balance = 5000;
        for (const auto& card : Cs("9c " + faceUp[i])) seat.cards[seat.cardCount++] = card;
    }
    t.game.phase = GamePhase::Turn;
    t.game.round = round;
    t.game.current = t.game.opener = 0;
    t.game.deadline = t.config.turnTime;
    t.game.currentBet = currentBet;
    t.game.minRaise = 100;
    return t;
}

TEST(ComputerOpponent, DecidesFromTheVisibleValues) {
    struct Case {
        const char* name;
        int round;
        std::vector<std::string> faceUp;  // seat 0 first
        ComputerChoice expected;
        CommandBody command;  // under the seed rules, the current bet 100
    };
    const Case cases[] = {
        {"ace against nine and ten", 1, {"As", "9h", "Td"}, {Kind::Call, 0}, Call{0}},
        {"kings against 19 and 23", 2, {"Ks Kh", "9h Td", "Jc Qd"}, {Kind::Bet, 1}, Bet{0, 100}},
        {"pair against a suited pair", 2, {"Ks Kh", "9h Th"}, {Kind::Fold, 0}, Fold{0}},
        {"equal values in round 2", 2, {"Ks Qh", "Kd Qc"}, {Kind::Fold, 0}, Fold{0}},
        {"margin 300", 3, {"9s Td Jh", "9h 9d Qc"}, {Kind::Bet, 2}, Bet{0, 200}},
        {"margin 299", 3, {"9s Td Jh", "9h 9d Kc"}, {Kind::Bet, 1}, Bet{0, 100}},
        // A flush of 29 (629) against a straight of 30 (530).
        {"margin 99", 3, {"8s 9s Qs", "9h Td Jc"}, {Kind::Call, 0}, Call{0}},
        {"margin 500", 3, {"9s Ts Js", "Th Td Tc"}, {Kind::Bet, 3}, Bet{0, 300}},
        {"margin 700", 3, {"9s Ts Js", "9h 9d Qc"}, {Kind::Bet, 5}, Bet{0, 500}},
        {"fourth card not counted", 4, {"Ks Qh Jd 9d", "Kd Qc Jh Kh"}, {Kind::Fold, 0}, Fold{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TableState t = Showing(c.round, c.faceUp);
        ScriptedChance chance;
        const SeatView view(t, 0);
        const auto choice = DecideComputerMove(view, chance);
        EXPECT_EQ(choice, c.expected);
        EXPECT_EQ(ComputerCommand(view, choice), c.command);
        // Nothing is drawn unless nobody shows less in the first round.
        EXPECT_EQ(chance.belowDraws, 0);
    }
}

// The face-down cards are the one thing a view keeps back: its own seat's is there, the others'
// are not.
TEST(ComputerOpponent, ASeatSeesItsOwnFaceDownCardAndTheOthersFaceUpCards) {
    const TableState t = Showing(2, {"Ks Kh", "9h Td"});
    const SeatView view(t, 0);
    EXPECT_EQ(std::vector<Card>(view.OwnCards().begin(), view.OwnCards().end()), Cs("9c Ks Kh"));
    EXPECT_EQ(std::vector<Card>(view.FaceUp(1).begin(), view.FaceUp(1).end()), Cs("9h Td"));
    EXPECT_EQ(view.ToCall(), 100);
}

TEST(ComputerOpponent, FoldedAndAbsentSeatsDoNotCount) {
    TableState t = Showing(2, {"9s Td", "As Ah", "Kd Kh"});
    t.seats[1].folded = true;
    t.seats[2].left = true;
    ScriptedChance chance;
    // Nobody in the hand shows anything: as with nobody showing less, a fold after round 1.
    EXPECT_EQ(DecideComputerMove(SeatView(t, 0), chance), (ComputerChoice{Kind::Fold, 0}));
}

// With nobody showing less, the first round calls unless the draw of 0 to 19 is 0.
TEST(ComputerOpponent, WithNobodyShowingLessItCallsUnlessItDrawsZero) {
    const TableState t = Showing(1, {"Ks", "Kd"});
    for (int drawn : {0, 1, 19}) {
        ScriptedChance chance;
        chance.below = drawn;
        EXPECT_EQ(DecideComputerMove(SeatView(t, 0), chance).kind,
                  drawn == 0 ? Kind::Fold : Kind::Call);
        EXPECT_EQ(chance.belowDraws, 1);
    }
}

TEST(ComputerOpponent, ThinksBetweenAFifthAndTwoFifthsOfTheTurn) {
    ScriptedChance chance;
    chance.between = 5.25f;
    EXPECT_EQ(ComputerThinkingTime(20 * SECOND, chance), 5'250'000);
    EXPECT_EQ(chance.low, 4.0f);
    EXPECT_EQ(chance.high, 8.0f);
}

// How a choice becomes a move the table takes.
TEST(ComputerOpponent, MovesAsTheRulesAllow) {
    struct Case {
        const char* name;
        RuleSet rules;
        Chips currentBet;  // standard: the round's level, seat 0 not in it yet
        Chips balance;
        bool raised;
        ComputerChoice choice;
        CommandBody expected;
    };
    const Case cases[] = {
        {"seed: twice the current bet",
         RuleSet::Seed,
         300,
         5000,
         false,
         {Kind::Bet, 2},
         Bet{0, 600}},
        {"seed: a bet reaching the balance",
         RuleSet::Seed,
         300,
         600,
         false,
         {Kind::Bet, 2},
         AllIn{0}},
        {"seed: a fold is a fold", RuleSet::Seed, 100, 5000, false, {Kind::Fold, 0}, Fold{0}},
        {"standard: opening a round",
         RuleSet::Standard,
         0,
         5000,
         false,
         {Kind::Bet, 2},
         Bet{0, 200}},
        {"standard: a raise",
         RuleSet::Standard,
         300,
         5000,
         false,
         {Kind::Bet, 2},
         Rise{0, 300 + 600}},
        {"standard: one raise a round",
         RuleSet::Standard,
         300,
         5000,
         true,
         {Kind::Bet, 2},
         Call{0}},
        {"standard: a raise reaching the balance",
         RuleSet::Standard,
         300,
         800,
         false,
         {Kind::Bet, 2},
         AllIn{0}},
        {"standard: no fold with nothing to call",
         RuleSet::Standard,
         0,
         5000,
         false,
         {Kind::Fold, 0},
         Call{0}},
        {"standard: a fold against a bet",
         RuleSet::Standard,
         300,
         5000,
         false,
         {Kind::Fold, 0},
         Fold{0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableState t = Showing(2, {"Ks Kh", "9h Td"}, c.rules, c.currentBet);
        t.seats[0].balance = c.balance;
        t.seats[0].raised = c.raised;
        const CommandBody command = ComputerCommand(SeatView(t, 0), c.choice);
        EXPECT_EQ(command, c.expected);
        // And the table takes it.
        std::vector<Event> events;
        const auto refused = Apply(t, {t.game.turnStarted + SECOND, command}, events);
        EXPECT_FALSE(refused) << refused->reason;
    }
}

}  // namespace
}  // namespace rulestest
