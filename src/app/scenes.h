#pragma once
// The game's two scenes, "MainMenu" and "Main", and its templates, built in code.
#include "engine/world.h"

namespace app {

struct SceneOptions {
    // The human seat is played by the computer opponent's logic (headless runs).
    bool autoplay = false;
    // An online table gives the backend session the embedded filler players when it has none
    // (the game on its own relay, with no backend to send them).
    bool embeddedFakeUsers = false;
};

void RegisterScenes(engine::World& world, const SceneOptions& options);

}  // namespace app
