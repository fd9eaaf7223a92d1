// The free-chips panel as a player reaches it: the menu's Store, the store's Free Chips, the
// video button; by taps at the window's two common sizes. Pictures go to build/screenshots/
// (freechips_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "account/resource_manager.h"
#include "app/game_config.h"
#include "engine/text.h"
#include "rewards/daily_reward_panel.h"
#include "session/game_manager.h"
#include "ui/show_hidable.h"
#include "window_fixture.h"

namespace {

using namespace ZidoDizi;

struct Size {
    int w, h;
};

class FreeChips : public window_test::WindowTest<::testing::TestWithParam<Size>> {
  protected:
    std::filesystem::path data = std::filesystem::temp_directory_path() /
                                 ("shortstud-freechips-" + std::to_string(::getpid()));

    void SetUp() override {
        std::filesystem::remove_all(data);
        OpenWindow(GetParam().w, GetParam().h);
        if (HasFatalFailure()) return;
        app::ConnectServices(world, data.string(), "");
        app::PrepareWorld(world, *window, MAIN_MENU_SCENE);
        Frames(3);
        // The first launch offers the sign-in; this player shops without one.
        if (auto* group = Named("LogInGroupPanel"))
            group->GetComponent<ShowHidable>()->Hide(false, nullptr);
        Frames(2);
    }
    void TearDown() override {
        platform::BackendService::Install(world, nullptr);
        std::filesystem::remove_all(data);
        WindowTest::TearDown();
    }
    engine::Rect RectOf(engine::GameObject* o) {
        return o->GetComponent<engine::RectTransform>()->WorldRect();
    }
    // A tap, and the frames of the panel's show animation.
    void Press(engine::GameObject* o) {
        Tap(o);
        Frames(20);
    }
};

TEST_P(FreeChips, TheStoreOpensThePanelAndTheVideoButtonSaysThereIsNoneAndGrantsNothing) {
    const int coins = ResourceManager::Coins();
    Press(Named("MainMenuPanel")->FindChild("Store"));
    ASSERT_TRUE(Named("StorePanel")->ActiveSelf());
    Press(In("StorePanel", "Free Chips"));
    auto* panel = Named("FreeChipsPanel");
    ASSERT_TRUE(panel->ActiveSelf());
    auto* status = In("FreeChipsPanel", "Status")->GetComponent<engine::Text>();
    EXPECT_EQ(status->GetText(), "");

    Press(In("FreeChipsPanel", "Watch Video"));
    EXPECT_EQ(status->GetText(), FreeChipsPanel::NO_VIDEO);
    EXPECT_EQ(ResourceManager::Coins(), coins);
    // Every part lies inside the panel's box, and the message inside its own line of the box.
    const engine::Rect box = RectOf(panel->FindChild("Box"));
    for (const char* part : {"Title", "Chip", "Note", "Watch Video", "Status", "X"}) {
        auto* o = In("FreeChipsPanel", part);
        ASSERT_NE(o, nullptr) << part;
        const engine::Rect r = RectOf(o);
        EXPECT_TRUE(r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width &&
                    r.y + r.height <= box.y + box.height)
            << part;
    }
    Picture("freechips_" + std::to_string(GetParam().w) + ".png");

    // Closed, it is back to the store; opened again, the old message is gone.
    Press(In("FreeChipsPanel", "X"));
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_TRUE(Named("StorePanel")->ActiveSelf());
    Press(In("StorePanel", "Free Chips"));
    EXPECT_EQ(status->GetText(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreeChips, ::testing::Values(Size{1280, 720}, Size{960, 540}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

}  // namespace
