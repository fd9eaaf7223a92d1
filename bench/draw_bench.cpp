// Drawing cost of one frame with SDL's software renderer at 1280 x 720, off-screen: the table
// with every card dealt, and the menu. Target: a table frame under 8 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "app/game_start.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/ui_drawer.h"

namespace {

void DrawScene(benchmark::State& state, const std::string& scene) {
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
    engine::World::Scope scope(world);
    window->Drawer().Draw(world);  // warm the texture caches
    for (auto _ : state) window->Drawer().Draw(world);
}

void BM_DrawTableFrame(benchmark::State& state) {
    DrawScene(state, "Main");
}
void BM_DrawMenuFrame(benchmark::State& state) {
    DrawScene(state, "MainMenu");
}
BENCHMARK(BM_DrawTableFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawMenuFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
