#pragma once
// A small software painter for the pictures the game makes at start-up: anti-aliased shapes
// (each pixel sampled 4 x 4 times), gradients and text masks, blended over straight RGBA.
// Colours are 0..1 floats; the result is an engine::Sprite whose pixels are bytes R, G, B, A.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/sprite.h"

namespace app {

class PixelCanvas {
  public:
    PixelCanvas(int width, int height, engine::Color fill = engine::CLEAR);

    int Width() const { return _width; }
    int Height() const { return _height; }
    engine::Color At(int x, int y) const;

    // Any shape: `inside` says whether a point (in pixels, y down) belongs to it; `color` may
    // vary over the picture.
    using Inside = std::function<bool(float x, float y)>;
    using Paint = std::function<engine::Color(float x, float y)>;
    void FillShape(const engine::Rect& bounds, const Inside& inside, const Paint& color);
    void FillShape(const engine::Rect& bounds, const Inside& inside, engine::Color color);

    void FillRect(const engine::Rect& r, engine::Color color);
    void FillRect(const engine::Rect& r, const Paint& color);
    void FillRounded(const engine::Rect& r, float radius, engine::Color color);
    void FillRounded(const engine::Rect& r, float radius, const Paint& color);
    void FillEllipse(engine::Vec2 centre, float rx, float ry, engine::Color color);
    void FillEllipse(engine::Vec2 centre, float rx, float ry, const Paint& color);
    void FillCircle(engine::Vec2 centre, float r, engine::Color color) {
        FillEllipse(centre, r, r, color);
    }
    void FillCircle(engine::Vec2 centre, float r, const Paint& color) {
        FillEllipse(centre, r, r, color);
    }
    void FillRing(engine::Vec2 centre, float inner, float outer, engine::Color color);
    void FillPolygon(const std::vector<engine::Vec2>& points, engine::Color color);

    // Coverage (0..255 per pixel) tinted with `color`, its top-left corner at (x, y); turned half
    // a turn when `upsideDown`.
    void BlendMask(const std::vector<std::uint8_t>& alpha, int maskWidth, int maskHeight, int x,
                   int y, engine::Color color, bool upsideDown = false);

    engine::SpriteRef ToSprite(const std::string& name) const;

    static bool InRounded(const engine::Rect& r, float radius, float x, float y);
    static bool InPolygon(const std::vector<engine::Vec2>& points, float x, float y);

  private:
    void Blend(int x, int y, engine::Color c, float coverage);

    int _width;
    int _height;
    std::vector<float> _rgba;  // straight alpha
};

}  // namespace app
