// The table rules against the World-driven table, under either rule set: the same seed gives
// both the same deck orders and the same decisions, so every game must end the same, line by line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "app/rules_results.h"
#include "app/simulation.h"
#include "engine/json.h"
#include "session/single_player/level_manager.h"
#include "table/rules/computer_table.h"
#include "table/rules/game_record.h"

namespace {

using namespace ZidoDizi;
using SinglePlayer = ZidoDizi::SinglePlayer::LevelManager;

// The single-player table `simulate` sits at: the first stake level, five seats.
Rules::ComputerTableOptions SimulatedTable(std::uint64_t seed, bool includeEight,
                                           Rules::RuleSet rules) {
    const auto stake = RoomInfos::BuiltIn().front();
    Rules::ComputerTableOptions o;
    o.config.rules = rules;
    o.config.minBet = stake.MinBet();
    o.config.turnTime =
        static_cast<Rules::Micros>(GameSettings::BuiltIn().PlayerTurnTime()) * Rules::SECOND;
    o.config.includeEight = includeEight;
    o.names = {SinglePlayer::HUMAN_NAME};
    for (int i = 1; i < Rules::MAX_SEATS; ++i)
        o.names.push_back(SinglePlayer::AI_NAME_PREFIX + std::to_string(i));
    o.balance = stake.Chips();
    o.seed = seed;
    return o;
}

struct Agreement {
    int games = 0;
    std::string firstDifference;
};

// Plays one table both ways to its end (or `limit` games) and compares every game. The World's
// frame length changes when things happen, never what: a coarse step plays the same games.
Agreement Compare(std::uint64_t seed, bool includeEight, int limit, double step,
                  Rules::RuleSet ruleSet = Rules::RuleSet::Seed) {
    Agreement a;
    app::Simulation world(
        {seed, includeEight, step, nullptr, std::string(Rules::RuleSetName(ruleSet))});
    Rules::ComputerTable rules(SimulatedTable(seed, includeEight, ruleSet));
    app::GameRecord expected;
    Rules::PlayedGame played;
    while (a.games < limit) {
        const bool worldPlayed = world.NextGame(expected);
        const bool rulesPlayed = rules.NextGame(played);
        if (worldPlayed != rulesPlayed) {
            a.firstDifference =
                "one table ended after " + std::to_string(a.games) + " games, the other went on";
            return a;
        }
        if (!worldPlayed) return a;
        const std::string got =
            app::SimulatedResult(played.record.game, played.settled, rules.Table()).ToLine();
        if (got != expected.ToLine()) {
            a.firstDifference = "World:  " + expected.ToLine() + "\nrules:  " + got;
            return a;
        }
        ++a.games;
    }
    return a;
}

TEST(EngineAgreement, TheSeedRulesPlayTheGoldenRunGameForGame) {
    const auto a = Compare(7, false, 300, 1.0 / 30.0);
    EXPECT_EQ(a.firstDifference, "");
    EXPECT_EQ(a.games, 300);
}

// Tables often run to thousands of games; the first few hundred of each, of both decks, on a
// quarter-second step (still two frames to every deal) keep this to seconds, about fifty in the
// sanitizer build, where the World's frames are most of it. Whole tables of seeds 1 to 40 agree
// too, 404,673 games, in over ten minutes.
TEST(EngineAgreement, TablesOfBothDecksPlayAlike) {
    int games = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        const bool eights = seed % 2 == 0;
        SCOPED_TRACE("seed " + std::to_string(seed) + (eights ? " with eights" : " without"));
        const auto a = Compare(seed, eights, 250, 0.25);
        EXPECT_EQ(a.firstDifference, "") << "after " << a.games << " equal games";
        games += a.games;
    }
    EXPECT_GT(games, 1500);
}

// Under the standard betting the World's computer seats ask the rules' computer opponent, and its
// dealer plays back raises that reopen the betting, checks and side pots as the rules settle them.
TEST(EngineAgreement, TheStandardRulesPlayAlikeInTheWorld) {
    int games = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const bool eights = seed % 2 == 0;
        SCOPED_TRACE("seed " + std::to_string(seed) + (eights ? " with eights" : " without"));
        const auto a = Compare(seed, eights, 150, 0.25, Rules::RuleSet::Standard);
        EXPECT_EQ(a.firstDifference, "") << "after " << a.games << " equal games";
        games += a.games;
    }
    EXPECT_GT(games, 500);
}

// What a command prints, and its exit status.
std::pair<std::string, int> Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The games `simulate --record` writes, from the single-player table's own dealer, re-run with
// `shortstud replay` to the very lines `simulate --json` printed for them, with and without the
// eights and under the standard betting. A record of a newer version is refused with a clear
// message and the status of bad input, and the records beside it are still replayed.
TEST(EngineAgreement, RecordedGamesReplayToWhatSimulatePrints) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("shortstud-replay-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string program = SHORTSTUD_PROGRAM;
    constexpr int GAMES = 30;
    for (const std::string deck : {"", " --eights", " --rules standard"}) {
        SCOPED_TRACE("simulate" + deck);
        const fs::path records = dir / (deck.empty()          ? "nines"
                                        : deck == " --eights" ? "eights"
                                                              : "standard");
        const auto [simulated, simulateStatus] =
            Output(program + " simulate --seed 7 --games " + std::to_string(GAMES) + deck +
                   " --json --record '" + records.string() + "'");
        ASSERT_EQ(simulateStatus, 0);
        ASSERT_EQ(std::count(simulated.begin(), simulated.end(), '\n'), GAMES);
        std::string files;
        for (int i = 1; i <= GAMES; ++i)
            files += " '" + (records / ("game-" + std::to_string(i) + ".json")).string() + "'";
        const auto [replayed, replayStatus] = Output(program + " replay" + files);
        EXPECT_EQ(replayStatus, 0);
        EXPECT_EQ(replayed, simulated);

        if (!deck.empty()) continue;
        std::string text;
        {
            std::ifstream first(records / "game-1.json");
            text.assign(std::istreambuf_iterator<char>(first), {});
        }
        auto json = engine::ParseJson(text);
        ASSERT_TRUE(json);
        (*json)["version"] = Rules::GameRecord::VERSION + 1;
        const std::string newer = (dir / "newer.json").string();
        std::ofstream(newer) << json->dump();
        const std::string err = (dir / "err").string();
        const auto [mixed, mixedStatus] =
            Output(program + " replay '" + newer + "'" + files + " 2>'" + err + "'");
        EXPECT_EQ(mixedStatus, 2);
        EXPECT_EQ(mixed, simulated);
        std::ifstream errors(err);
        const std::string said((std::istreambuf_iterator<char>(errors)), {});
        EXPECT_NE(said.find("newer than this game reads"), std::string::npos) << said;
    }
    fs::remove_all(dir);
}

}  // namespace
