#pragma once
// The main camera of a World: how much of the canvas the screen shows. By default the whole
// 1280 x 720 canvas is letter-boxed into the screen; once an orthographic size is set (half the
// height of the view, in canvas units, around the canvas centre), the drawer scales the view to
// the screen's height instead and whatever lies beyond the canvas edges shows at the sides.
#include <optional>

#include "engine/world.h"

namespace engine {

class Camera {
  public:
    static Camera& Main(World& world) { return world.Static<Camera>(); }

    const std::optional<float>& OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float size) {
        if (size > 0) _orthographicSize = size;
    }
    void ResetOrthographicSize() { _orthographicSize.reset(); }

  private:
    std::optional<float> _orthographicSize;
};

}  // namespace engine
