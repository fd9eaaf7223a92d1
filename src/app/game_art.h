#pragma once
// The pictures and sounds of one World, made at start-up (see generated_pictures.h and
// generated_sounds.h); empty in a World that never made them.
#include "app/generated_pictures.h"
#include "app/generated_sounds.h"
#include "engine/world.h"

namespace app {

struct GameArt {
    GeneratedPictures pictures;
    GeneratedSounds sounds;
};

inline GameArt& Art(engine::World& world) {
    return world.Static<GameArt>();
}

}  // namespace app
