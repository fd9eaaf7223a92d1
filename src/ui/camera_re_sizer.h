#pragma once
// Sets how much of the canvas the main camera shows, once, when it is created: at least
// `_minWidth` x `_minHeight` (half sizes, in canvas units), the other direction following the
// screen's shape. The drawer then scales the view to the screen's height.
#include "engine/component.h"

namespace ZidoDizi {

class CameraReSizer : public engine::Component {
  public:
    // Half the canvas: the whole 1280 x 720 canvas stays in sight on any screen.
    static constexpr float DEFAULT_MIN_WIDTH = 640;
    static constexpr float DEFAULT_MIN_HEIGHT = 360;

    // Scene data; set before the component wakes.
    void SetMinSize(float minWidth, float minHeight) {
        _minWidth = minWidth;
        _minHeight = minHeight;
    }

    // s = screen height / width, m = min height / min width: s x min width when s > m (a
    // screen taller than the minimum shape: the width decides), else the min height.
    static float OrthographicSize(int screenWidth, int screenHeight, float minWidth,
                                  float minHeight);

  protected:
    void Awake() override;

  private:
    float _minHeight = DEFAULT_MIN_HEIGHT;
    float _minWidth = DEFAULT_MIN_WIDTH;
};

}  // namespace ZidoDizi
