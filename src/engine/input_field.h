#pragma once
// A one-line text entry. A click focuses it; typed text goes to the focused field; Enter, or a
// press anywhere else, ends editing and raises OnEndEdit with the text. Enter then raises
// OnSubmit too, and Tab (Shift+Tab) moves the focus along the fields linked by LinkTabOrder.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_handler.h"
#include "engine/text.h"

namespace engine {

class InputField final : public Component, public PointerHandler {
  public:
    enum class ContentType { Standard, Password, EmailAddress, IntegerNumber };

    Event<std::string> OnValueChanged;
    Event<std::string> OnEndEdit;
    // Enter in the field: the form it belongs to is sent.
    Event<std::string> OnSubmit;

    const std::string& GetText() const { return _text; }
    void SetText(std::string text);
    ContentType GetContentType() const { return _contentType; }
    void SetContentType(ContentType t) { _contentType = t; }
    int CharacterLimit() const { return _characterLimit; }
    void SetCharacterLimit(int limit) { _characterLimit = limit; }
    const std::string& Placeholder() const { return _placeholder; }
    void SetPlaceholder(std::string p) { _placeholder = std::move(p); }
    // What is drawn: the text, masked for passwords.
    std::string DisplayText() const;

    bool IsFocused() const { return _focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // Focusable now: active and interactable.
    bool CanFocus() const;
    // Ends editing, then raises OnSubmit.
    void Submit();
    // Focuses the next field of the tab order (the previous one when `backwards`) that can take
    // the focus; stays when none can.
    void FocusNext(bool backwards);

    bool Interactable() const override { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    void OnPointerClick(Vec2) override { ActivateInputField(); }

    // Typing, from the input step.
    void Type(const std::string& utf8);
    void Backspace();

  protected:
    void OnDisable() override;

  private:
    friend void LinkTabOrder(const std::vector<InputField*>& fields);

    Ref<InputField> _next;
    Ref<InputField> _previous;
    std::string _text;
    std::string _placeholder;
    ContentType _contentType = ContentType::Standard;
    int _characterLimit = 0;  // 0: no limit
    bool _focused = false;
    bool _interactable = true;
};

// The field that receives typing in the current World, if any.
InputField* FocusedInputField(class World& world);

// Tab goes from each field to the next, from the last back to the first; Shift+Tab the other way.
void LinkTabOrder(const std::vector<InputField*>& fields);

}  // namespace engine
