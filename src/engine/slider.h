/*
 * Holds a value between two ends and reports changes through OnValueChanged. Presses and drags
 * take the same path as SetValue, so listeners cannot tell a player's change from one made in
 * code.
 */
#pragma once
#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_handler.h"

namespace engine {

// A horizontal slider from MinValue (left) to MaxValue (right); dragging sets the value.
class Slider final : public Component, public PointerHandler {
  public:
    Event<float> OnValueChanged;

    float MinValue() const { return _min; }
    float MaxValue() const { return _max; }
    void SetMinValue(float v) { SetRange(v, _max); }
    void SetMaxValue(float v) { SetRange(_min, v); }
    bool WholeNumbers() const { return _wholeNumbers; }
    // Switching on rounds the current value at once and notifies if that changes it; switching off
    // leaves the value as it is.
    void SetWholeNumbers(bool on) {
        _wholeNumbers = on;
        Set(_value, true);
    }
    float Value() const { return _value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // Where the value stands between the ends, 0 to 1.
    float NormalizedValue() const { return _max > _min ? (_value - _min) / (_max - _min) : 0; }

    bool Interactable() const override { return _interactable; }
    // Read by the pointer routing only; the value setters work whatever it says.
    void SetInteractable(bool on) { _interactable = on; }
    void OnPointerDown(Vec2 p) override { SetFromPoint(p); }
    void OnDrag(Vec2 p) override { SetFromPoint(p); }

  private:
    void SetRange(float min, float max);
    void Set(float v, bool notify);
    void SetFromPoint(Vec2 p);

    float _min = 0;
    float _max = 1;
    float _value = 0;
    bool _wholeNumbers = false;
    bool _interactable = true;
};

}  // namespace engine
