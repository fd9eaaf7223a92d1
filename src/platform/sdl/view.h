#pragma once
// Where the canvas lands on the screen: a uniform scale and an offset from canvas units to
// output pixels. Kept free of SDL so that it can be checked on its own.
#include <algorithm>
#include <optional>

#include "engine/geometry.h"
#include "engine/world.h"

namespace platform::sdl {

struct View {
    float scale = 1;
    float offsetX = 0;
    float offsetY = 0;

    engine::Vec2 ToScreen(engine::Vec2 p) const {
        return {p.x * scale + offsetX, p.y * scale + offsetY};
    }
    engine::Vec2 ToCanvas(engine::Vec2 p) const {
        return {(p.x - offsetX) / scale, (p.y - offsetY) / scale};
    }
    engine::Rect ToScreen(const engine::Rect& r) const {
        return {r.x * scale + offsetX, r.y * scale + offsetY, r.width * scale, r.height * scale};
    }
};

// With no orthographic size the whole canvas is letter-boxed into the output, centred. With one,
// the view's height is twice that size around the canvas centre and the width follows the screen.
inline View ComputeView(int outputWidth, int outputHeight,
                        std::optional<float> orthographicSize = std::nullopt) {
    View v;
    if (outputWidth <= 0 || outputHeight <= 0) return v;
    const float w = static_cast<float>(outputWidth), h = static_cast<float>(outputHeight);
    if (orthographicSize && *orthographicSize > 0)
        v.scale = h / (2 * *orthographicSize);
    else
        v.scale = std::min(w / engine::CANVAS_WIDTH, h / engine::CANVAS_HEIGHT);
    v.offsetX = (w - engine::CANVAS_WIDTH * v.scale) / 2;
    v.offsetY = (h - engine::CANVAS_HEIGHT * v.scale) / 2;
    return v;
}

}  // namespace platform::sdl
