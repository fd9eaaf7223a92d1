#pragma once
// The game's two scenes, "MainMenu" and "Main", and its templates, built in code.
#include "engine/world.h"

namespace app {

struct SceneOptions {
    // The human seat is played by the computer opponent's logic (headless runs).
    bool autoplay = false;
};

void RegisterScenes(engine::World& world, const SceneOptions& options);

}  // namespace app
