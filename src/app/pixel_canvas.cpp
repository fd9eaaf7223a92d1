/*
 * Paints shapes into a float RGBA buffer and turns the result into a sprite. The Fill methods
 * describe a shape as a test on a point and pass it to FillShape, which measures how much of each
 * pixel is covered and leaves the mixing to Blend; BlendMask calls Blend directly. Colours are
 * kept unmultiplied by alpha, and ToSprite rounds them to bytes at the end.
 */
#include "app/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace app {

using engine::Color;
using engine::Rect;
using engine::Vec2;

// Sizes below 1 are raised to 1, so the buffer always holds at least one pixel.
PixelCanvas::PixelCanvas(int width, int height, Color fill)
    : _width(std::max(1, width)),
      _height(std::max(1, height)),
      _rgba(static_cast<std::size_t>(_width) * _height * 4) {
    for (std::size_t i = 0; i < _rgba.size(); i += 4) {
        _rgba[i] = fill.r;
        _rgba[i + 1] = fill.g;
        _rgba[i + 2] = fill.b;
        _rgba[i + 3] = fill.a;
    }
}

Color PixelCanvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return engine::CLEAR;
    const float* p = &_rgba[(static_cast<std::size_t>(y) * _width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Mixes a colour over the pixel and divides by the new alpha, because colours are stored
// unmultiplied. Black at coverage 0.5 over opaque white gives 0.5 grey; over a clear pixel it
// stays pure black with alpha 0.5. Points off the canvas are ignored, so callers needn't clip.
void PixelCanvas::Blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    float* p = &_rgba[(static_cast<std::size_t>(y) * _width + x) * 4];
    const float outA = a + p[3] * (1 - a);
    if (outA <= 0) return;
    for (int i = 0; i < 3; ++i) {
        const float src = (&c.r)[i];
        p[i] = (src * a + p[i] * p[3] * (1 - a)) / outA;
    }
    p[3] = outA;
}

// The bounds are widened to whole pixels and cut to the canvas; parts of a shape outside them
// aren't painted. A pixel on the edge is tested at 16 points, so 6 hits give a coverage of 0.375.
// The colour is taken once, at the pixel's centre.
void PixelCanvas::FillShape(const Rect& bounds, const Inside& inside, const Paint& color) {
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y)));
    const int x1 = std::min(_width, static_cast<int>(std::ceil(bounds.x + bounds.width)));
    const int y1 = std::min(_height, static_cast<int>(std::ceil(bounds.y + bounds.height)));
    constexpr int N = 4;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Deep inside (every corner and the middle in): whole coverage without sampling.
            // Our shapes have no holes smaller than a pixel, so this only skips work.
            if (inside(x + 0.02f, y + 0.02f) && inside(x + 0.98f, y + 0.02f) &&
                inside(x + 0.02f, y + 0.98f) && inside(x + 0.98f, y + 0.98f) &&
                inside(x + 0.5f, y + 0.5f)) {
                Blend(x, y, color(x + 0.5f, y + 0.5f), 1);
                continue;
            }
            int hits = 0;
            for (int sy = 0; sy < N; ++sy)
                for (int sx = 0; sx < N; ++sx)
                    hits += inside(x + (sx + 0.5f) / N, y + (sy + 0.5f) / N);
            if (hits) Blend(x, y, color(x + 0.5f, y + 0.5f), static_cast<float>(hits) / (N * N));
        }
}

void PixelCanvas::FillShape(const Rect& bounds, const Inside& inside, Color color) {
    FillShape(bounds, inside, [color](float, float) { return color; });
}

void PixelCanvas::FillRect(const Rect& r, Color color) {
    FillShape(
        r,
        [r](float x, float y) {
            return r.Contains({x, y});
        },
        color);
}

void PixelCanvas::FillRect(const Rect& r, const Paint& color) {
    FillShape(
        r,
        [r](float x, float y) {
            return r.Contains({x, y});
        },
        color);
}

// Moves the point to the nearest spot of the inner rectangle and compares the distance with the
// radius. In a 100 by 40 box a radius of 30 is cut to 20; point (2, 2) is then 18 off both ways,
// and 648 > 400 puts it outside. Without the cut, clamp could get a lower bound above its upper
// one.
bool PixelCanvas::InRounded(const Rect& r, float radius, float x, float y) {
    if (!r.Contains({x, y})) return false;
    radius = std::min(radius, std::min(r.width, r.height) / 2);
    const float cx = std::clamp(x, r.x + radius, r.x + r.width - radius);
    const float cy = std::clamp(y, r.y + radius, r.y + r.height - radius);
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

void PixelCanvas::FillRounded(const Rect& r, float radius, Color color) {
    FillShape(
        r, [r, radius](float x, float y) { return InRounded(r, radius, x, y); }, color);
}

void PixelCanvas::FillRounded(const Rect& r, float radius, const Paint& color) {
    FillShape(
        r, [r, radius](float x, float y) { return InRounded(r, radius, x, y); }, color);
}

void PixelCanvas::FillEllipse(Vec2 c, float rx, float ry, const Paint& color) {
    // The radii are divisors in the test below.
    if (rx <= 0 || ry <= 0) return;
    FillShape(
        {c.x - rx, c.y - ry, 2 * rx, 2 * ry},
        [c, rx, ry](float x, float y) {
            const float dx = (x - c.x) / rx, dy = (y - c.y) / ry;
            return dx * dx + dy * dy <= 1;
        },
        color);
}

void PixelCanvas::FillEllipse(Vec2 c, float rx, float ry, Color color) {
    FillEllipse(c, rx, ry, [color](float, float) { return color; });
}

void PixelCanvas::FillRing(Vec2 c, float inner, float outer, Color color) {
    FillShape(
        {c.x - outer, c.y - outer, 2 * outer, 2 * outer},
        [c, inner, outer](float x, float y) {
            const float d = std::hypot(x - c.x, y - c.y);
            return d <= outer && d >= inner;
        },
        color);
}

// Counts the edges crossed by a ray going right from the point; an odd number means inside. The
// first condition skips level edges, so the division never meets a zero height.
bool PixelCanvas::InPolygon(const std::vector<Vec2>& p, float x, float y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

void PixelCanvas::FillPolygon(const std::vector<Vec2>& points, Color color) {
    if (points.size() < 3) return;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const auto& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Capturing the points by reference is enough, as FillShape is done with the test before it
    // returns.
    FillShape(
        {x0, y0, x1 - x0, y1 - y0}, [&points](float x, float y) { return InPolygon(points, x, y); },
        color);
}

// The mask holds one coverage byte per pixel, row by row; one smaller than mw * mh draws nothing.
// `upsideDown` reverses both axes, a half turn and not a mirror image: in a mask 3 wide, column 0
// reads column 2.
void PixelCanvas::BlendMask(const std::vector<std::uint8_t>& alpha, int mw, int mh, int x, int y,
                            Color color, bool upsideDown) {
    if (mw <= 0 || mh <= 0 || alpha.size() < static_cast<std::size_t>(mw) * mh) return;
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx) {
            const int sx = upsideDown ? mw - 1 - mx : mx, sy = upsideDown ? mh - 1 - my : my;
            const std::uint8_t a = alpha[static_cast<std::size_t>(sy) * mw + sx];
            if (a) Blend(x + mx, y + my, color, a / 255.0f);
        }
}

engine::SpriteRef PixelCanvas::ToSprite(const std::string& name) const {
    auto pixels =
        std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(_width) * _height);
    for (std::size_t i = 0; i < pixels->size(); ++i) {
        std::uint8_t bytes[4];
        // Clamps first, since a paint may return values beyond 0 to 1, then rounds: 0.5 becomes
        // 128. Copying the bytes keeps them in r, g, b, a order in memory on any machine.
        for (int k = 0; k < 4; ++k)
            bytes[k] = static_cast<std::uint8_t>(
                std::lround(std::clamp(_rgba[i * 4 + k], 0.0f, 1.0f) * 255));
        std::memcpy(&(*pixels)[i], bytes, 4);
    }
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->width = _width;
    sprite->height = _height;
    sprite->pixels = std::move(pixels);
    sprite->rect = {0, 0, static_cast<float>(_width), static_cast<float>(_height)};
    return sprite;
}

}  // namespace app
