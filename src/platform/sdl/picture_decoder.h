#pragma once
// Pictures from outside (downloads): the size is read from the header first, so that a small
// body that claims a huge picture is refused before anything is allocated for it; then SDL_image
// decodes PNG, JPEG, GIF or BMP into a sprite over the whole picture, pivot at the centre, clamped
// at the edges and smoothly scaled.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sprite.h"

namespace platform::sdl {

inline constexpr int MAX_PICTURE_SIDE = 4096;

struct PictureHeader {
    std::string format;  // "png", "jpeg", "gif", "bmp"
    int width = 0;
    int height = 0;
};

// Null when the bytes are not one of the formats taken, or the header is cut short.
std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* bytes, std::size_t size);

// Null with `error` set when the bytes are not a picture we take.
engine::SpriteRef DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                std::string& error);

}  // namespace platform::sdl
