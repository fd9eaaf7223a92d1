#include "platform/sdl/game_window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/log.h"
#include "platform/screen_capture.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/library_noise.h"
#include "platform/sdl/picture_decoder.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/ui_drawer.h"
#include "platform/sdl/window_size.h"
#include "platform/web_download.h"

namespace platform::sdl {
namespace {

// Whether a renderer is OpenGL that rasterizes on the processor (Mesa's llvmpipe or softpipe,
// as under a virtual screen or with no GPU driver): it costs many times SDL's own software
// renderer for the same picture, most of it in showing each frame.
bool GlOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) ||
        !info.name || std::string(info.name).rfind("opengl", 0) != 0)
        return false;
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString ? getString(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    const std::string n(reinterpret_cast<const char*>(name));
    return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
           n.find("Software Rasterizer") != std::string::npos;
}

}  // namespace

std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& options, std::string& error) {
    if (options.offscreen) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        // The window's pixels stay in memory; no OpenGL copy of them on every frame.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    }
    RouteSdlLog();
    bool videoUp = false;
    {
        QuietLibraries quiet;
        videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (!videoUp) {
        error = SDL_GetError();
        return nullptr;
    }
    if (!options.offscreen) {
        // With no display SDL falls back on its in-memory drivers; a window there would run
        // unseen, so that counts as no display unless someone asked for that driver by name.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            error = "no display";
            return nullptr;
        }
    }
    std::unique_ptr<GameWindow> w(new GameWindow());
    const bool fit = !options.offscreen && (options.width <= 0 || options.height <= 0);
    SDL_Rect usable{0, 0, 1280, 720};
    if (fit && SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1280, 720};
    WindowSize size{std::max(1, options.width), std::max(1, options.height)};
    if (fit) size = FitWindow(usable.w, usable.h);
    // Hidden until it has its final size: the frame the window manager adds is only known then.
    const Uint32 flags = SDL_WINDOW_HIDDEN |
                         (options.offscreen ? 0u : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    w->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
    if (!w->_window) {
        error = SDL_GetError();
        return nullptr;
    }
    // Sized so that the window and the frame the window manager puts round it fit the usable
    // area, centred in it. Some window managers tell the frame before the window shows, others
    // only once it is up: ask both times.
    auto place = [&] {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(w->_window, &top, &left, &bottom, &right) != 0)
            top = left = bottom = right = 0;
        const WindowSize inner = FitWindow(usable.w, usable.h, left + right, top + bottom);
        if (inner.width != size.width) SDL_SetWindowSize(w->_window, inner.width, inner.height);
        size = inner;
        const int outerW = size.width + left + right, outerH = size.height + top + bottom;
        SDL_SetWindowPosition(w->_window, usable.x + left + std::max(0, (usable.w - outerW) / 2),
                              usable.y + top + std::max(0, (usable.h - outerH) / 2));
    };
    if (fit) place();
    if (!options.offscreen) {
        SDL_ShowWindow(w->_window);
        if (fit) {
            SDL_PumpEvents();
            place();
        }
        SDL_SetWindowMinimumSize(w->_window, 320, 180);
        QuietLibraries quiet;  // the OpenGL drivers have their own say on stderr
        w->_renderer = SDL_CreateRenderer(w->_window, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (w->_renderer && !(asked && *asked) && GlOnTheProcessor(w->_renderer)) {
            // The software renderer then, with the window's pixels sent as they are rather than
            // through the same processor-bound OpenGL.
            SDL_DestroyRenderer(w->_renderer);
            w->_renderer = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        w->_vsync = w->_renderer != nullptr;
    }
    if (!w->_renderer) w->_renderer = SDL_CreateRenderer(w->_window, -1, SDL_RENDERER_SOFTWARE);
    if (!w->_renderer) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(w->_renderer, &info) == 0) {
        if (info.flags & SDL_RENDERER_SOFTWARE) w->_frameSeconds = 1.0 / 30.0;
        if (!options.offscreen)
            engine::Debug(std::string("Drawing with ") + SDL_GetCurrentVideoDriver() + " / " +
                          info.name);
    }
    w->_fonts = std::make_unique<FontLibrary>();
    w->_drawer = std::make_unique<UiDrawer>(w->_renderer, *w->_fonts);
    if (options.sound && !options.offscreen) w->_audio = std::make_unique<SdlAudio>();
    if (!options.offscreen) SDL_StartTextInput();
    return w;
}

GameWindow::~GameWindow() {
    _audio.reset();
    _drawer.reset();
    _fonts.reset();
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GameWindow::SoundOpen() const {
    return _audio && _audio->Open();
}

void GameWindow::OutputSize(int& width, int& height) const {
    width = height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
}

void GameWindow::UpdateScreenSize(engine::World& world) {
    int w = 0, h = 0;
    OutputSize(w, h);
    if (w > 0 && h > 0) world.App().SetScreenSize(w, h);
}

void GameWindow::SetDrawing(engine::World& world, bool on) {
    if (on)
        world.SetDrawer([this](engine::World& w) { _drawer->Draw(w); });
    else
        world.SetDrawer(nullptr);
}

bool GameWindow::LosesPicture(const SDL_Event& e) {
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) return true;
    if (e.type != SDL_WINDOWEVENT) return false;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

void GameWindow::Attach(engine::World& world) {
    UpdateScreenSize(world);
    SetDrawing(world, true);
    if (_audio) _audio->Attach(world);
    ScreenCapture::Set(world, [this, &world](const std::string& path, int scale) {
        // What the renderer holds after a frame that was not drawn is not the picture on every
        // renderer: draw it afresh.
        _drawer->Draw(world);
        std::string error;
        const bool ok = SavePng(path, scale, &error);
        if (!ok) engine::Log("Screenshot not saved: " + error);
        return ok;
    });
    WebPictures::SetDecoder(world, &DecodePicture);
    Clipboard::Install(world, std::make_unique<SdlClipboard>());
    world.App().SetUrlOpener([](const std::string& url) {
        // Only web addresses leave the game; anything else could start a local program.
        if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) SDL_OpenURL(url.c_str());
    });
}

void GameWindow::Run(engine::World& world) {
    // The game steps on every frame as before; only a frame that looks different from the one on
    // the screen (or one the screen lost) is drawn and shown.
    bool drawn = false;
    world.SetDrawer([this, &drawn](engine::World& w) {
        if (!_drawer->Prepare(w)) return;
        _drawer->Render();
        drawn = true;
    });
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    while (!world.App().QuitRequested()) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        int windowW = 1, windowH = 1, outW = 1, outH = 1;
        SDL_GetWindowSize(_window, &windowW, &windowH);
        OutputSize(outW, outH);
        const float pixelsPerPoint = windowW > 0 ? static_cast<float>(outW) / windowW : 1.0f;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET)
                _drawer->DropLayer();
            if (LosesPicture(e)) _drawer->Repaint();
            if (QueueEvent(e, _drawer->CurrentView(), pixelsPerPoint, world.GetInput()))
                world.App().Quit();
        }
        if (world.App().QuitRequested()) break;
        if (world.App().ScreenNeverSleeps())
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        UpdateScreenSize(world);

        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(0.1, static_cast<double>(now - last) / frequency);
        last = now;
        world.Step(dt);
        if (drawn) SDL_RenderPresent(_renderer);
        drawn = false;

        // Without vsync (or when it does not hold), do not spin faster than the display.
        const double spent =
            static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / frequency;
        if (spent < _frameSeconds - 0.001)
            SDL_Delay(static_cast<Uint32>((_frameSeconds - spent) * 1000));
    }
    SetDrawing(world, true);
}

bool GameWindow::SavePng(const std::string& path, int scale, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    int w = 0, h = 0;
    OutputSize(w, h);
    if (w <= 0 || h <= 0) return fail("nothing drawn");
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot) return fail(SDL_GetError());
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels,
                             shot->pitch) != 0) {
        SDL_FreeSurface(shot);
        return fail(SDL_GetError());
    }
    // The picture is opaque, whatever the blending left in the alpha channel.
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Uint8*>(shot->pixels) + y * shot->pitch;
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
    }
    if (scale > 1) {
        SDL_Surface* big =
            SDL_CreateRGBSurfaceWithFormat(0, w * scale, h * scale, 32, SDL_PIXELFORMAT_RGBA32);
        if (big) {
            SDL_SetSurfaceBlendMode(shot, SDL_BLENDMODE_NONE);
            SDL_BlitScaled(shot, nullptr, big, nullptr);
            SDL_FreeSurface(shot);
            shot = big;
        }
    }
    const int rc = IMG_SavePNG(shot, path.c_str());
    SDL_FreeSurface(shot);
    if (rc != 0) return fail(std::string("cannot write ") + path + ": " + IMG_GetError());
    return true;
}

}  // namespace platform::sdl
