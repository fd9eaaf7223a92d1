/*
 * Keeps an on/off state that a click flips, and tells listeners when it changes.
 */
#pragma once
#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_handler.h"

namespace engine {

class Toggle final : public Component, public PointerHandler {
  public:
    Event<bool> OnValueChanged;

    bool IsOn() const { return _isOn; }
    void SetIsOn(bool on) {
        if (on == _isOn) return;
        // Stored before the event, so a listener that reads IsOn sees the new state.
        _isOn = on;
        OnValueChanged(on);
    }
    void SetIsOnWithoutNotify(bool on) { _isOn = on; }

    bool Interactable() const override { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    void OnPointerClick(Vec2) override { SetIsOn(!_isOn); }

  private:
    bool _isOn = false;
    bool _interactable = true;
};

}  // namespace engine
