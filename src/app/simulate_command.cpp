#include "app/simulate_command.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "app/simulation.h"
#include "engine/log.h"

namespace app {
namespace {

struct SimulateArgs {
    int games = 0;  // 0: until the table is over
    std::uint64_t seed = 1;
    bool eights = false;
    double step = 1.0 / 30.0;
    bool json = false;
};

int Run(const SimulateArgs& args) {
    engine::LogSinks::SetStderr(false);  // the game's diagnostics would drown the results
    Simulation sim({args.seed, args.eights, args.step, nullptr});
    std::map<std::string, int> byType;
    const auto start = std::chrono::steady_clock::now();
    int played = 0;
    GameRecord record;
    while ((args.games <= 0 || played < args.games) && sim.NextGame(record)) {
        ++played;
        ++byType[std::string(ZidoDizi::Model::HandTypeName(record.winType))];
        const std::string line = args.json ? engine::ToJsonText(record.ToJson()) : record.ToLine();
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (args.json) return 0;
    std::printf("games: %d\nhands by type:", played);
    for (const auto& [type, count] : byType) std::printf(" %s %d", type.c_str(), count);
    std::printf("\nwall time: %.3f s\ngames per second: %.1f\n", seconds,
                seconds > 0 ? played / seconds : 0.0);
    return 0;
}

}  // namespace

Command AddSimulateCommand(CLI::App& parser) {
    auto args = std::make_shared<SimulateArgs>();
    CLI::App* sub = parser.add_subcommand("simulate", "Play a single-player table headless");
    sub->add_option("--games", args->games, "Stop after this many games (default: table over)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--seed", args->seed, "Seed of the table's random numbers");
    sub->add_flag("--eights", args->eights, "Play with the eights (28 cards)");
    sub->add_option("--step", args->step, "Seconds of game time per frame")
        ->check(CLI::Range(0.001, 1.0));
    sub->add_flag("--json", args->json, "One JSON object per game");
    return Command{sub, [args] { return Run(*args); }};
}

}  // namespace app
