#pragma once
// The size a window opens at: the largest with the canvas's shape (16:9) whose outer frame fits
// the screen's usable area (the desktop without its panels), so that nothing of the game lies off
// screen. Kept free of SDL so that it can be checked on its own.
#include <algorithm>

namespace platform::sdl {

struct WindowSize {
    int width = 0;
    int height = 0;
};

// `frameW` and `frameH` are what the window manager adds around the window (title bar, borders).
inline WindowSize FitWindow(int usableW, int usableH, int frameW = 0, int frameH = 0,
                            int aspectW = 16, int aspectH = 9) {
    const int w = std::max(1, usableW - std::max(0, frameW));
    const int h = std::max(1, usableH - std::max(0, frameH));
    // Whole steps of the aspect, so that 16:9 stays exact.
    const int steps = std::max(1, std::min(w / aspectW, h / aspectH));
    return {steps * aspectW, steps * aspectH};
}

}  // namespace platform::sdl
