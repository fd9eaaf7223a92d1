// The drawer on SDL's off-screen driver with the software renderer: what lands on which pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/animator.h"
#include "engine/button.h"
#include "engine/canvas_group.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/world.h"
#include "platform/clipboard.h"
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
    std::vector<Uint32> Pixels() {
        std::vector<Uint32> p(1280 * 720);
        SDL_RenderReadPixels(window->Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, p.data(),
                             1280 * 4);
        return p;
    }
};

// A screen with a bit of everything: a background, a translucent panel, texts, an ellipse, a
// radial fill and, last, a small badge.
struct Layered : Drawing {
    Image* back = nullptr;
    Image* panel = nullptr;
    Image* timer = nullptr;
    Image* badge = nullptr;
    engine::Text* label = nullptr;

    void SetUp() override {
        Drawing::SetUp();
        if (HasFatalFailure()) return;
        window->SetDrawing(world, false);
        back = Box(nullptr, {0, 0, 1280, 720}, {0.1f, 0.4f, 0.2f, 1});
        panel = Box(&back->GetGameObject(), {200, 100, 880, 520}, {0, 0, 0, 0.6f});
        panel->SetShape(Image::Shape::Rounded);
        auto* text = world.CreateObject("label", &panel->GetGameObject());
        text->AddComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, {0, -150}, {600, 80});
        label = text->AddComponent<engine::Text>();
        label->SetText("Short Stud");
        label->SetFontSize(60);
        Box(&panel->GetGameObject(), {300, 300, 120, 120}, {1, 1, 1, 1})
            ->SetShape(Image::Shape::Ellipse);
        timer = Box(&panel->GetGameObject(), {500, 300, 120, 120}, {1, 0.8f, 0.1f, 1});
        timer->SetType(Image::Type::Filled);
        timer->SetFillAmount(0.6f);
        badge = Box(nullptr, {1100, 20, 120, 50}, {0.9f, 0.9f, 0.9f, 1});
    }
    // Draws the frame, then the same frame from scratch, and tells whether the pixels agree.
    bool SameAsUncached(std::vector<Uint32>* cached = nullptr) {
        auto& drawer = window->Drawer();
        const auto withLayer = Pixels();
        drawer.SetLayerCache(false);
        drawer.Draw(world);
        const auto plain = Pixels();
        drawer.SetLayerCache(true);
        if (cached) *cached = withLayer;
        return withLayer == plain;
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

// A password field draws its mask, one star a letter: the very pixels of the stars, never those
// of the letters.
TEST_F(Drawing, APasswordFieldDrawsItsMaskNeverItsText) {
    using Type = engine::InputField::ContentType;
    auto* o = world.CreateObject("field");
    o->AddComponent<engine::RectTransform>()->Place({0, 0}, {640, 360}, {380, 50});
    auto* field = o->AddComponent<engine::InputField>();
    field->SetPlaceholder("Password");
    auto drawn = [&](const std::string& text, Type type) {
        field->SetContentType(type);
        field->SetText(text);
        world.Step(1.0 / 60);
        return Pixels();
    };
    const auto masked = drawn("h\xC3\xBCnter2", Type::Password);
    EXPECT_EQ(masked, drawn("*******", Type::Standard));
    EXPECT_NE(masked, drawn("h\xC3\xBCnter2", Type::Standard));
    EXPECT_NE(masked, drawn("******", Type::Standard));
    EXPECT_NE(masked, drawn("", Type::Password));  // the placeholder
}

// The window puts the desktop's clipboard behind the game's; Ctrl+V types what it holds into the
// field being edited, a plain V does not.
TEST_F(Drawing, TheClipboardIsTheDesktopsAndCtrlVTypesIt) {
    auto& clipboard = platform::Clipboard::Of(world);
    ASSERT_TRUE(clipboard.SetText("0a1b2c3d"));
    char* held = SDL_GetClipboardText();
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "0a1b2c3d");
    SDL_free(held);
    EXPECT_EQ(clipboard.GetText(), "0a1b2c3d");

    auto* o = world.CreateObject("field");
    o->AddComponent<engine::RectTransform>()->Place({0, 0}, {640, 360}, {380, 50});
    auto* field = o->AddComponent<engine::InputField>();
    field->ActivateInputField();
    const auto view = platform::sdl::ComputeView(1280, 720);
    const struct {
        const char* what;
        Uint16 mod;
        Uint8 repeat;
        const char* text;
    } presses[] = {
        {"Ctrl+V", KMOD_LCTRL, 0, "0a1b2c3d"},
        {"V alone", KMOD_NONE, 0, "0a1b2c3d"},
        {"Ctrl+V held down", KMOD_RCTRL, 1, "0a1b2c3d"},
        {"Ctrl+V again", KMOD_RCTRL, 0, "0a1b2c3d0a1b2c3d"},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        SDL_Event press{};
        press.type = SDL_KEYDOWN;
        press.key.keysym.sym = SDLK_v;
        press.key.keysym.mod = p.mod;
        press.key.repeat = p.repeat;
        platform::sdl::QueueEvent(press, view, 1, world.GetInput());
        world.Step(1.0 / 60);
        EXPECT_EQ(field->GetText(), p.text);
    }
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
                        {SDLK_TAB, engine::Key::Tab},
                        {SDLK_LSHIFT, engine::Key::Shift},
                        {SDLK_RSHIFT, engine::Key::Shift},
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

namespace {

TEST_F(Layered, AFrameWithNothingChangedIsNotDrawnAndAnyChangeIs) {
    auto& drawer = window->Drawer();
    EXPECT_TRUE(drawer.Prepare(world));  // nothing on the output yet
    drawer.Render();
    EXPECT_FALSE(drawer.Prepare(world));
    world.Step(1.0 / 60);  // time passing moves nothing here
    EXPECT_FALSE(drawer.Prepare(world));

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"text", [&] { label->SetText("Short Stud!"); }},
        {"text size", [&] { label->SetFontSize(61); }},
        {"text colour",
         [&] {
             label->SetColor({1, 0, 0, 1});
         }},
        {"position",
         [&] {
             badge->GetGameObject().GetComponent<engine::RectTransform>()->SetAnchoredPosition(
                 {1101, 20});
         }},
        {"size",
         [&] {
             panel->GetGameObject().GetComponent<engine::RectTransform>()->SetSizeDelta({880, 500});
         }},
        {"colour",
         [&] {
             back->SetColor({0.1f, 0.4f, 0.25f, 1});
         }},
        {"shape", [&] { badge->SetShape(Image::Shape::Rounded); }},
        {"fill", [&] { timer->SetFillAmount(0.59f); }},
        {"active flag", [&] { badge->GetGameObject().SetActive(false); }},
        {"active again", [&] { badge->GetGameObject().SetActive(true); }},
        {"fade",
         [&] { panel->GetGameObject().AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f); }},
        {"show animation",
         [&] { badge->GetGameObject().AddComponent<engine::Animator>()->Play("Show"); }},
        {"screen size",
         [&] { SDL_SetWindowSize(SDL_RenderGetWindow(window->Renderer()), 1000, 600); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(drawer.Prepare(world));
        drawer.Render();
        world.Step(1.0 / 60);
        if (std::string(c.what) == "show animation") world.RunFor(1);  // to the end of it
        drawer.Prepare(world);
        drawer.Render();
        EXPECT_FALSE(drawer.Prepare(world)) << "still changing";
    }
    // The window lost its pixels: drawn again though nothing changed.
    drawer.Repaint();
    EXPECT_TRUE(drawer.Prepare(world));
    drawer.Render();
    SDL_SetRenderDrawColor(window->Renderer(), 255, 0, 255, 255);
    SDL_RenderClear(window->Renderer());
    drawer.Render();                    // nothing prepared since: the same frame again
    const SDL_Color bar = Pixel(5, 5);  // in the bars beside the canvas at this size
    EXPECT_EQ(bar.r, 12);
    EXPECT_EQ(bar.g, 14);
    EXPECT_FALSE(drawer.Prepare(world));
}

TEST_F(Layered, WhatStaysTheSameIsCopiedAndLooksTheSame) {
    auto& drawer = window->Drawer();
    drawer.Draw(world);
    drawer.Draw(world);  // unchanged since the last frame: all of it goes into the layer
    const std::size_t ops = drawer.LastRender().operations;
    ASSERT_GT(ops, 10u);
    drawer.Draw(world);
    EXPECT_EQ(drawer.LastRender().fromLayer, ops);
    EXPECT_EQ(drawer.LastRender().drawn, 0u);
    EXPECT_TRUE(SameAsUncached());

    // The last thing drawn changes: the layer held it, so this frame is drawn whole and the
    // layer keeps what came before it; from the next change on only the badge is drawn.
    badge->SetColor({0.2f, 0.5f, 1, 1});
    drawer.Draw(world);
    EXPECT_EQ(drawer.LastRender().fromLayer, 0u);
    EXPECT_EQ(drawer.LastRender().drawn, ops);
    EXPECT_TRUE(SameAsUncached());
    badge->SetColor({0.2f, 0.6f, 1, 1});
    drawer.Draw(world);
    EXPECT_EQ(drawer.LastRender().fromLayer, ops - 1);
    EXPECT_EQ(drawer.LastRender().drawn, 1u);
    EXPECT_TRUE(SameAsUncached());
    const SDL_Color c = Pixel(1160, 45);
    EXPECT_EQ(c.g, 153);  // the new colour is on the output
    EXPECT_EQ(c.b, 255);

    // Something in the middle moves on every frame (a turn timer): what lies before it is
    // copied, the rest drawn; nothing of it as the layer last held it shows through.
    platform::sdl::UiDrawer::Stats moving;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        timer->SetFillAmount(0.5f - 0.1f * i);
        drawer.Draw(world);
        moving = drawer.LastRender();
        EXPECT_TRUE(SameAsUncached());
    }
    EXPECT_GT(moving.fromLayer, 0u);
    EXPECT_EQ(moving.fromLayer + moving.drawn, ops);
    EXPECT_GE(moving.drawn, 2u);  // the timer and the badge after it
    // Swept clockwise from the top: at 0.3 the lower left is bare, as it was not at 0.6.
    EXPECT_EQ(Pixel(800, 420).r, 255);
    EXPECT_LT(Pixel(740, 500).r, 200);

    // The first thing drawn changes: nothing can be copied.
    back->SetColor({0.3f, 0.1f, 0.1f, 1});
    drawer.Draw(world);
    EXPECT_EQ(drawer.LastRender().fromLayer, 0u);
    EXPECT_EQ(drawer.LastRender().drawn, ops);
    EXPECT_TRUE(SameAsUncached());
}

TEST(Window, EventsThatLoseThePicture) {
    struct Case {
        Uint32 type;
        Uint8 windowEvent;
        bool loses;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, true},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, true},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, true},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, true},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, false},
        {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, false},
        {SDL_RENDER_TARGETS_RESET, 0, true},
        {SDL_MOUSEMOTION, 0, false},
        {SDL_KEYDOWN, 0, false},
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = c.type;
        if (c.type == SDL_WINDOWEVENT) e.window.event = c.windowEvent;
        EXPECT_EQ(platform::sdl::GameWindow::LosesPicture(e), c.loses)
            << c.type << "/" << int(c.windowEvent);
    }
}

}  // namespace
