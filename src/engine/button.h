#pragma once
#include "engine/component.h"
#include "engine/event.h"
#include "engine/image.h"
#include "engine/pointer_handler.h"

namespace engine {

// A pressable control. Its background is the Image on the same object, when there is one.
class Button final : public Component, public PointerHandler {
  public:
    Event<> OnClick;

    bool Interactable() const override { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    // True while the pointer holds it down (for the pressed look).
    bool Pressed() const { return _pressed; }
    Image* Background() const { return GetComponent<Image>(); }

    // A press from code: the listeners run when the button is usable.
    void Click() {
        if (_interactable && ActiveAndEnabled()) OnClick();
    }

    void OnPointerDown(Vec2) override { _pressed = true; }
    void OnPointerUp(Vec2) override { _pressed = false; }
    void OnPointerClick(Vec2) override { Click(); }

  protected:
    void OnDisable() override { _pressed = false; }

  private:
    bool _interactable = true;
    bool _pressed = false;
};

}  // namespace engine
