// What a start of the game finds from the run before it.
#include <gtest/gtest.h>

#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "app/game_start.h"
#include "engine/log.h"
#include "engine/world.h"
#include "session/game_manager.h"

namespace {

using namespace ZidoDizi;

TEST(StartUp, TheStoreCachedByAnEarlierRunReachesTheStore) {
    engine::LogSinks::SetStderr(false);
    engine::World world;
    engine::World::Scope scope(world);
    world.Prefs().SetString(
        "TitleData_Store",
        R"({"_chipProducts":[{"_productId":"cached.chips","_value":777,"_price":"1"}]})");
    app::PrepareWorld(
        world, [](const std::string&, int, bool) { return app::GlyphMask{}; }, MAIN_MENU_SCENE);
    world.Step(0.016);
    const auto products = ResourceManager::Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].ProductId(), "cached.chips");
    EXPECT_EQ(products[0].Value(), 777);
    engine::LogSinks::SetStderr(true);
}

}  // namespace
