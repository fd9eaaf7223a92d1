#pragma once
// The game's window: an SDL window and renderer showing the 1280 x 720 canvas letter-boxed into
// whatever size the window has, the real-time frame loop, and the services the World asks of
// the device (drawing, sound, screenshots, picture decoding, opening web addresses).
//
// Off-screen (for screenshots and CI), the window lives in memory: SDL's offscreen driver with
// the software renderer, no sound, and the caller steps the World on its own clock.
#include <memory>
#include <string>

#include "engine/world.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace platform::sdl {

class FontLibrary;
class SdlAudio;
class UiDrawer;

struct WindowOptions {
    std::string title = "Short Stud";
    // 0 x 0: on screen, the largest 16:9 that fits the display's usable area.
    int width = 1280;
    int height = 720;
    bool offscreen = false;
    bool sound = true;  // never off-screen
};

class GameWindow {
  public:
    // Null, with the reason in `error`, when no window can be made (no display).
    static std::unique_ptr<GameWindow> Open(const WindowOptions& options, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Installs drawing, sound, screenshots, the picture decoder, the web-address opener and the
    // screen size into the World.
    void Attach(engine::World& world);
    // Draws at step 6 of the World's frames from now on (or stops drawing).
    void SetDrawing(engine::World& world, bool on);

    // The real-time loop: events, one step of the World with the time that really passed (at
    // most a tenth of a second, so a stalled window does not leap), and the picture drawn and
    // shown when it changed; held to 60 frames a second (30 when only the software renderer is
    // there, which draws every pixel on the processor), sleeping for the rest of each frame.
    // Ends when the window is closed or the game quits.
    void Run(engine::World& world);
    // Whether an event leaves the window without its picture (shown again, exposed, resized,
    // the renderer's textures lost), so that the next frame must be drawn though nothing moved.
    static bool LosesPicture(const SDL_Event& e);

    // Reads what was drawn last and writes it as a PNG, `scale` times the output size.
    bool SavePng(const std::string& path, int scale = 1, std::string* error = nullptr);

    SDL_Renderer* Renderer() const { return _renderer; }
    UiDrawer& Drawer() const { return *_drawer; }
    FontLibrary& Fonts() const { return *_fonts; }
    bool SoundOpen() const;
    void OutputSize(int& width, int& height) const;

  private:
    GameWindow() = default;
    void UpdateScreenSize(engine::World& world);

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    bool _vsync = false;
    double _frameSeconds = 1.0 / 60.0;
    std::unique_ptr<FontLibrary> _fonts;
    std::unique_ptr<UiDrawer> _drawer;
    std::unique_ptr<SdlAudio> _audio;
};

}  // namespace platform::sdl
