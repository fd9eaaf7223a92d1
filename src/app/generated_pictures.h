#pragma once
// The game's pictures, drawn by our own code at start-up: the 28 card faces and the card back,
// chips, the table felt and the built-in avatars. Ranks and letters come from a glyph source
// (the window's font); without one the faces still show their suits.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/sprite.h"

namespace app {

// Coverage of a text, one byte per pixel, row by row.
struct GlyphMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};
using GlyphSource = std::function<GlyphMask(const std::string& utf8, int pixelSize, bool bold)>;

inline constexpr int CARD_WIDTH = 160;
inline constexpr int CARD_HEIGHT = 224;
inline constexpr int AVATAR_COUNT = 10;

// Suits in the game's order (Clubs 0, Hearts 1, Diamonds 2, Spades 3); ranks 8 to 14.
enum class Suit { Clubs = 0, Hearts = 1, Diamonds = 2, Spades = 3 };

struct GeneratedPictures {
    // cardFaces[suit][rank - 8]
    std::array<std::array<engine::SpriteRef, 7>, 4> cardFaces;
    engine::SpriteRef cardBack;
    engine::SpriteRef tableFelt;
    // Chips of the amounts in CHIP_VALUES, in that order.
    std::vector<engine::SpriteRef> chips;
    std::vector<engine::SpriteRef> avatars;
};

inline constexpr std::array<int, 5> CHIP_VALUES = {10, 50, 100, 500, 1000};

engine::SpriteRef CardFace(Suit suit, int rank, const GlyphSource& glyphs);
engine::SpriteRef CardBack();
engine::SpriteRef TableFelt(int width = 1280, int height = 720);
engine::SpriteRef Chip(int index);
engine::SpriteRef Avatar(int index);

GeneratedPictures GeneratePictures(const GlyphSource& glyphs);

// "8", "9", "10", "J", "Q", "K", "A".
std::string RankLabel(int rank);
bool IsRed(Suit suit);

}  // namespace app
