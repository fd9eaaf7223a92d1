/*
 * Generates the game's pictures and sounds and checks measurable traits of them instead of
 * comparing with stored files. Card faces are drawn with glyph masks from the font library, then
 * sampled pixel by pixel for corners, ink colour and distinctness. Clips are checked for length,
 * peak level and a quiet end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/generated_pictures.h"
#include "app/generated_sounds.h"
#include "platform/sdl/font_library.h"

namespace {

// The field order has to match the bytes of a packed pixel in memory, since At copies the four
// bytes straight in.
struct Px {
    std::uint8_t r, g, b, a;
};
// Does no bounds check: x and y must lie inside the sprite.
Px At(const engine::Sprite& s, int x, int y) {
    Px p;
    std::memcpy(&p, &(*s.pixels)[y * s.width + x], 4);
    return p;
}
// x1 and y1 are exclusive, so 8, 6 to 44, 42 covers 36 by 36 pixels.
int CountIn(const engine::Sprite& s, int x0, int y0, int x1, int y1, bool (*test)(Px)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(At(s, x, y));
    return n;
}
bool RedInk(Px p) {
    return p.r > 150 && p.g < 80 && p.b < 80;
}
// The alpha test keeps transparent pixels with zero colour bytes, as corners may have, from
// counting as ink.
bool BlackInk(Px p) {
    return p.r < 60 && p.g < 60 && p.b < 60 && p.a > 200;
}

TEST(GeneratedPictures, CardsLookLikeCards) {
    platform::sdl::FontLibrary fonts;
    ASSERT_TRUE(fonts.Available()) << "DejaVu Sans is part of the build's packages";
    auto glyphs = [&fonts](const std::string& t, int px, bool bold) {
        auto m = fonts.RenderMask(t, px, bold);
        return app::GlyphMask{m.width, m.height, std::move(m.alpha)};
    };
    const auto pictures = app::GeneratePictures(glyphs);
    std::set<std::vector<std::uint32_t>> distinct;
    for (int s = 0; s < 4; ++s)
        for (int r = 0; r < 7; ++r) {
            const auto& card = *pictures.cardFaces[s][r];
            SCOPED_TRACE(card.name);
            ASSERT_EQ(card.width, app::CARD_WIDTH);
            ASSERT_EQ(card.height, app::CARD_HEIGHT);
            // Compares pixel contents, not pointers, so two cards drawn alike count once.
            distinct.insert(*card.pixels);
            EXPECT_EQ(At(card, 0, 0).a, 0);  // rounded corners
            EXPECT_EQ(At(card, card.width / 2, 4).a, 255);
            const bool red = app::IsRed(static_cast<app::Suit>(s));
            // The rank in the top-left corner, in the suit's colour, and none of the other.
            const int ink = CountIn(card, 8, 6, 44, 42, red ? RedInk : BlackInk);
            // Searches the whole card, not just the corner, so one stray pixel of the other colour
            // fails it.
            const int wrong = CountIn(card, 0, 0, card.width, card.height, red ? BlackInk : RedInk);
            EXPECT_GT(ink, 40);
            EXPECT_EQ(wrong, 0);
        }
    EXPECT_EQ(distinct.size(), 28u);
    EXPECT_NE(*pictures.cardBack->pixels, *pictures.cardFaces[0][0]->pixels);

    std::set<std::vector<std::uint32_t>> faces;
    for (const auto& a : pictures.avatars) faces.insert(*a->pixels);
    EXPECT_GE(faces.size(), 8u);
    EXPECT_EQ(pictures.chips.size(), app::CHIP_VALUES.size());
    EXPECT_TRUE(pictures.tableFelt && pictures.tableFelt->pixels);
}

TEST(GeneratedSounds, EveryClipIsShortAudibleAndItsOwn) {
    const auto s = app::GenerateSounds();
    std::set<std::string> names;
    for (const auto& clip : {s.turnIn, s.turnDing, s.chip, s.win, s.fold, s.deal, s.chips}) {
        ASSERT_TRUE(clip);
        SCOPED_TRACE(clip->name);
        names.insert(clip->name);
        EXPECT_GT(clip->Length(), 0.05f);
        EXPECT_LT(clip->Length(), 1.5f);
        int peak = 0;
        // Widened to int first, so a sample of -32768 gives a peak of 32768 and fails the clipping
        // check below.
        for (auto v : clip->samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 16000);                          // loud enough
        EXPECT_LT(peak, 32767);                          // and never clipped
        EXPECT_LT(std::abs(clip->samples.back()), 300);  // ends quietly, no click
    }
    // A name used twice would shrink the set, so this also proves the seven names differ.
    EXPECT_EQ(names, (std::set<std::string>{"TurnIn", "TurnDing", "Chip", "Win", "Fold", "Deal",
                                            "Chips"}));
}

}  // namespace
