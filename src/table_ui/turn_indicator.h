#pragma once
// The turn timer round a seat's picture: a radial fill that empties as the turn runs out. It runs
// on its own between updates and jumps forward when it falls well behind the dealer's clock.
#include "engine/component.h"
#include "engine/image.h"

namespace ZidoDizi {

class TurnIndicator : public engine::Component {
  public:
    static constexpr float MAX_LAG = 0.7f;

    float TargetProgressTime() const { return _targetProgressTime; }
    void SetTargetProgressTime(float seconds) { _targetProgressTime = seconds; }
    float ProgressTime() const { return _progressTime; }
    static float MaxTime();

  protected:
    void OnEnable() override { _progressTime = 0; }
    void Update() override;

  private:
    float _progressTime = 0;
    float _targetProgressTime = 0;
};

}  // namespace ZidoDizi
