#pragma once
// Starting the game: in a window (the default), or off-screen for one screenshot.
#include <string>

#include "app/generated_pictures.h"
#include "engine/world.h"

namespace platform::sdl {
class GameWindow;
}

namespace app {

// Not a scene of its own: the table scene loaded for an online table of the first online stake
// level (on the relay inside the game).
inline constexpr const char* ONLINE_TABLE_SCENE = "Online";

// What every World of the game needs before its first scene: the generated art, the run-wide
// managers (resources with the art, the game manager, the screenshot key) and the scenes. Then the
// first scene loads: the menu, or a single-player table through the game manager.
void PrepareWorld(engine::World& world, const GlyphSource& glyphs, const std::string& firstScene);

// The same for a World drawn in `window` (its fonts letter the cards).
void PrepareWorld(engine::World& world, platform::sdl::GameWindow& window,
                  const std::string& firstScene);

// The game in its window, `width` x `height` or, with 0 x 0, the largest 16:9 size that fits the
// screen; 1 with a one-line message when there is no display. `server` is the game server's
// address; empty: the config file's, else the embedded backend.
// With `developer`, the developers' test keys act.
int RunWindow(const std::string& server = "", int width = 0, int height = 0,
              bool developer = false);

struct ScreenshotOptions {
    std::string file;
    std::string scene = "MainMenu";
    double after = 2;
    int width = 1280;
    int height = 720;
    // A panel of the scene (its object's name) opened before the picture, the others closed.
    std::string panel;
};
// Runs the game off-screen on the fixed 60 Hz clock and writes the frame reached after
// `after` seconds; 0 when the PNG was written.
int RunScreenshot(const ScreenshotOptions& options);

// "WxH" within 64 to 8192 on each side.
bool ParseSize(const std::string& text, int& width, int& height);

}  // namespace app
