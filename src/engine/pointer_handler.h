#pragma once
#include "engine/geometry.h"

namespace engine {

// Implemented by controls that take the pointer. A press goes to the topmost control under the
// pointer; a click is a press and release on the same control.
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual bool Interactable() const { return true; }
    virtual void OnPointerDown(Vec2) {}
    virtual void OnDrag(Vec2) {}
    virtual void OnPointerUp(Vec2) {}
    virtual void OnPointerClick(Vec2) {}
};

}  // namespace engine
