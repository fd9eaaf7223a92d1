#pragma once
// Something drawn on the canvas: a colour and whether the pointer can hit it.
#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {

class Graphic : public Component {
  public:
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool on) { _raycastTarget = on; }

  protected:
    explicit Graphic(bool raycastTarget) : _raycastTarget(raycastTarget) {}

  private:
    Color _color = WHITE;
    bool _raycastTarget;
};

}  // namespace engine
