/*
 * Checks the sizing rules for backgrounds and the camera, the raycast filter and the screenshot
 * key. The sizing rules are first tested as plain functions over tables of cases, then through a
 * component in a world, which shows that it passes on the screen size and its settings. The
 * screenshot test replaces the platform's capture function with a recorder, so no picture is
 * taken.
 */
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/rect_transform.h"
#include "engine/ui_events.h"
#include "engine/world.h"
#include "platform/screen_capture.h"
#include "ui/camera_re_sizer.h"
#include "ui/fit_in_canvas.h"
#include "ui/ignore_ui_raycast_when_inactive.h"
#include "ui/screen_shot_manager.h"

using namespace ZidoDizi;
using engine::World;

TEST(FitInCanvas, CoversTheCanvasKeepingTheShape) {
    const engine::Rect canvas{0, 0, 1280, 720};
    struct Case {
        engine::Vec2 element;
        int screenW, screenH;
        float widthOffset, heightOffset;
        engine::Vec2 expected;
    };
    // Each offset counts on both sides. In the first case the element's ratio of 2 exceeds the
    // screen's 1.78, so the width becomes 1280 + 2 x 10 = 1300 and the height 1300 / 2 = 650. In
    // the third the height rules: 720 + 2 x 5 = 730, and the width follows. A zero width has no
    // ratio to keep, so that size comes back unchanged.
    const Case cases[] = {
        // Twice as wide as high on a screen taller than 1:2: the canvas width plus the offsets.
        {{400, 200}, 1280, 720, 10, 0, {1300, 650}},
        // Exactly the screen's shape: still the width rule.
        {{200, 100}, 1000, 500, 0, 0, {1280, 640}},
        // A tall element on a wide screen: the height decides.
        {{100, 100}, 1920, 720, 0, 5, {730, 730}},
        // No width: nothing to keep.
        {{0, 50}, 1280, 720, 0, 0, {0, 50}},
    };
    for (const auto& c : cases) {
        const auto size = FitInCanvas::CoverSize(c.element, canvas, c.screenW, c.screenH,
                                                 c.widthOffset, c.heightOffset);
        EXPECT_FLOAT_EQ(size.x, c.expected.x);
        EXPECT_FLOAT_EQ(size.y, c.expected.y);
    }
}

TEST(FitInCanvas, FitsOnceAtTheEndOfItsFirstFrame) {
    World world;
    World::Scope scope(world);
    engine::RectTransform* rt = nullptr;
    {
        World::BuildScope build(world);
        auto* root = world.CreateObject("Canvas");
        root->AddComponent<engine::RectTransform>()->Place({0, 0}, {640, 360}, {1280, 720});
        auto* o = world.CreateObject("Background", root);
        rt = o->AddComponent<engine::RectTransform>();
        rt->Place({0.5f, 0.5f}, {0, 0}, {400, 200});
        // Only the width offset matters here, because the 2:1 element falls under the width rule.
        o->AddComponent<FitInCanvas>()->SetOffsets(10, 10);
    }
    world.Step(1.0 / 60);
    EXPECT_FLOAT_EQ(rt->WorldRect().width, 1300);
    EXPECT_FLOAT_EQ(rt->WorldRect().height, 650);
    world.App().SetScreenSize(400, 1600);
    world.RunFrames(3);
    EXPECT_FLOAT_EQ(rt->WorldRect().width, 1300);  // later screen changes are not followed
}

TEST(CameraReSizer, ShowsAtLeastTheMinimumArea) {
    struct Case {
        int w, h;
        float expected;
    };
    // The result is the larger of the minimum height and 640 x h / w. For 720 x 1280 that is 640 x
    // 1.7778 = 1137.78; for 2560 x 1080 it would be 270, so 360 holds.
    const Case cases[] = {
        {1280, 720, 360},  // the minimum's own shape
        {1024, 768, 480},  // taller: the width decides, 0.75 x 640
        {720, 1280, 1137.7778f},
        {2560, 1080, 360},  // wider: the minimum height stays in sight
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CameraReSizer::OrthographicSize(c.w, c.h, 640, 360), c.expected);
    // No jump where the screen passes the minimum's shape.
    EXPECT_NEAR(CameraReSizer::OrthographicSize(1000, 563, 640, 360),
                CameraReSizer::OrthographicSize(1000, 562, 640, 360), 1);

    World world;
    World::Scope scope(world);
    // Set before the component is added, because the size is expected without any frame having
    // run.
    world.App().SetScreenSize(1024, 768);
    world.CreateObject("Camera")->AddComponent<CameraReSizer>();
    ASSERT_TRUE(engine::Camera::Main(world).OrthographicSize());
    EXPECT_FLOAT_EQ(*engine::Camera::Main(world).OrthographicSize(), 480);
}

TEST(IgnoreUiRaycastWhenInactive, AHitCountsOnlyWhileActive) {
    World world;
    World::Scope scope(world);
    auto* o = world.CreateObject("Button");
    o->AddComponent<engine::RectTransform>()->Place({0, 0}, {50, 50}, {100, 100});
    o->AddComponent<engine::Image>();
    auto* filter = o->AddComponent<IgnoreUiRaycastWhenInactive>();
    // The filter is asked directly as well as through the raycast, so its own answer is checked
    // apart from how the raycast treats inactive objects.
    EXPECT_TRUE(filter->IsRaycastLocationValid({50, 50}));
    EXPECT_EQ(engine::UiEvents::Raycast(world, {50, 50}), o);
    o->SetActive(false);
    EXPECT_FALSE(filter->IsRaycastLocationValid({50, 50}));
    EXPECT_EQ(engine::UiEvents::Raycast(world, {50, 50}), nullptr);
}

TEST(ScreenShotManager, TheCKeySavesBesideTheDataFolderAtTheEndOfTheFrame) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March. In the name the hour has no
    // leading zero while minutes and seconds have two digits: 9:05:03 becomes 90503.
    t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    EXPECT_EQ(ScreenShotManager::FileName(t), "Screenshot_20240307_90503.png");
    t.tm_hour = 21;
    EXPECT_EQ(ScreenShotManager::FileName(t), "Screenshot_20240307_210503.png");
    // The last folder is dropped even when the path ends in a slash, so the file lands next to the
    // data folder and not in it.
    EXPECT_EQ(ScreenShotManager::PathFor("/home/p/.local/share/shortstud/", t),
              "/home/p/.local/share/Screenshot_20240307_210503.png");

    World world;
    World::Scope scope(world);
    world.App().SetPersistentDataPath("/data/shortstud");
    std::vector<std::string> saved;
    bool drawn = false;
    world.SetDrawer([&](World&) { drawn = true; });
    platform::ScreenCapture::Set(world, [&](const std::string& path, int scale) {
        EXPECT_TRUE(drawn);  // after this frame's drawing
        EXPECT_EQ(scale, 1);
        saved.push_back(path);
        return true;
    });
    // Capturing starts before the component is added, so the path it logs on starting is not
    // missed.
    engine::LogCapture log;
    world.CreateObject("Shots")->AddComponent<ScreenShotManager>();
    world.Step(1.0 / 60);
    EXPECT_TRUE(log.Contains("/data/shortstud"));
    EXPECT_TRUE(saved.empty());
    world.GetInput().QueueKeyDown(engine::Key::C);
    // Reset so that the check in the recorder proves this frame was drawn before the capture, not
    // merely the one before.
    drawn = false;
    world.Step(1.0 / 60);
    ASSERT_EQ(saved.size(), 1u);
    // A search limited to position 0 is a prefix test; the rest of the name depends on the clock.
    EXPECT_EQ(saved[0].rfind("/data/Screenshot_", 0), 0u);
    EXPECT_TRUE(log.Contains("Screen Shot Captured"));
}
