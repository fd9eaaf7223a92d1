// Frame cost of the runtime: empty Updates, and routines that wait on time (which should cost
// nothing per frame while they wait).
#include <benchmark/benchmark.h>

#include "engine/game_object.h"
#include "engine/world.h"

using namespace engine;

namespace {

class Empty : public Component {
  protected:
    void Update() override {}
};

class Sleeper : public Component {
  public:
    Routine Sleep(float seconds) {
        while (true) co_await WaitSeconds{seconds};
    }
};

void BM_FrameWithEmptyUpdates(benchmark::State& state) {
    World world;
    World::Scope scope(world);
    for (int i = 0; i < state.range(0); ++i) world.CreateObject("o")->AddComponent<Empty>();
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.counters["components"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameWithEmptyUpdates)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithRoutinesWaitingOnTime(benchmark::State& state) {
    World world;
    World::Scope scope(world);
    for (int i = 0; i < 1000; ++i) world.CreateObject("o")->AddComponent<Empty>();
    auto* host = world.CreateObject("host")->AddComponent<Sleeper>();
    // Waits far longer than the benchmark runs: each frame only peeks at the timer queue.
    for (int i = 0; i < state.range(0); ++i) host->StartRoutine(host->Sleep(1e6f + i));
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.counters["routines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FrameWithRoutinesWaitingOnTime)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutinesResumingEveryFrame(benchmark::State& state) {
    World world;
    World::Scope scope(world);
    auto* host = world.CreateObject("host")->AddComponent<Sleeper>();
    for (int i = 0; i < state.range(0); ++i) host->StartRoutine(host->Sleep(0));
    world.Step(1.0 / 60);
    for (auto _ : state) world.Step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoutinesResumingEveryFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
