// A five-seat single-player table headless: the cost of one frame, and whole games per second on
// the default step of 1/30 s; then whole games through the table rules with no World.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/simulation.h"
#include "table/rules/computer_table.h"

namespace {

void BM_TableFrame(benchmark::State& state) {
    app::Simulation sim({3, false, 1.0 / 30.0, nullptr});
    app::GameRecord record;
    sim.NextGame(record);  // seated and past the first game
    auto& world = sim.World();
    for (auto _ : state) world.Step(1.0 / 30.0);
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMicrosecond);

void BM_SimulateGames(benchmark::State& state) {
    std::uint64_t seed = 1;
    auto sim =
        std::make_unique<app::Simulation>(app::SimulationOptions{seed, false, 1.0 / 30.0, nullptr});
    app::GameRecord record;
    std::int64_t games = 0;
    for (auto _ : state) {
        if (sim->NextGame(record)) {
            ++games;
            continue;
        }
        // The table is over: sit down at a new one.
        state.PauseTiming();
        sim = std::make_unique<app::Simulation>(
            app::SimulationOptions{++seed, false, 1.0 / 30.0, nullptr});
        state.ResumeTiming();
    }
    state.counters["games_per_second"] =
        benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulateGames)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Whole games through the table rules alone, no World: five computer seats, shuffles and
// decisions from one stream; a table that is over makes way for the next seed's.
void BM_RulesGames(benchmark::State& state) {
    using namespace ZidoDizi::Rules;
    const auto rules = static_cast<RuleSet>(state.range(0));
    std::uint64_t seed = 1;
    auto options = [&] {
        ComputerTableOptions o;
        o.config.rules = rules;
        o.names = {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"};
        o.seed = seed++;
        return o;
    };
    auto table = std::make_unique<ComputerTable>(options());
    PlayedGame game;
    std::int64_t games = 0;
    for (auto _ : state) {
        while (!table->NextGame(game)) table = std::make_unique<ComputerTable>(options());
        benchmark::DoNotOptimize(game.settled.pot);
        ++games;
    }
    state.SetLabel(std::string(RuleSetName(rules)));
    state.counters["games_per_second"] =
        benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RulesGames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
