#pragma once

namespace ZidoDizi::GameConstants {

// Chips needed to enter the multiplayer room selection.
inline constexpr int MIN_BUY_IN = 3000;
inline constexpr int BUY_IN_AMOUNT = 0;
// Announced to the room service when connecting; clients of other versions never meet.
inline constexpr const char* GAME_VERSION = "2.0";
// Developer overlays.
inline bool DEBUG = false;

}  // namespace ZidoDizi::GameConstants
