// Chips are neither made nor lost: over many games the computer plays, and over commands drawn at
// random, right or wrong, of both rule sets and both decks.
#include "cards/deck.h"
#include "engine/random.h"
#include "rules_fixture.h"
#include "table/rules/computer_table.h"

namespace rulestest {
namespace {

// Five names with 5,000 chips each put 25,000 chips on the table, the total the test below holds
// the games to.
ComputerTableOptions Options(RuleSet rules, bool eights, std::uint64_t seed) {
    ComputerTableOptions o;
    o.config = {rules, 100, 20 * SECOND, eights};
    o.names = {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"};
    o.balance = 5000;
    o.seed = seed;
    return o;
}

// Each pair of rule set and deck gets ten seeds of up to 400 games, fewer when NextGame returns
// false. After each game the balances must still total 25,000, and both the seats' results and the
// pots must add up to the settled pot.
TEST(Conservation, TheComputersGamesKeepEveryChip) {
    for (auto rules : {RuleSet::Seed, RuleSet::Standard})
        for (bool eights : {false, true}) {
            SCOPED_TRACE(std::string(RuleSetName(rules)) + (eights ? " with eights" : ""));
            int games = 0, showdowns = 0, sidePots = 0;
            for (std::uint64_t seed = 1; seed <= 10; ++seed) {
                ComputerTable table(Options(rules, eights, seed));
                PlayedGame g;
                for (int i = 0; i < 400 && table.NextGame(g); ++i) {
                    ++games;
                    showdowns += g.settled.showdown ? 1 : 0;
                    sidePots += g.settled.potCount > 1 ? 1 : 0;
                    Chips balances = 0, paid = 0, pots = 0;
                    for (const auto& seat : table.Table().seats) {
                        ASSERT_GE(seat.balance, 0);
                        balances += seat.balance;
                    }
                    // A seat without a result adds nothing.
                    for (const auto& r : g.settled.results) paid += r ? r->chips : 0;
                    for (int p = 0; p < g.settled.potCount; ++p) pots += g.settled.pots[p].amount;
                    ASSERT_EQ(balances, 5 * 5000) << "seed " << seed << " game " << i + 1;
                    ASSERT_EQ(paid, g.settled.pot);
                    ASSERT_EQ(pots, g.settled.pot);
                }
            }
            // These counts keep the test from passing on hardly any play: of at most 4,000 games
            // for a pair, more than 1,000 must have been played.
            EXPECT_GT(games, 1000);
            // The computer folds to the least sign of a better hand: few games are shown down.
            EXPECT_GT(showdowns, 10);
            if (rules == RuleSet::Standard) {
                EXPECT_GT(sidePots, 2);
            }
        }
}

// Draws commands of every kind for random seats, amounts and times. Whatever is refused changes
// nothing; whatever is taken keeps the chips at the table equal to what sat down minus what left.
class RandomDriver {
  public:
    // The table's deck setting is also kept in _eights, so that Draw can deal the matching deck
    // or, at times, the other one.
    RandomDriver(RuleSet rules, bool eights, std::uint64_t seed)
        : _t(NewTable({rules, 100, 20 * SECOND, eights})), _random(seed), _eights(eights) {}

    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            // The full copy is what lets a refused command be shown to have left the table as it
            // was.
            const TableState before = _t;
            const std::size_t eventsBefore = _events.size();
            // Times reach from a second before the table's clock to 25 seconds after it. A turn
            // lasts 20 seconds, so some commands come too early and some after the deadline.
            const Command command{_t.clock + _random.Range(-1'000'000, 25'000'000), Draw()};
            if (const auto refused = Apply(_t, command, _events)) {
                ASSERT_TRUE(_t == before) << refused->reason;
                ASSERT_EQ(_events.size(), eventsBefore);
                continue;
            }
            ++_taken;
            // Starts again at 0 for each command, so the order of times is checked only among the
            // events of one command.
            Micros last = 0;
            for (std::size_t e = eventsBefore; e < _events.size(); ++e) {
                Account(_events[e]);
                ASSERT_GE(EventTime(_events[e]), last);
                last = EventTime(_events[e]);
            }
            Check();
            // A failed ASSERT in Check returns from Check alone, so the loop has to ask for the
            // failure to stop here.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    int Taken() const { return _taken; }
    int Games() const { return _t.game.number; }
    int Settled() const { return _settled; }
    int SidePots() const { return _sidePots; }

  private:
    CommandBody Draw() {
        // Now and then the seat comes from a range that starts at -1, to try numbers that are no
        // seat.
        const int seat = _random.Range(0, 10) == 0 ? _random.Range(-1, 7) : Likely();
        // Numbers above 7 fall to the default, so a call comes up more often than any other
        // command and hands get played on.
        switch (_random.Range(0, 12)) {
            case 0:
                return Join{seat, _random.Range(0, 8), "Seat", Amount()};
            case 1:
                if (_random.Range(0, 4) == 0) return Leave{seat};
                return Chat{seat, "hello"};
            case 2: {
                auto cards =
                    ZidoDizi::ShuffledDeck(_random.Range(0, 20) ? _eights : !_eights, _random);
                return Deal{Deck(cards.Span())};
            }
            case 3:
                return Bet{seat, Amount()};
            case 4:
                return Rise{seat, Amount()};
            case 5:
                return AllIn{seat};
            case 6:
                return Fold{seat};
            case 7:
                return TimeOut{seat};
            default:
                return Call{seat};
        }
    }
    // Mostly the seat on turn, so that games get played.
    int Likely() {
        // game.current is used only while a game runs. Even then another seat is drawn at times,
        // to try commands out of turn.
        if (_t.Running() && _random.Range(0, 4) != 0) return _t.game.current;
        return _random.Range(0, MAX_SEATS);
    }
    // Amounts lie around the limits: zero and negative ones, the whole balance of the seat on
    // turn, and one chip more than that. The balance is that seat's even when the command is for
    // another.
    Chips Amount() {
        const Chips balance = _t.Running() ? _t.seats[_t.game.current].balance : 5000;
        switch (_random.Range(0, 6)) {
            case 0:
                return _random.Range(-5, 5);
            case 1:
                return balance;
            case 2:
                return balance + 1;
            case 3:
                return _random.Range(1, 30) * 100;
            default:
                return _random.Range(1, 1000);
        }
    }
    // Keeps _inPlay from the events alone, so Check compares the table with a separate count. Bets
    // and winnings only move chips within the table and leave it unchanged.
    void Account(const Event& e) {
        if (const auto* j = std::get_if<SeatJoined>(&e)) _inPlay += j->balance;
        if (const auto* l = std::get_if<SeatLeft>(&e)) _inPlay -= l->balance;
        if (const auto* s = std::get_if<GameSettled>(&e)) {
            ++_settled;
            _sidePots += s->potCount > 1 ? 1 : 0;
        }
    }
    // Two seats that joined with 5,000 each and put in 100 each hold 4,900 and 4,900 with 200 in
    // the pot, which is again 10,000.
    void Check() {
        Chips chips = _t.Running() ? _t.game.pot : 0;
        for (const auto& seat : _t.seats) {
            ASSERT_GE(seat.balance, 0);
            ASSERT_LE(seat.cardCount, MAX_CARDS);
            // A seat that has left may still be occupied, but its chips were already taken off
            // _inPlay by SeatLeft.
            if (seat.occupied && !seat.left) chips += seat.balance;
        }
        ASSERT_EQ(chips, _inPlay);
        // What follows holds only during a game: the seat on turn can still act, and at least two
        // seats are in the hand.
        if (!_t.Running()) return;
        const Seat& onTurn = _t.seats[_t.game.current];
        ASSERT_TRUE(onTurn.InHand());
        ASSERT_FALSE(onTurn.allIn);
        ASSERT_EQ(_t.game.deadline, _t.game.turnStarted + _t.config.turnTime);
        ASSERT_GE(_t.InHandCount(), 2);
    }

    TableState _t;
    std::vector<Event> _events;
    engine::Random _random;
    bool _eights;
    Chips _inPlay = 0;
    int _taken = 0;
    int _settled = 0;
    int _sidePots = 0;
};

// Twenty drivers, five seeds for each pair of rule set and deck, take 20,000 steps each. The
// minimum counts show that enough of the random commands were accepted to finish games, and side
// pots are asked for only under the standard rules.
TEST(Conservation, RandomCommandsNeverBreakTheAccounts) {
    for (auto rules : {RuleSet::Seed, RuleSet::Standard})
        for (bool eights : {false, true})
            for (std::uint64_t seed = 1; seed <= 5; ++seed) {
                SCOPED_TRACE(std::string(RuleSetName(rules)) + (eights ? " with eights" : "") +
                             " seed " + std::to_string(seed));
                RandomDriver driver(rules, eights, seed);
                driver.Run(20000);
                if (::testing::Test::HasFatalFailure()) return;
                EXPECT_GT(driver.Settled(), 50);
                if (rules == RuleSet::Standard) {
                    EXPECT_GT(driver.SidePots(), 5);
                }
            }
}

}  // namespace
}  // namespace rulestest
