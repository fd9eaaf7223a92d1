// The game drawn off-screen by `shortstud --screenshot`, checked by a few facts a player would
// see. The table facts follow the table's layout (app/table_layout.h).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/table_layout.h"

namespace {

struct Rgb {
    float r, g, b;
};

class Png {
  public:
    explicit Png(const std::string& path) : _s(IMG_Load(path.c_str())) {
        if (_s) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(_s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(_s);
            _s = c;
        }
    }
    ~Png() {
        if (_s) SDL_FreeSurface(_s);
    }
    bool Ok() const { return _s != nullptr; }
    int W() const { return _s->w; }
    int H() const { return _s->h; }
    Rgb At(float x, float y) const {
        const auto* p = static_cast<const Uint8*>(_s->pixels) + static_cast<int>(y) * _s->pitch +
                        static_cast<int>(x) * 4;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    // The share of pixels in a box for which `test` holds.
    template <class F>
    float Share(engine::Vec2 centre, float half, F test) const {
        int n = 0, hits = 0;
        for (float y = centre.y - half; y <= centre.y + half; ++y)
            for (float x = centre.x - half; x <= centre.x + half; ++x, ++n) hits += test(At(x, y));
        return static_cast<float>(hits) / n;
    }

  private:
    SDL_Surface* _s;
};

bool Felt(Rgb c) {
    return c.g > c.r + 0.15f && c.g > c.b + 0.1f;
}
bool Light(Rgb c) {
    return std::min({c.r, c.g, c.b}) > 0.75f;
}
bool Red(Rgb c) {
    return c.r > c.g + 0.25f && c.r > c.b + 0.25f;
}
bool Dark(Rgb c) {
    return std::max({c.r, c.g, c.b}) < 0.2f;
}
bool Gold(Rgb c) {
    return c.r > 0.8f && c.g > 0.6f && c.b < 0.4f;
}

std::string Shoot(const std::string& name, std::vector<std::string> args) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    const std::string path = std::string(SCREENSHOT_DIR) + "/" + name;
    std::filesystem::remove(path);
    args.insert(args.begin(), {"shortstud", "--screenshot", path});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(app::RunShortStud(static_cast<int>(argv.size()), argv.data()), 0);
    return path;
}

TEST(Screenshots, TheMenu) {
    const Png png(Shoot("menu.png", {"--scene", "MainMenu", "--after", "1"}));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.W(), 1280);
    EXPECT_EQ(png.H(), 720);
    // A first launch: the sign-in choice over the menu, its light buttons in the middle, the
    // menu's own buttons dimmed below.
    EXPECT_GT(png.Share({640, 310}, 20, Light), 0.5f);
    EXPECT_GT(png.Share({640, 385}, 20, Light), 0.5f);
    EXPECT_LT(png.Share({430, 585}, 10, Light), 0.2f);
    // Its gold title: letters, not a gold block.
    EXPECT_GT(png.Share({640, 208}, 14, Gold), 0.05f);
    EXPECT_LT(png.Share({640, 208}, 14, Gold), 0.8f);
}

TEST(Screenshots, TheTableAfterAFewSeconds) {
    using namespace app;
    // Two seconds to sit down, the hole cards round the table, a pause, the first face-up round.
    const Png png(Shoot("table.png", {"--scene", "Main", "--after", "8"}));
    ASSERT_TRUE(png.Ok());
    ASSERT_EQ(png.W(), 1280);
    ASSERT_EQ(png.H(), 720);
    // Felt in the middle of the table, above the pot.
    EXPECT_GT(png.Share({TABLE_CENTRE.x, TABLE_CENTRE.y - 90}, 10, Felt), 0.95f);
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE("seat " + std::to_string(s));
        const engine::Vec2 seat = SEAT_CENTRES[s];
        // A seat place: the photo over the felt, the dark name plate under it. (Some faces have
        // a green ground round the head: a photo is mostly not felt, the felt all of it.)
        EXPECT_LT(png.Share(seat, 20, Felt), 0.4f);
        EXPECT_GT(png.Share({seat.x, seat.y + 72}, 6, Dark), 0.5f);
        // Two rounds dealt by now: the second card face up, a computer's first face down.
        const engine::Vec2 top = CardPlace(s, 1);
        EXPECT_GT(png.Share({top.x + 16, top.y}, 8, Light), 0.4f);
        if (s != 0) {
            const engine::Vec2 hole = CardPlace(s, 0);
            EXPECT_GT(png.Share({hole.x - 18, hole.y}, 6, Red), 0.5f);
        }
    }
}

TEST(Screenshots, AnOnlineTableConnectsThenPlaysAgainstAFiller) {
    using namespace app;
    {
        // The first frames: the connecting panel over the table.
        const Png png(Shoot("online_connecting.png", {"--scene", "Online", "--after", "0.12"}));
        ASSERT_TRUE(png.Ok());
        EXPECT_LT(png.Share({TABLE_CENTRE.x - 120, TABLE_CENTRE.y + 20}, 10, Felt), 0.05f);
        EXPECT_GT(png.Share({TABLE_CENTRE.x - 250, TABLE_CENTRE.y + 20}, 10, Felt), 0.95f);
    }
    // Alone on the relay inside the game: a filler sits down after three seconds, the game
    // starts five seconds later, and the first face-up round is out by fourteen.
    const Png png(Shoot("online_filler.png", {"--scene", "Online", "--after", "14"}));
    ASSERT_TRUE(png.Ok());
    for (int s : {0, 1}) {
        SCOPED_TRACE("seat view " + std::to_string(s));
        // A face over the felt, whichever picture the filler drew (some have a green ground).
        EXPECT_LT(png.Share(SEAT_CENTRES[s], 20, Felt), 0.3f);
        EXPECT_GT(png.Share({SEAT_CENTRES[s].x, SEAT_CENTRES[s].y + 72}, 6, Dark), 0.5f);
        const engine::Vec2 top = CardPlace(s, 1);
        EXPECT_GT(png.Share({top.x + 16, top.y}, 8, Light), 0.4f);
    }
    const engine::Vec2 hole = CardPlace(1, 0);
    EXPECT_GT(png.Share({hole.x - 18, hole.y}, 6, Red), 0.5f);  // the filler's face-down card
    // Nobody else: no name plates at the places over the table, and each empty seat is a dark
    // invite button with a gold "+" instead of a face.
    for (int s : {2, 3})
        EXPECT_LT(png.Share({SEAT_CENTRES[s].x, SEAT_CENTRES[s].y + 72}, 6, Dark), 0.1f) << s;
    for (int s : {2, 3, 4}) {
        EXPECT_GT(png.Share({SEAT_CENTRES[s].x - 38, SEAT_CENTRES[s].y}, 5, Dark), 0.8f) << s;
        EXPECT_GT(png.Share({SEAT_CENTRES[s].x, SEAT_CENTRES[s].y - 14}, 3, Gold), 0.3f) << s;
    }
}

TEST(Screenshots, TheSizeAsked) {
    const Png png(
        Shoot("menu_small.png", {"--scene", "MainMenu", "--after", "0.5", "--size", "960x720"}));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.W(), 960);
    EXPECT_EQ(png.H(), 720);
    // Letter-boxed: bars above and below the 960 x 540 canvas.
    EXPECT_GT(png.Share({480, 40}, 20, Dark), 0.95f);
}

TEST(Screenshots, TheInvitePanelsAtBothSizes) {
    // With made-up friends: available, playing, offline, in that order.
    struct Case {
        const char* scene;
        const char* panel;
        engine::Vec2 at;  // on the 1280 x 720 canvas
        bool gold;
    };
    const Case cases[] = {
        {"Online", "InvitationPanel", {845, 235}, true},     // the available friend's Invite
        {"Online", "InvitationPanel", {845, 293}, false},    // the playing friend's, turned off
        {"MainMenu", "InvitationPanel", {845, 235}, false},  // no table to invite to
        {"MainMenu", "InvitationNotificationPanel", {740, 106}, true},  // Accept
        {"Online", "InvitationNotificationPanel", {740, 106}, true},
    };
    for (const auto& c : cases) {
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{960, 540}}) {
            SCOPED_TRACE(std::string(c.scene) + " " + c.panel + " " + std::to_string(w));
            const float k = w / 1280.0f;
            const Png png(Shoot(
                std::string("invite_") + c.scene + "_" + c.panel + "_" + std::to_string(w) + ".png",
                {"--scene", c.scene, "--after", "2", "--size",
                 std::to_string(w) + "x" + std::to_string(h), "--panel", c.panel}));
            ASSERT_TRUE(png.Ok());
            if (c.gold)
                EXPECT_GT(png.Share({c.at.x * k, c.at.y * k}, 4, Gold), 0.5f);
            else
                EXPECT_LT(png.Share({c.at.x * k, c.at.y * k}, 4, Gold), 0.05f);
        }
    }
}

// Both boxes of the settings, and the words beside them inside the panel, at both sizes: the
// eights at the top, the standard betting with its note below.
TEST(Screenshots, TheSettingsPanelHoldsBothBoxesAtBothSizes) {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{960, 540}}) {
        SCOPED_TRACE(w);
        const float k = w / 1280.0f;
        const Png png(
            Shoot("SettingsPanel_" + std::to_string(w) + ".png",
                  {"--scene", "MainMenu", "--after", "1", "--size",
                   std::to_string(w) + "x" + std::to_string(h), "--panel", "SettingsPanel"}));
        ASSERT_TRUE(png.Ok());
        EXPECT_EQ(png.W(), w);
        for (const engine::Vec2 box : {engine::Vec2{500, 335}, engine::Vec2{500, 395}})
            EXPECT_GT(png.Share({box.x * k, box.y * k}, 8 * k, Light), 0.8f);
        // The note's words, and none of them spilling out past the panel's right edge.
        EXPECT_GT(png.Share({680 * k, 432 * k}, 8 * k, Light), 0.02f);
        EXPECT_LT(png.Share({896 * k, 432 * k}, 8 * k, Light), 0.01f);
    }
}

TEST(Screenshots, TheRewardAndStorePanelsAtBothSizes) {
    struct Case {
        const char* panel;
        engine::Vec2 gold;  // a gold part of the panel on the 1280 x 720 canvas
    };
    const Case cases[] = {
        {"DailyRewardPanel", {640, 490}},    // the collect button
        {"RoyaltyBonusPanel", {640, 163}},   // the title
        {"StorePanel", {540, 475}},          // a price plate
        {"StandInStoreDialog", {500, 420}},  // the approve button
        {"FreeChipsPanel", {640, 422}},      // the watch-video button
    };
    for (const auto& c : cases) {
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{960, 540}}) {
            SCOPED_TRACE(std::string(c.panel) + " " + std::to_string(w));
            const float k = w / 1280.0f;
            const Png png(Shoot(std::string(c.panel) + "_" + std::to_string(w) + ".png",
                                {"--scene", "MainMenu", "--after", "1", "--size",
                                 std::to_string(w) + "x" + std::to_string(h), "--panel", c.panel}));
            ASSERT_TRUE(png.Ok());
            EXPECT_EQ(png.W(), w);
            EXPECT_EQ(png.H(), h);
            EXPECT_GT(png.Share({c.gold.x * k, c.gold.y * k}, 4, Gold), 0.2f);
            // The panel's box, not the felt, in the middle of the screen.
            EXPECT_LT(png.Share({640 * k, 360 * k}, 6, Felt), 0.05f);
        }
    }
    std::vector<std::string> args = {"shortstud", "--screenshot",
                                     std::string(SCREENSHOT_DIR) + "/none.png", "--panel",
                                     "NoSuchPanel"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(app::RunShortStud(static_cast<int>(argv.size()), argv.data()), 2);
}

}  // namespace

// The hand history with made-up hands (a win in green, a loss in red) and a made-up hand's
// replay a few steps in (the felt, the player's cards face up, the gold play button), both
// from the menu's profile and the table's bar, at both sizes.
TEST(Screenshots, TheHandHistoryAndAReplayAtBothSizes) {
    bool (*green)(Rgb) = [](Rgb c) { return c.g > c.r + 0.3f && c.g > c.b + 0.3f; };
    struct Case {
        const char* scene;
        const char* panel;
        engine::Vec2 at;  // on the 1280 x 720 canvas
        bool (*test)(Rgb);
        float least;  // of a 17 x 17 box there: a text's strokes fill less of it than a plate
    };
    const Case cases[] = {
        {"MainMenu", "HandHistoryPanel", {700, 205}, green, 0.08f},  // the first row's "+340"
        {"MainMenu", "HandHistoryPanel", {700, 305}, Red, 0.08f},    // the third row's "-120"
        {"Main", "HandHistoryPanel", {700, 205}, green, 0.08f},
        {"MainMenu", "HandReplayPanel", {640, 300}, Felt, 0.5f},
        {"MainMenu", "HandReplayPanel", {585, 635}, Gold, 0.5f},   // Play, beside its word
        {"MainMenu", "HandReplayPanel", {560, 470}, Light, 0.5f},  // the player's first card
    };
    for (const auto& c : cases) {
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{960, 540}}) {
            SCOPED_TRACE(std::string(c.scene) + " " + c.panel + " " + std::to_string(w));
            const float k = w / 1280.0f;
            const Png png(Shoot(std::string("history_") + c.scene + "_" + c.panel + "_" +
                                    std::to_string(w) + ".png",
                                {"--scene", c.scene, "--after", "1", "--size",
                                 std::to_string(w) + "x" + std::to_string(h), "--panel", c.panel}));
            ASSERT_TRUE(png.Ok());
            EXPECT_GT(png.Share({c.at.x * k, c.at.y * k}, 8 * k, c.test), c.least);
        }
    }
}
