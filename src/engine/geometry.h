/*
 * Small value types for positions, areas and colours, compared exactly, with no tolerance for
 * rounding.
 */
#pragma once
// Canvas coordinates: the origin is the top-left corner, x grows to the right, y downwards.

namespace engine {

struct Vec2 {
    float x = 0;
    float y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    // Left and top edges are inside, right and bottom ones outside, so adjoining rectangles do not
    // both claim their shared border. With x 10 and width 5, 10 is in and 15 is out; a zero width
    // contains nothing.
    bool Contains(Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    Vec2 Center() const { return {x + width / 2, y + height / 2}; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color WHITE{1, 1, 1, 1};
inline constexpr Color BLACK{0, 0, 0, 1};
inline constexpr Color CLEAR{0, 0, 0, 0};

}  // namespace engine
