/*
 * Turns range changes, direct sets and pointer positions into one value, all through Set.
 */
#include "engine/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/rect_transform.h"

namespace engine {

void Slider::SetRange(float min, float max) {
    _min = min;
    _max = std::max(min, max);
    // Setting the value again pulls it into the new range, and listeners hear of it if it moved.
    Set(_value, true);
}

void Slider::Set(float v, bool notify) {
    v = std::clamp(v, _min, _max);
    if (_wholeNumbers) v = std::round(v);
    if (v == _value) return;
    _value = v;
    if (notify) OnValueChanged(_value);
}

void Slider::SetFromPoint(Vec2 p) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    const Rect r = rt->WorldRect();
    if (r.width <= 0) return;
    // On a 200-wide slider at x 100, a press at 150 gives 0.25.
    const float t = std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f);
    Set(_min + t * (_max - _min), true);
}

}  // namespace engine
