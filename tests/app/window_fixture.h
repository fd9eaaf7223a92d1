#pragma once
// The game in its window, drawn off-screen, driven as a person drives it: taps through the input
// layer on the control under the pointer, frames on the fixed step until something shows, and
// pictures of the moments worth looking at in build/screenshots/. `Base` is the GoogleTest
// fixture type (a parameterised one for tests at several window sizes).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/game_start.h"
#include "engine/button.h"
#include "engine/log.h"
#include "engine/rect_transform.h"
#include "engine/ui_events.h"
#include "engine/world.h"
#include "platform/backend_service.h"
#include "platform/sdl/game_window.h"

namespace window_test {

inline constexpr double DT = 1.0 / 30.0;

template <class Base = ::testing::Test>
class WindowTest : public Base {
  protected:
    std::unique_ptr<platform::sdl::GameWindow> window;
    engine::World world{5};
    engine::World::Scope scope{world};

    // Opens the off-screen window at this size and attaches the World, drawing off.
    void OpenWindow(int width = 1280, int height = 720) {
        engine::LogSinks::SetStderr(false);
        std::string error;
        window = platform::sdl::GameWindow::Open({"Short Stud", width, height, true, false}, error);
        ASSERT_TRUE(window) << error;
        window->Attach(world);
        window->SetDrawing(world, false);
    }
    void TearDown() override { engine::LogSinks::SetStderr(true); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(DT);
    }
    // Frames until `done`, letting the backend finish between them; at most `seconds` of game
    // time.
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        for (int i = 0; i < static_cast<int>(seconds / DT); ++i) {
            if (done()) return true;
            platform::BackendService::Of(world).WaitIdle(10000);
            world.Step(DT);
        }
        return done();
    }
    engine::GameObject* Named(const std::string& name) { return world.Find(name, true); }
    // A control in the box of a panel that pops up.
    engine::GameObject* In(const char* panel, const char* control) {
        auto* p = Named(panel);
        auto* box = p ? p->FindChild("Box") : nullptr;
        return box ? box->FindChild(control) : nullptr;
    }
    // A tap in the middle of the control, through the input layer; the control must be the one
    // under the pointer.
    void Tap(engine::GameObject* o) {
        ASSERT_NE(o, nullptr);
        const engine::Vec2 at = o->GetComponent<engine::RectTransform>()->WorldRect().Center();
        ASSERT_EQ(engine::UiEvents::HandlerAt(world, at),
                  static_cast<engine::PointerHandler*>(o->GetComponent<engine::Button>()))
            << o->Name() << " is covered";
        world.GetInput().QueueClick(at);
        Frames(1);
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

}  // namespace window_test
