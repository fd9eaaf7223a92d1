/*
 * Paints cards, table, chips and avatars in code. Each picture function makes its own PixelCanvas,
 * lays shapes on it from back to front so that later ones cover earlier ones, and turns the result
 * into a named sprite. Shapes are given as tests or colour functions of a pixel position, with y
 * growing downwards. Only the card faces need the glyph source, and no state is shared between
 * pictures, so they can be made in any order; GeneratePictures makes the whole set.
 */
#include "app/generated_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/pixel_canvas.h"

namespace app {
namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;

constexpr Color CARD_RED{0.78f, 0.1f, 0.12f, 1};
constexpr Color CARD_BLACK{0.08f, 0.08f, 0.1f, 1};

// Blends linearly from a to b, alpha included. t is not clamped, so callers keep it between 0 and
// 1; mixing 0.92 with black at 0.35 gives 0.598.
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A small fixed hash, for the grain of the felt and the wood (same picture on every run).
float Grain(int x, int y) {
    // The arithmetic is unsigned because these products wrap around, which would be undefined for
    // signed ints. The low 16 bits are scaled to 0 to 1, both ends included.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

bool InCircle(float x, float y, float cx, float cy, float r) {
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

bool InTriangle(float x, float y, Vec2 a, Vec2 b, Vec2 c) {
    return PixelCanvas::InPolygon({a, b, c}, x, y);
}

// Suit outlines in a unit box (x right, y down).
bool InSuit(Suit suit, float u, float v) {
    switch (suit) {
        case Suit::Diamonds:
            // The sum of the scaled distances makes a rhombus, 0.8 wide and 1 high: (0.9, 0.5)
            // gives exactly 1 and lies on its right corner.
            return std::abs(u - 0.5f) / 0.4f + std::abs(v - 0.5f) / 0.5f <= 1;
        case Suit::Hearts:
            // Two circles form the lobes, and a triangle pointing down overlaps them and forms the
            // tip.
            return InCircle(u, v, 0.29f, 0.3f, 0.24f) || InCircle(u, v, 0.71f, 0.3f, 0.24f) ||
                   InTriangle(u, v, {0.07f, 0.38f}, {0.93f, 0.38f}, {0.5f, 0.97f});
        case Suit::Spades:
            // A heart turned over, with a second triangle below it as the stem.
            return InCircle(u, v, 0.29f, 0.6f, 0.22f) || InCircle(u, v, 0.71f, 0.6f, 0.22f) ||
                   InTriangle(u, v, {0.08f, 0.56f}, {0.92f, 0.56f}, {0.5f, 0.02f}) ||
                   InTriangle(u, v, {0.5f, 0.62f}, {0.3f, 1.0f}, {0.7f, 1.0f});
        case Suit::Clubs:
            // The three leaves do not reach the middle, so the small fourth circle closes the gap
            // between them; the triangle is the stem.
            return InCircle(u, v, 0.5f, 0.27f, 0.22f) || InCircle(u, v, 0.26f, 0.58f, 0.22f) ||
                   InCircle(u, v, 0.74f, 0.58f, 0.22f) || InCircle(u, v, 0.5f, 0.52f, 0.12f) ||
                   InTriangle(u, v, {0.5f, 0.5f}, {0.3f, 1.0f}, {0.7f, 1.0f});
    }
    // Reached only by a value outside the enum, which then draws nothing.
    return false;
}

void DrawSuit(PixelCanvas& c, Suit suit, Vec2 centre, float size, Color color) {
    // The suit fills a square around its centre, and the test maps each pixel back to the unit
    // box. Size 20 at (24, 52) covers x 14 to 34, so x = 24 becomes u = 0.5.
    const Rect box{centre.x - size / 2, centre.y - size / 2, size, size};
    c.FillShape(
        box,
        [suit, box](float x, float y) {
            return InSuit(suit, (x - box.x) / box.width, (y - box.y) / box.height);
        },
        color);
}

void DrawText(PixelCanvas& c, const GlyphSource& glyphs, const std::string& text, int px, bool bold,
              Vec2 centre, Color color, bool upsideDown = false) {
    // Calling an empty std::function would throw, so a missing glyph source simply leaves the text
    // out.
    if (!glyphs) return;
    const GlyphMask m = glyphs(text, px, bold);
    if (m.width <= 0) return;
    // The mask is placed by its top-left corner, so half its size is taken off the centre: a mask
    // 20 wide centred on 24 starts at 14.
    c.BlendMask(m.alpha, m.width, m.height,
                static_cast<int>(std::lround(centre.x - m.width / 2.0f)),
                static_cast<int>(std::lround(centre.y - m.height / 2.0f)), color, upsideDown);
}

}  // namespace

std::string RankLabel(int rank) {
    switch (rank) {
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        case 14:
            return "A";
        default:
            return std::to_string(rank);
    }
}

bool IsRed(Suit suit) {
    return suit == Suit::Hearts || suit == Suit::Diamonds;
}

// The rank is expected to be 8 to 14 and is not checked here; the pip layout below always starts
// from eight pips.
engine::SpriteRef CardFace(Suit suit, int rank, const GlyphSource& glyphs) {
    const float W = CARD_WIDTH, H = CARD_HEIGHT;
    PixelCanvas c(CARD_WIDTH, CARD_HEIGHT);
    const Color ink = IsRed(suit) ? CARD_RED : CARD_BLACK;
    // Rounded card with a thin grey edge and a faint warm tint towards the bottom.
    c.FillRounded({0, 0, W, H}, 14, Color{0.62f, 0.62f, 0.6f, 1});
    // The inset of 2 leaves the grey underneath visible as the edge.
    c.FillRounded({2, 2, W - 4, H - 4}, 12, [H](float, float y) {
        return Mix(Color{1, 1, 1, 1}, Color{0.95f, 0.94f, 0.9f, 1}, y / H);
    });

    // Corner indices: rank over a small suit, top-left and (turned) bottom-right.
    const std::string label = RankLabel(rank);
    // Only "10" has two characters, and it is set smaller to take less width in the corner.
    const int rankPx = label.size() > 1 ? 30 : 34;
    DrawText(c, glyphs, label, rankPx, true, {24, 24}, ink);
    DrawSuit(c, suit, {24, 52}, 20, ink);
    DrawText(c, glyphs, label, rankPx, true, {W - 24, H - 24}, ink, true);
    DrawSuit(c, suit, {W - 24, H - 52}, 20, ink);

    // The area between the corner indices: x 40 to 120 and y 30 to 194 on a card of 160 by 224.
    const Rect inner{40, 30, W - 80, H - 60};
    // The ace must be tested first, since 14 would also pass the court card test below.
    if (rank == 14) {
        DrawSuit(c, suit, {W / 2, H / 2}, 72, ink);
    } else if (rank >= 11) {
        // Court cards: a tinted frame with a large letter and the suit.
        const Color tint =
            IsRed(suit) ? Color{0.98f, 0.86f, 0.82f, 1} : Color{0.84f, 0.87f, 0.95f, 1};
        // The gold shape is covered by the tint except for 3 pixels on each side, which become the
        // frame.
        c.FillRounded(inner, 8, Color{0.85f, 0.68f, 0.2f, 1});
        c.FillRounded({inner.x + 3, inner.y + 3, inner.width - 6, inner.height - 6}, 6, tint);
        DrawText(c, glyphs, label, 72, true, {W / 2, H / 2 - 14}, ink);
        DrawSuit(c, suit, {W / 2, H / 2 + 42}, 34, ink);
    } else {
        // Pips: two columns of four, and 0, 1 or 2 in the middle column.
        const float size = 26;
        // The columns stand at x 56 and 104. The four rows are 128 / 3 apart, at about y 48, 90.7,
        // 133.3 and 176, which gives the eight pips shared by ranks 8, 9 and 10.
        const float xs[2] = {inner.x + 16, inner.x + inner.width - 16};
        for (float x : xs)
            for (int i = 0; i < 4; ++i)
                DrawSuit(c, suit, {x, inner.y + 18 + i * (inner.height - 36) / 3}, size, ink);
        if (rank == 9) DrawSuit(c, suit, {W / 2, H / 2}, size, ink);
        if (rank == 10) {
            // Half a row step puts the extra pips midway between rows: about y 69.3, between the
            // first two, and 154.7, between the last two.
            DrawSuit(c, suit, {W / 2, inner.y + 18 + (inner.height - 36) / 6}, size, ink);
            DrawSuit(c, suit, {W / 2, inner.y + inner.height - 18 - (inner.height - 36) / 6}, size,
                     ink);
        }
    }
    // The suit goes in as its number, so the ten of spades is named card_10_3.
    return c.ToSprite("card_" + label + "_" + std::to_string(static_cast<int>(suit)));
}

engine::SpriteRef CardBack() {
    const float W = CARD_WIDTH, H = CARD_HEIGHT;
    PixelCanvas c(CARD_WIDTH, CARD_HEIGHT);
    c.FillRounded({0, 0, W, H}, 14, Color{0.62f, 0.62f, 0.6f, 1});
    c.FillRounded({2, 2, W - 4, H - 4}, 12, Color{0.98f, 0.97f, 0.94f, 1});
    const Rect field{10, 10, W - 20, H - 20};
    // A lattice of diamonds in two reds.
    c.FillRounded(field, 8, [field](float x, float y) {
        // The field is cut into cells of 16 pixels. d is 0 at a cell's centre and 1 at its
        // corners, so the limit of 0.32 gives a lighter diamond reaching about 5 pixels from the
        // centre.
        const float u = (x - field.x) / 16, v = (y - field.y) / 16;
        const float d = std::abs(u - std::floor(u) - 0.5f) + std::abs(v - std::floor(v) - 0.5f);
        return d < 0.32f ? Color{0.74f, 0.14f, 0.16f, 1} : Color{0.55f, 0.07f, 0.1f, 1};
    });
    // The smaller red disc leaves a pale ring 5 pixels wide around the emblem.
    c.FillEllipse({W / 2, H / 2}, 34, 34, Color{0.98f, 0.97f, 0.94f, 1});
    c.FillEllipse({W / 2, H / 2}, 29, 29, Color{0.55f, 0.07f, 0.1f, 1});
    DrawSuit(c, Suit::Spades, {W / 2, H / 2}, 32, Color{0.95f, 0.8f, 0.35f, 1});
    return c.ToSprite("card_back");
}

// The shapes are sized as fractions of the width and height, so the picture stretches with them;
// both must be above zero because they are divided by.
engine::SpriteRef TableFelt(int width, int height) {
    PixelCanvas c(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The room: dark, lighter in the middle.
    c.FillRect({0, 0, w, h}, [w, h](float x, float y) {
        // d is 0 in the middle, 0.5 at the middle of a side and about 0.71 in a corner. Times 1.6
        // it passes 1 before the corners, so the clamp makes them fully dark.
        const float d = std::hypot((x - w / 2) / w, (y - h / 2) / h);
        return Mix(Color{0.16f, 0.1f, 0.07f, 1}, Color{0.04f, 0.03f, 0.03f, 1},
                   std::min(1.0f, d * 1.6f));
    });
    const Vec2 centre{w / 2, h / 2};
    // Wooden rail, then the felt with a soft light from above.
    c.FillEllipse(centre, w * 0.47f, h * 0.44f, [](float x, float y) {
        // Dividing x by 3 gives three neighbouring pixels the same grain, which draws it out into
        // short horizontal streaks.
        const float g = Grain(static_cast<int>(x / 3), static_cast<int>(y));
        return Mix(Color{0.36f, 0.2f, 0.1f, 1}, Color{0.46f, 0.27f, 0.14f, 1}, g);
    });
    // Slightly larger than the felt drawn next, so a dark line remains between rail and felt,
    // about 6 pixels wide at the sides of a 1280 wide picture.
    c.FillEllipse(centre, w * 0.435f, h * 0.385f, Color{0.1f, 0.06f, 0.03f, 1});
    c.FillEllipse(centre, w * 0.43f, h * 0.375f, [centre, w, h](float x, float y) {
        // d runs from 0 at the centre to 1 at the felt's rim. Squaring it keeps the middle bright
        // for longer: halfway out only a quarter of the darkening is applied.
        const float d = std::hypot((x - centre.x) / (w * 0.43f), (y - centre.y) / (h * 0.375f));
        // The grain is centred on zero, at most 0.0125 either way, and added equally to all three
        // channels, so it changes brightness and leaves the average colour alone.
        const float g = (Grain(static_cast<int>(x), static_cast<int>(y)) - 0.5f) * 0.025f;
        Color felt = Mix(Color{0.1f, 0.5f, 0.26f, 1}, Color{0.04f, 0.3f, 0.15f, 1}, d * d);
        felt.r += g, felt.g += g, felt.b += g;
        return felt;
    });
    // A faint betting line.
    c.FillShape(
        {0, 0, w, h},
        [centre, w, h](float x, float y) {
            // Only the outermost 1.5 percent of this ellipse is kept. At 1280 by 720 that is
            // nearly 6 pixels at the sides but under 3 at the top and bottom.
            const float d = std::hypot((x - centre.x) / (w * 0.3f), (y - centre.y) / (h * 0.25f));
            return d > 0.985f && d < 1.0f;
        },
        Color{0.85f, 0.9f, 0.8f, 0.18f});
    return c.ToSprite("table_felt");
}

engine::SpriteRef Chip(int index) {
    // One colour per entry of CHIP_VALUES, in the same order; a new amount needs its colour here.
    static constexpr Color COLORS[CHIP_VALUES.size()] = {{0.92f, 0.92f, 0.9f, 1},
                                                         {0.8f, 0.12f, 0.14f, 1},
                                                         {0.12f, 0.3f, 0.75f, 1},
                                                         {0.12f, 0.55f, 0.25f, 1},
                                                         {0.12f, 0.12f, 0.14f, 1}};
    // An index out of range gives the nearest chip, so 7 draws and names the last one and -1 the
    // first.
    const int i = std::clamp(index, 0, static_cast<int>(CHIP_VALUES.size()) - 1);
    const Color base = COLORS[i];
    // The first chip is almost white, so pale spots would not show on it and it gets blue ones.
    const Color stripe = i == 0 ? Color{0.2f, 0.35f, 0.75f, 1} : Color{0.97f, 0.97f, 0.95f, 1};
    constexpr float S = 64;
    PixelCanvas c(64, 64);
    const Vec2 o{S / 2, S / 2};
    c.FillCircle(o, 31, Mix(base, Color{0, 0, 0, 1}, 0.35f));
    c.FillCircle(o, 29.5f, base);
    // Edge spots: six wedges of the stripe colour on the rim.
    c.FillShape(
        {0, 0, S, S},
        [o](float x, float y) {
            const float d = std::hypot(x - o.x, y - o.y);
            if (d < 21 || d > 29.5f) return false;
            // atan2 gives -pi to pi; adding pi makes the angle run from 0 to a full turn.
            const float a = std::atan2(y - o.y, x - o.x) + std::numbers::pi_v<float>;
            // k counts sixths of a turn, and its fraction is the place within one sixth. Below
            // 0.42 is coloured, so each spot spans about 25 of its 60 degrees.
            const float k = a / (2 * std::numbers::pi_v<float>)*6;
            return k - std::floor(k) < 0.42f;
        },
        stripe);
    c.FillRing(o, 19, 21, Mix(base, Color{0, 0, 0, 1}, 0.25f));
    c.FillCircle(o, 17, Mix(base, Color{1, 1, 1, 1}, 0.15f));
    c.FillRing(o, 12, 13.5f, stripe);
    return c.ToSprite("chip_" + std::to_string(CHIP_VALUES[i]));
}

// Paints a round background, then builds the person on a second canvas and copies it over pixel by
// pixel, cut to the circle. The order of the shapes decides what hides what.
engine::SpriteRef Avatar(int index) {
    struct Look {
        Color background, skin, hair, shirt;
        int hairStyle;  // 0 short, 1 long, 2 bald with a band, 3 curls
        bool glasses, beard;
    };
    // Each entry lists background, skin, hair, shirt, hair style, glasses and beard, in the order
    // of the fields above.
    static const Look LOOKS[AVATAR_COUNT] = {
        {{0.25f, 0.5f, 0.85f, 1},
         {0.96f, 0.8f, 0.66f, 1},
         {0.35f, 0.2f, 0.1f, 1},
         {0.9f, 0.3f, 0.25f, 1},
         0,
         false,
         false},
        {{0.9f, 0.55f, 0.2f, 1},
         {0.78f, 0.56f, 0.4f, 1},
         {0.1f, 0.08f, 0.08f, 1},
         {0.2f, 0.45f, 0.7f, 1},
         1,
         false,
         false},
        {{0.3f, 0.7f, 0.45f, 1},
         {0.55f, 0.36f, 0.24f, 1},
         {0.08f, 0.06f, 0.05f, 1},
         {0.95f, 0.8f, 0.25f, 1},
         3,
         false,
         true},
        {{0.6f, 0.35f, 0.75f, 1},
         {0.98f, 0.85f, 0.74f, 1},
         {0.92f, 0.76f, 0.35f, 1},
         {0.25f, 0.6f, 0.4f, 1},
         1,
         true,
         false},
        {{0.85f, 0.3f, 0.4f, 1},
         {0.88f, 0.68f, 0.52f, 1},
         {0.55f, 0.55f, 0.58f, 1},
         {0.2f, 0.2f, 0.25f, 1},
         2,
         true,
         true},
        {{0.2f, 0.65f, 0.7f, 1},
         {0.42f, 0.27f, 0.18f, 1},
         {0.05f, 0.05f, 0.05f, 1},
         {0.85f, 0.4f, 0.6f, 1},
         0,
         false,
         false},
        {{0.95f, 0.75f, 0.3f, 1},
         {0.96f, 0.78f, 0.64f, 1},
         {0.7f, 0.25f, 0.1f, 1},
         {0.3f, 0.3f, 0.7f, 1},
         3,
         false,
         false},
        {{0.4f, 0.45f, 0.55f, 1},
         {0.72f, 0.5f, 0.36f, 1},
         {0.25f, 0.15f, 0.08f, 1},
         {0.8f, 0.8f, 0.78f, 1},
         0,
         true,
         true},
        {{0.75f, 0.85f, 0.35f, 1},
         {0.99f, 0.88f, 0.78f, 1},
         {0.15f, 0.1f, 0.08f, 1},
         {0.6f, 0.2f, 0.3f, 1},
         1,
         false,
         false},
        {{0.35f, 0.3f, 0.6f, 1},
         {0.6f, 0.42f, 0.3f, 1},
         {0.85f, 0.85f, 0.85f, 1},
         {0.15f, 0.5f, 0.55f, 1},
         2,
         false,
         true},
    };
    // The remainder keeps the sign of the index in C++, so the count is added and the remainder
    // taken again: -1 gives look 9 and 13 gives look 3.
    const Look& k = LOOKS[((index % AVATAR_COUNT) + AVATAR_COUNT) % AVATAR_COUNT];
    constexpr float S = 128;
    PixelCanvas c(128, 128);
    const Vec2 o{S / 2, S / 2};
    const auto background = k.background;
    c.FillCircle(o, 63, [background](float, float y) {
        return Mix(Mix(background, Color{1, 1, 1, 1}, 0.25f), background, y / 128.0f);
    });
    // Everything else is kept inside the round frame.
    PixelCanvas figure(128, 128);
    if (k.hairStyle == 1) figure.FillRounded({30, 30, 68, 78}, 30, k.hair);  // long hair behind
    // Centred on the bottom edge, so only the upper half shows, as shoulders starting at y 94.
    figure.FillEllipse({64, 128}, 46, 34, k.shirt);
    // The neck is a little darker than the face, which is drawn afterwards and covers its top.
    figure.FillRect({56, 82, 16, 16}, Mix(k.skin, Color{0, 0, 0, 1}, 0.12f));
    figure.FillEllipse({64, 62}, 26, 30, k.skin);
    figure.FillEllipse({38, 64}, 5, 8, k.skin);
    figure.FillEllipse({90, 64}, 5, 8, k.skin);
    // Long hair shares the front of the short style; what sets it apart was drawn behind the head
    // earlier.
    switch (k.hairStyle) {
        case 0:
        case 1:
            figure.FillShape(
                {34, 26, 60, 30},
                [](float x, float y) {
                    const float dx = (x - 64) / 28, dy = (y - 52) / 26;
                    // The hairline is at y 48 in the middle and lower towards the temples, for
                    // example y 55 at 20 pixels to the side.
                    return dx * dx + dy * dy <= 1 && y < 48 + std::abs(x - 64) * 0.35f;
                },
                k.hair);
            break;
        case 2:
            figure.FillRect({38, 44, 52, 6}, k.hair);
            break;
        case 3:
            // Seven circles 8 pixels apart with radius 8 overlap into one mass. Every second one
            // sits 3 lower and the outer ones drop by up to 7.5, which follows the curve of the
            // head.
            for (int i = 0; i < 7; ++i)
                figure.FillCircle({40 + i * 8.0f, 36 + (i % 2) * 3.0f + std::abs(i - 3) * 2.5f}, 8,
                                  k.hair);
            break;
    }
    const Color eye{0.12f, 0.1f, 0.1f, 1};
    figure.FillEllipse({54, 62}, 3, 3.5f, eye);
    figure.FillEllipse({74, 62}, 3, 3.5f, eye);
    if (k.glasses) {
        figure.FillRing({54, 62}, 7, 9, Color{0.1f, 0.1f, 0.12f, 1});
        figure.FillRing({74, 62}, 7, 9, Color{0.1f, 0.1f, 0.12f, 1});
        // The bridge covers the gap between the rings, whose inner sides end at x 63 and 65.
        figure.FillRect({62, 61, 4, 2}, Color{0.1f, 0.1f, 0.12f, 1});
    }
    if (k.beard)
        figure.FillShape(
            {40, 64, 48, 30},
            [](float x, float y) {
                // Only the part of the ellipse below y 70 is kept. The mouth is drawn after it and
                // so stays visible on a beard.
                const float dx = (x - 64) / 25, dy = (y - 66) / 26;
                return dx * dx + dy * dy <= 1 && y > 70;
            },
            k.hair);
    // A smile.
    figure.FillShape(
        {52, 70, 24, 12},
        [](float x, float y) {
            // A thin arc around a point above the mouth; keeping only its lowest part makes the
            // ends turn up.
            const float d = std::hypot(x - 64, y - 66);
            return d > 8.5f && d < 11 && y > 72;
        },
        Color{0.55f, 0.15f, 0.15f, 1});
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const Color p = figure.At(x, y);
            if (p.a <= 0) continue;
            // Half a pixel is added to measure from the pixel's centre.
            const float dx = x + 0.5f - o.x, dy = y + 0.5f - o.y;
            // Full strength up to 61.5 from the centre, nothing from 62.5 on, and a smooth fall
            // between: at 62 half the alpha remains. Without it the cut would have jagged steps.
            const float edge = std::clamp(62.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            if (edge > 0)
                c.FillRect({static_cast<float>(x), static_cast<float>(y), 1, 1},
                           Color{p.r, p.g, p.b, p.a * edge});
        }
    // Drawn last, so that the pale ring lies over the edge where the figure was cut.
    c.FillRing(o, 61, 63.5f, Color{1, 1, 1, 0.85f});
    return c.ToSprite("avatar_" + std::to_string(index));
}

GeneratedPictures GeneratePictures(const GlyphSource& glyphs) {
    GeneratedPictures p;
    // The loop values match the Suit enum, and rank 8 is stored at position 0, as the layout of
    // cardFaces requires.
    for (int s = 0; s < 4; ++s)
        for (int r = 8; r <= 14; ++r)
            p.cardFaces[s][r - 8] = CardFace(static_cast<Suit>(s), r, glyphs);
    p.cardBack = CardBack();
    p.tableFelt = TableFelt(1280, 720);  // the canvas size: drawn without scaling
    for (std::size_t i = 0; i < CHIP_VALUES.size(); ++i)
        p.chips.push_back(Chip(static_cast<int>(i)));
    for (int i = 0; i < AVATAR_COUNT; ++i) p.avatars.push_back(Avatar(i));
    return p;
}

}  // namespace app
