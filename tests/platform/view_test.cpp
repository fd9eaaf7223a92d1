#include "platform/sdl/view.h"

#include <gtest/gtest.h>

#include "platform/sdl/window_size.h"

using platform::sdl::ComputeView;

TEST(View, TheCanvasIsLetterBoxedOrFollowsTheCamera) {
    struct Case {
        int w, h;
        std::optional<float> ortho;
        float scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {1280, 720, std::nullopt, 1, 0, 0},    {2560, 1440, std::nullopt, 2, 0, 0},
        {1280, 1024, std::nullopt, 1, 0, 152},  // taller: bars above and below
        {1920, 720, std::nullopt, 1, 320, 0},   // wider: bars at the sides
        {1280, 960, 480.0f, 1, 0, 120},         // the camera shows more height
        {1440, 720, 360.0f, 1, 80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto v = ComputeView(c.w, c.h, c.ortho);
        EXPECT_FLOAT_EQ(v.scale, c.scale);
        EXPECT_FLOAT_EQ(v.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(v.offsetY, c.offsetY);
        const auto back = v.ToCanvas(v.ToScreen(engine::Vec2{100, 200}));
        EXPECT_FLOAT_EQ(back.x, 100);
        EXPECT_FLOAT_EQ(back.y, 200);
    }
}

TEST(WindowSize, TheLargestSixteenByNineThatFitsTheUsableArea) {
    struct Case {
        int usableW, usableH, frameW, frameH;
        int width, height;
    };
    const Case cases[] = {
        {960, 540, 0, 0, 960, 540},       // the whole of a small screen
        {960, 510, 0, 0, 896, 504},       // a panel takes 30 rows: the height decides
        {960, 540, 2, 32, 896, 504},      // the title bar and borders count too
        {1920, 1080, 0, 0, 1920, 1080},   // no cap: as large as fits
        {1280, 1024, 0, 0, 1280, 720},    // a tall screen: the width decides
        {3440, 1400, 0, 40, 2416, 1359},  // a wide one
        {10, 5, 0, 0, 16, 9},             // never below one step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.usableW) + "x" + std::to_string(c.usableH));
        const auto s = platform::sdl::FitWindow(c.usableW, c.usableH, c.frameW, c.frameH);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}
