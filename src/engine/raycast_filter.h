#pragma once
#include "engine/geometry.h"

namespace engine {

// Implemented by components that decide whether a pointer over their element counts as a hit.
// An element with a filter that says no is passed over, as if the pointer were not on it.
class RaycastFilter {
  public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vec2 canvasPoint) const = 0;
};

}  // namespace engine
