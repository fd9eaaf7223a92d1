// Drawing cost of one frame with SDL's software renderer at 1280 x 720, off-screen: the table
// with every card dealt and the turn timer running, and the menu under its sign-in choice.
// Target: a table frame under 8 ms, and a menu frame at most 1.5 times a table frame.
//
// Between two measured frames the game steps one frame (not timed), so that what moves on the
// screen moves here too and a frame costs what it costs in the game. The "Uncached" runs draw
// every frame from scratch, the cost of a frame in which everything moved.
#include <benchmark/benchmark.h>

#include <string>

#include "app/game_start.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/ui_drawer.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

void DrawScene(benchmark::State& state, const std::string& scene, bool layer) {
    std::string error;
    auto window = platform::sdl::GameWindow::Open({"bench", 1280, 720, true, false}, error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::World world(1);
    window->Attach(world);
    app::PrepareWorld(
        world,
        [&](const std::string& t, int px, bool bold) {
            auto m = window->Fonts().RenderMask(t, px, bold);
            return app::GlyphMask{m.width, m.height, std::move(m.alpha)};
        },
        scene);
    window->SetDrawing(world, false);
    world.RunFor(9);  // every card dealt, the turn timer running
    auto& drawer = window->Drawer();
    drawer.SetLayerCache(layer);
    engine::World::Scope scope(world);
    drawer.Draw(world);  // warm the texture caches
    double operations = 0, drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Step(FRAME);
        state.ResumeTiming();
        drawer.Draw(world);
        operations += static_cast<double>(drawer.LastRender().operations);
        drawn += static_cast<double>(drawer.LastRender().drawn);
    }
    // Per frame: drawing operations, and how many of them were drawn rather than copied.
    state.counters["ops"] = benchmark::Counter(operations, benchmark::Counter::kAvgIterations);
    state.counters["drawn"] = benchmark::Counter(drawn, benchmark::Counter::kAvgIterations);
}

void BM_DrawTableFrame(benchmark::State& state) {
    DrawScene(state, "Main", true);
}
void BM_DrawMenuFrame(benchmark::State& state) {
    DrawScene(state, "MainMenu", true);
}
void BM_DrawTableFrameUncached(benchmark::State& state) {
    DrawScene(state, "Main", false);
}
void BM_DrawMenuFrameUncached(benchmark::State& state) {
    DrawScene(state, "MainMenu", false);
}
// A fixed number of frames (a few seconds of play), so that every run sees the same stretch of
// the game.
#define DRAW_BENCHMARK(name)            \
    BENCHMARK(name)                     \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(180)               \
        ->Repetitions(5)                \
        ->ReportAggregatesOnly(true)
DRAW_BENCHMARK(BM_DrawTableFrame);
DRAW_BENCHMARK(BM_DrawMenuFrame);
DRAW_BENCHMARK(BM_DrawTableFrameUncached);
DRAW_BENCHMARK(BM_DrawMenuFrameUncached);

}  // namespace
