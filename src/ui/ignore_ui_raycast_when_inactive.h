#pragma once
// The pointer-hit filter of its element: a hit counts only while the element's object is active
// in the hierarchy. (The runtime never routes the pointer to inactive objects anyway; this keeps
// the rule on the element itself, whatever routes to it.)
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/raycast_filter.h"

namespace ZidoDizi {

class IgnoreUiRaycastWhenInactive : public engine::Component, public engine::RaycastFilter {
  public:
    bool IsRaycastLocationValid(engine::Vec2) const override {
        return GetGameObject().ActiveInHierarchy();
    }
};

}  // namespace ZidoDizi
