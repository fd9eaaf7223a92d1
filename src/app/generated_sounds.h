#pragma once
// The game's sounds, synthesised at start-up (44.1 kHz mono): the seat's five clips (TurnIn,
// TurnDing, Chip, Win, Fold), the card deal and the chips going into the pot.
#include "engine/audio_source.h"

namespace app {

struct GeneratedSounds {
    engine::AudioClipRef turnIn;
    engine::AudioClipRef turnDing;
    engine::AudioClipRef chip;
    engine::AudioClipRef win;
    engine::AudioClipRef fold;
    engine::AudioClipRef deal;
    engine::AudioClipRef chips;
};

GeneratedSounds GenerateSounds();

}  // namespace app
