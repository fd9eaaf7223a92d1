/*
 * Turns downloaded bytes into a sprite in two stages: a hand-written header check that finds the
 * format and size, then a full decode through SDL_image. DecodePicture calls ReadPictureHeader
 * first and goes on only when both sides lie between 1 and MAX_PICTURE_SIDE. The decoded surface
 * is converted to RGBA byte order, checked against the header's size and copied into a pixel
 * buffer that the sprite shares. Failures return null with a reason in the error string.
 */
#include "platform/sdl/picture_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>

namespace platform::sdl {
namespace {

std::uint32_t Be16(const std::uint8_t* p) {
    return (p[0] << 8) | p[1];
}
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint32_t Le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
// The top byte is widened to unsigned before its shift, because shifting a set high bit into a
// signed int would overflow.
std::int32_t Le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                     (std::uint32_t{p[3]} << 24));
}

// Walks the JPEG segments from just after the two-byte start marker until a frame header gives the
// size. Segments cut short, or bytes that are not a marker where one must stand, end the walk with
// null.
std::optional<PictureHeader> Jpeg(const std::uint8_t* b, std::size_t n) {
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone without a length field, so only their two bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before data
        const std::size_t length = Be16(b + i + 2);
        if (length < 2) return std::nullopt;
        // C0 to CF are frame headers except for C4, C8 and CC, which share the range but carry no
        // picture size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height sits at i + 5 and width at i + 7, two bytes each, so nine bytes from the
            // marker must be present.
            if (i + 9 > n) return std::nullopt;
            return PictureHeader{"jpeg", static_cast<int>(Be16(b + i + 7)),
                                 static_cast<int>(Be16(b + i + 5))};
        }
        // The length counts its own two bytes but not the marker: a segment of length 16 moves i
        // on by 18.
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* b, std::size_t n) {
    static const std::uint8_t PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!b) return std::nullopt;
    // The signature takes 8 bytes and the first chunk's length and type 8 more, which puts width
    // at 16 and height at 20.
    if (n >= 24 && std::memcmp(b, PNG, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
        const std::uint32_t w = Be32(b + 16), h = Be32(b + 20);
        if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
        return PictureHeader{"png", static_cast<int>(w), static_cast<int>(h)};
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Jpeg(b, n);
    if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return PictureHeader{"gif", static_cast<int>(Le16(b + 6)), static_cast<int>(Le16(b + 8))};
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        const std::int32_t w = Le32(b + 18), h = Le32(b + 22);
        // A negative BMP height means rows stored top down, so its size is taken without the sign.
        // INT32_MIN has no positive counterpart and is refused before the negation.
        if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
        return PictureHeader{"bmp", w, h < 0 ? -h : h};
    }
    return std::nullopt;
}

engine::SpriteRef DecodePicture(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                std::string& error) {
    const auto header = ReadPictureHeader(bytes.data(), bytes.size());
    if (!header) {
        error = "Not a picture";
        return nullptr;
    }
    if (header->width <= 0 || header->height <= 0 || header->width > MAX_PICTURE_SIDE ||
        header->height > MAX_PICTURE_SIDE) {
        error = "Picture too large (" + std::to_string(header->width) + " x " +
                std::to_string(header->height) + ")";
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = "Not a picture";
        return nullptr;
    }
    // The 1 makes SDL_image close the stream, on failure as well, so it is not freed here.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) {
        error = std::string("Not a picture: ") + IMG_GetError();
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        error = "Not a picture";
        return nullptr;
    }
    if (rgba->w != header->width || rgba->h != header->height) {
        SDL_FreeSurface(rgba);
        error = "Not a picture: size differs from its header";
        return nullptr;
    }
    auto pixels =
        std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(rgba->w) * rgba->h);
    // Copied row by row because a surface's pitch may be wider than width * 4, while the sprite's
    // pixels are packed without gaps.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(pixels->data() + static_cast<std::size_t>(y) * rgba->w,
                    static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4);
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->width = rgba->w;
    sprite->height = rgba->h;
    sprite->pixels = std::move(pixels);
    sprite->rect = {0, 0, static_cast<float>(rgba->w), static_cast<float>(rgba->h)};
    sprite->pivot = {0.5f, 0.5f};
    sprite->clampWrap = true;
    sprite->bilinear = true;
    SDL_FreeSurface(rgba);
    error.clear();
    return sprite;
}

}  // namespace platform::sdl
