// The free-chips panel as a player reaches it: the menu's Store, the store's Free Chips, the
// video button; by taps at the window's two common sizes. Pictures go to build/screenshots/
// (freechips_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "account/resource_manager.h"
#include "app/game_config.h"
#include "app/game_start.h"
#include "engine/button.h"
#include "engine/log.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/ui_events.h"
#include "platform/backend_service.h"
#include "platform/sdl/game_window.h"
#include "rewards/daily_reward_panel.h"
#include "session/game_manager.h"

namespace {

using namespace ZidoDizi;
constexpr double DT = 1.0 / 30.0;

struct Size {
    int w, h;
};

class FreeChips : public ::testing::TestWithParam<Size> {
  protected:
    std::filesystem::path data = std::filesystem::temp_directory_path() /
                                 ("shortstud-freechips-" + std::to_string(::getpid()));
    std::unique_ptr<platform::sdl::GameWindow> window;
    engine::World world{5};
    engine::World::Scope scope{world};

    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        std::filesystem::remove_all(data);
        std::string error;
        window = platform::sdl::GameWindow::Open(
            {"Short Stud", GetParam().w, GetParam().h, true, false}, error);
        ASSERT_TRUE(window) << error;
        window->Attach(world);
        window->SetDrawing(world, false);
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
        engine::LogSinks::SetStderr(true);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(DT);
    }
    engine::GameObject* Named(const std::string& name) { return world.Find(name, true); }
    engine::GameObject* In(const char* panel, const char* control) {
        auto* p = Named(panel);
        auto* box = p ? p->FindChild("Box") : nullptr;
        return box ? box->FindChild(control) : nullptr;
    }
    engine::Rect RectOf(engine::GameObject* o) {
        return o->GetComponent<engine::RectTransform>()->WorldRect();
    }
    void Tap(engine::GameObject* o) {
        ASSERT_NE(o, nullptr);
        const engine::Vec2 at = RectOf(o).Center();
        ASSERT_EQ(engine::UiEvents::HandlerAt(world, at),
                  static_cast<engine::PointerHandler*>(o->GetComponent<engine::Button>()))
            << o->Name() << " is covered";
        world.GetInput().QueueClick(at);
        Frames(20);  // the click, and the panel's show animation
    }
    void Picture(const std::string& name) {
        std::filesystem::create_directories(SCREENSHOT_DIR);
        window->SetDrawing(world, true);
        Frames(1);
        window->SetDrawing(world, false);
        std::string error;
        EXPECT_TRUE(window->SavePng(std::string(SCREENSHOT_DIR) + "/" + name, 1, &error)) << error;
    }
};

TEST_P(FreeChips, TheStoreOpensThePanelAndTheVideoButtonSaysThereIsNoneAndGrantsNothing) {
    const int coins = ResourceManager::Coins();
    Tap(Named("MainMenuPanel")->FindChild("Store"));
    ASSERT_TRUE(Named("StorePanel")->ActiveSelf());
    Tap(In("StorePanel", "Free Chips"));
    auto* panel = Named("FreeChipsPanel");
    ASSERT_TRUE(panel->ActiveSelf());
    auto* status = In("FreeChipsPanel", "Status")->GetComponent<engine::Text>();
    EXPECT_EQ(status->GetText(), "");

    Tap(In("FreeChipsPanel", "Watch Video"));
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
    Tap(In("FreeChipsPanel", "X"));
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_TRUE(Named("StorePanel")->ActiveSelf());
    Tap(In("StorePanel", "Free Chips"));
    EXPECT_EQ(status->GetText(), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreeChips, ::testing::Values(Size{1280, 720}, Size{960, 540}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

}  // namespace
