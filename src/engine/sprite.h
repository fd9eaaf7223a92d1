#pragma once
// A picture: a name and, when the game made or downloaded it, its pixels (RGBA, 8 bits each,
// row by row). The window turns pixels into textures; headless they are only data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"

namespace engine {

struct Sprite {
    std::string name;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
    Rect rect;  // the part of the picture shown
    Vec2 pivot{0.5f, 0.5f};
    bool clampWrap = true;  // no repeating at the edges
    bool bilinear = true;   // smooth scaling
};

using SpriteRef = std::shared_ptr<const Sprite>;

}  // namespace engine
