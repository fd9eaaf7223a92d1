#pragma once
// Where things are on the table (canvas coordinates, 1280 x 720).
#include "engine/geometry.h"

namespace app {

inline constexpr engine::Vec2 TABLE_CENTRE{640, 340};
// Seat view 0 (the local player) at the bottom, then clockwise round the table.
inline constexpr engine::Vec2 SEAT_CENTRES[5] = {
    {640, 600}, {175, 430}, {270, 150}, {1010, 150}, {1105, 430}};
inline constexpr engine::Vec2 CARD_SIZE{60, 84};
inline constexpr engine::Vec2 PHOTO_SIZE{100, 100};
inline constexpr engine::Vec2 CHIP_SIZE{30, 30};
inline constexpr engine::Vec2 BET_LABEL_SIZE{150, 28};

// Where a seat's chips come from and where won chips arrive: beside its name plate, on the side
// of the table's middle, clear of its face and its cards.
inline constexpr engine::Vec2 CHIP_POINTS[5] = {
    {540, 672}, {265, 502}, {360, 232}, {920, 232}, {1015, 502}};
// Where the seat's bet lies on the felt, and its amount (or the winning hand) just beyond it:
// between the seat and the pot, never on a card or a face.
inline constexpr engine::Vec2 BET_PLACES[5] = {
    {530, 525}, {330, 480}, {440, 252}, {840, 252}, {950, 480}};
inline constexpr engine::Vec2 BET_LABELS[5] = {
    {530, 494}, {330, 512}, {440, 284}, {840, 284}, {950, 512}};

// The exit button in the top right corner, clear of the banner and of the seats below it.
inline constexpr engine::Vec2 EXIT_BUTTON{1190, 40};

// Who won the last game, a line (or a few) between the pot and the local seat's bet.
inline constexpr engine::Vec2 RESULT_LINE{640, 418};
inline constexpr engine::Vec2 RESULT_LINE_SIZE{420, 40};

// Where card `index` (0 the face-down one) of seat `seat` lies.
engine::Vec2 CardPlace(int seat, int index);

}  // namespace app
