#pragma once
// Where things are on the table (canvas coordinates, 1280 x 720).
#include "engine/geometry.h"

namespace app {

inline constexpr engine::Vec2 TABLE_CENTRE{640, 340};
// Seat view 0 (the local player) at the bottom, then clockwise round the table.
inline constexpr engine::Vec2 SEAT_CENTRES[5] = {
    {640, 600}, {175, 430}, {270, 150}, {1010, 150}, {1105, 430}};
inline constexpr engine::Vec2 CARD_SIZE{60, 84};

// Where card `index` (0 the face-down one) of seat `seat` lies.
engine::Vec2 CardPlace(int seat, int index);

}  // namespace app
