#include "app/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "session/level_manager.h"
#include "table/game_dealer.h"

namespace {

using namespace ZidoDizi;

// The table replayed from its seed is the oracle: any change in how games play shows up here.
// Regenerate on purpose only: scripts/regenerate-golden.sh
TEST(Simulation, TheGoldenRunPlaysTheSameGamesLineByLine) {
    std::ifstream in(std::string(GOLDEN_DIR) + "/simulate_seed7_300.txt");
    ASSERT_TRUE(in) << "golden file missing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    ASSERT_EQ(expected.size(), 300u);

    app::Simulation sim({7, false, 1.0 / 30.0, nullptr});
    app::GameRecord record;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sim.NextGame(record)) << "the table ended early at game " << i + 1;
        ASSERT_EQ(record.ToLine(), expected[i]) << "first difference at game " << i + 1;
    }
}

// Many tables with different seeds, checking what must hold after every game.
TEST(Simulation, SoakInvariantsHoldOverTwoThousandGames) {
    int games = 0;
    for (std::uint64_t seed = 1000; games < 2000; ++seed) {
        int settled = 0;
        int startChips = -1;
        std::vector<std::string> problems;
        auto check = [&](GameDealer& d) {
            ++settled;
            const auto* driver = LevelManager::Instance();
            if (driver->GameCount() != settled) problems.push_back("settled twice or never");
            const auto& winners = d.WinnerList();
            if (!winners || winners->winners.empty()) problems.push_back("no winner");
            int chips = 0;
            std::size_t cards = 0;
            for (auto* p : d.Players()) {
                if (p->PlayerBalance() < 0) problems.push_back("negative balance");
                chips += p->PlayerBalance();
                if (winners->winType == Model::HandType::None ||
                    p->Status() != PlayerStatus::Playing ||
                    p->RoundStatus() == PlayerRoundStatus::Folded)
                    continue;
                if (cards && p->Cards().size() != cards) problems.push_back("uneven hands");
                cards = p->Cards().size();
            }
            // Nobody buys in or cashes out during a single-player table: every chip of every pot
            // goes back to a seat.
            if (startChips < 0) startChips = chips;
            if (chips != startChips) problems.push_back("chips not conserved");
        };
        // A coarse step: the invariants do not depend on it, and the sanitizer build is slow.
        app::Simulation sim({seed, seed % 2 == 0, 0.25, check});
        app::GameRecord record;
        for (int i = 0; i < 100 && games < 2000 && sim.NextGame(record); ++i) {
            ++games;
            // Seen from outside: a hand type only with a showdown, and a face-down card only
            // without one, never the winner's.
            if (record.showdown == (record.winType == Model::HandType::None))
                problems.push_back("game " + std::to_string(record.number) +
                                   ": hand type and showdown disagree");
            for (const auto& [name, cards] : record.shown) {
                const bool won = std::find(record.winners.begin(), record.winners.end(), name) !=
                                 record.winners.end();
                if (won && cards.empty()) problems.push_back(name + " won with no cards shown");
                for (std::size_t c = 0; c < cards.size(); ++c)
                    if ((cards[c] == app::GameRecord::FACE_DOWN) != (c == 0 && !record.showdown))
                        problems.push_back("game " + std::to_string(record.number) + ": " + name +
                                           " card " + std::to_string(c) + " shows " + cards[c]);
            }
        }
        ASSERT_TRUE(problems.empty()) << "seed " << seed << ": " << problems.front();
    }
}

// Every game of the single-player table goes through the table's rules, and what the seats and
// the dealer show at the settlement is what the rules hold.
TEST(Simulation, EveryGameGoesThroughTheTableRules) {
    for (const bool includeEight : {false, true}) {
        SCOPED_TRACE(includeEight ? "with eights" : "without eights");
        int settled = 0;
        std::vector<std::string> problems;
        auto check = [&](GameDealer& d) {
            ++settled;
            const auto& table = d.RulesTable();
            if (!d.RunsRules() || !table || table->Running()) {
                problems.push_back("game " + std::to_string(settled) + " without the rules");
                return;
            }
            if (table->game.pot != static_cast<Rules::Chips>(d.TotalBet()))
                problems.push_back("pot differs");
            for (auto* p : d.Players()) {
                const auto& seat = table->seats[static_cast<std::size_t>(p->Index())];
                if (seat.occupied && seat.balance != p->PlayerBalance())
                    problems.push_back(p->PlayerName() + "'s balance differs");
            }
            const int lastWinner = d.WinnerList()->winners.back()->Index();
            if (table->lastWinner != lastWinner) problems.push_back("last winner differs");
        };
        app::Simulation sim({11, includeEight, 0.1, check});
        app::GameRecord record;
        int games = 0;
        while (games < 150 && sim.NextGame(record)) ++games;
        EXPECT_GE(settled, 20);
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
}

}  // namespace
