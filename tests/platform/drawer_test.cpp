// The drawer on SDL's off-screen driver with the software renderer: what lands on which pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/button.h"
#include "engine/canvas_group.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/world.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/ui_drawer.h"

using engine::Color;
using engine::Image;
using engine::World;

namespace {

struct Drawing : ::testing::Test {
    std::unique_ptr<platform::sdl::GameWindow> window;
    World world;
    World::Scope scope{world};

    void SetUp() override {
        std::string error;
        window = platform::sdl::GameWindow::Open({"test", 1280, 720, true, false}, error);
        ASSERT_TRUE(window) << error;
        window->Attach(world);
    }
    Image* Box(engine::GameObject* parent, engine::Rect r, Color c) {
        auto* o = world.CreateObject("box", parent);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        auto* img = o->AddComponent<Image>();
        img->SetColor(c);
        return img;
    }
    SDL_Color Pixel(int x, int y) {
        Uint8 p[4];
        const SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(window->Renderer(), &r, SDL_PIXELFORMAT_RGBA32, p, 4);
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(Drawing, ModelsLandWhereAndHowTheySay) {
    Box(nullptr, {100, 100, 100, 100}, {1, 0, 0, 1});
    Box(nullptr, {300, 100, 100, 100}, {0, 1, 0, 1})->GetGameObject().SetActive(false);
    auto* faded = Box(nullptr, {500, 100, 100, 100}, {1, 1, 1, 1});
    faded->GetGameObject().AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f);
    auto* child = Box(&faded->GetGameObject(), {0, 0, 50, 50}, {0, 0, 1, 1});  // inherits the fade
    (void)child;
    auto* timer = Box(nullptr, {700, 100, 100, 100}, {1, 1, 0, 1});
    timer->SetType(Image::Type::Filled);
    timer->SetFillAmount(0.25f);  // from the top, clockwise: the top-right quarter
    auto* panel = Box(nullptr, {900, 100, 100, 100}, {1, 1, 1, 1});
    panel->GetGameObject().AddComponent<engine::Animator>()->Play("Show");

    world.Step(1.0 / 60);
    SDL_Color c = Pixel(150, 150);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    c = Pixel(350, 150);  // inactive: the background shows
    EXPECT_LT(c.g, 40);
    c = Pixel(580, 180);  // half white over the dark background
    EXPECT_NEAR(c.r, 133, 8);
    c = Pixel(510, 110);  // half blue over the half white: the parent's fade counts
    EXPECT_NEAR(c.r, 66, 8);
    EXPECT_NEAR(c.b, 194, 8);
    c = Pixel(780, 120);
    EXPECT_EQ(c.r, 255);  // inside the swept quarter
    c = Pixel(720, 120);
    EXPECT_LT(c.r, 40);  // not swept yet
    c = Pixel(950, 150);
    EXPECT_LT(c.r, 120);  // the panel is only beginning to show

    world.RunFor(0.5);
    c = Pixel(950, 150);
    EXPECT_EQ(c.r, 255);  // shown
}

TEST(Input, EventsBecomeCanvasPointsAndKeys) {
    const auto view = platform::sdl::ComputeView(2560, 1440);  // a window at twice the canvas
    World world;
    World::Scope scope(world);
    // A button in the middle of the canvas, clicked in the middle of the window.
    auto* o = world.CreateObject("button");
    o->AddComponent<engine::RectTransform>()->Place({0, 0}, {640, 360}, {20, 20});
    o->AddComponent<Image>();
    int clicks = 0;
    o->AddComponent<engine::Button>()->OnClick.Subscribe([&] { ++clicks; });
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 640;  // window points; two output pixels each on this screen
    e.button.y = 360;
    EXPECT_FALSE(platform::sdl::QueueEvent(e, view, 2, world.GetInput()));
    e.type = SDL_MOUSEBUTTONUP;
    platform::sdl::QueueEvent(e, view, 2, world.GetInput());
    world.Step(1.0 / 60);
    EXPECT_EQ(clicks, 1);
    e.type = SDL_QUIT;
    EXPECT_TRUE(platform::sdl::QueueEvent(e, view, 2, world.GetInput()));

    struct Key {
        int sdl;
        engine::Key key;
    };
    const Key keys[] = {{SDLK_ESCAPE, engine::Key::Escape},
                        {SDLK_AC_BACK, engine::Key::Escape},
                        {SDLK_c, engine::Key::C},
                        {SDLK_m, engine::Key::M},
                        {SDLK_KP_ENTER, engine::Key::Return},
                        {SDLK_F1, engine::Key::None}};
    for (const auto& k : keys) EXPECT_EQ(platform::sdl::TranslateKey(k.sdl), k.key);

    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = SDLK_c;
    platform::sdl::QueueEvent(press, view, 2, world.GetInput());
    press.key.repeat = 1;  // held: not a second press
    platform::sdl::QueueEvent(press, view, 2, world.GetInput());
    world.Step(1.0 / 60);
    EXPECT_TRUE(world.GetInput().GetKeyDown(engine::Key::C));
    world.Step(1.0 / 60);
    EXPECT_FALSE(world.GetInput().GetKeyDown(engine::Key::C));
}

}  // namespace
