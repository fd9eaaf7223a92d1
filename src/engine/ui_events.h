#pragma once
// Routes this frame's pointer and typing to the controls: the topmost element under the pointer
// that the pointer can hit, in drawing order (a later sibling or a child is above), decides which
// control gets a press. Inactive objects, and branches whose CanvasGroup lets the pointer through,
// are never hit.
#include "engine/geometry.h"

namespace engine {

class World;
class GameObject;
class PointerHandler;

class UiEvents {
  public:
    static void Process(World& world);
    // The object the pointer would hit at this canvas point, or null.
    static GameObject* Raycast(World& world, Vec2 point);
    // The control that would take a press at this point, or null (also when it is disabled).
    static PointerHandler* HandlerAt(World& world, Vec2 point);
};

}  // namespace engine
