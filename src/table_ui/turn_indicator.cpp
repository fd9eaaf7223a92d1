/*
 * Advances the timer by frame time and turns progress into the fill left over.
 */
#include "table_ui/turn_indicator.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "table/game_dealer.h"

namespace ZidoDizi {

float TurnIndicator::MaxTime() {
    return GameDealer::TurnTime();
}

void TurnIndicator::Update() {
    // Progress never runs back: at 1.0 with target 2.0 it jumps to 2.0, but at 2.0 with target 1.0
    // it waits until the gap is within MAX_LAG.
    if (std::abs(_progressTime - _targetProgressTime) > MAX_LAG)
        _progressTime = std::max(_progressTime, _targetProgressTime);
    else
        _progressTime += GetWorld().DeltaTime();
    const float max = MaxTime();
    if (auto* img = GetComponent<engine::Image>())
        img->SetFillAmount(max > 0 ? 1 - _progressTime / max : 0);
}

}  // namespace ZidoDizi
