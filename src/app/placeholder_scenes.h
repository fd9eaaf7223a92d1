#pragma once
// Stand-in builders for the scenes "MainMenu" and "Main", registered only for names that no
// real builder has claimed. They show what the window draws (felt, seats, cards, chips, the
// turn timer, buttons, a toggle, a slider, an input field, the avatar choice) and are replaced
// by the real menu and table screens; nothing in the game depends on them.
#include "engine/geometry.h"
#include "engine/world.h"

namespace app::placeholder {

inline constexpr engine::Vec2 TABLE_CENTRE{640, 340};
// Seat view 0 (the local player) at the bottom, then clockwise round the table.
inline constexpr engine::Vec2 SEAT_CENTRES[5] = {
    {640, 600}, {175, 455}, {270, 150}, {1010, 150}, {1105, 455}};
inline constexpr engine::Vec2 CARD_SIZE{60, 84};
inline constexpr float DEAL_INTERVAL = 0.3f;

// Where card `index` (0 the face-down one) of seat `seat` lies.
engine::Vec2 CardPlace(int seat, int index);

void RegisterPlaceholderScenes(engine::World& world);

}  // namespace app::placeholder
