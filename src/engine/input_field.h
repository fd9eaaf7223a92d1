#pragma once
// A one-line text entry. A click focuses it; typed text goes to the focused field; Enter, or a
// press anywhere else, ends editing and raises OnEndEdit with the text.
#include <string>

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

    bool Interactable() const override { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    void OnPointerClick(Vec2) override { ActivateInputField(); }

    // Typing, from the input step.
    void Type(const std::string& utf8);
    void Backspace();

  protected:
    void OnDisable() override;

  private:
    std::string _text;
    std::string _placeholder;
    ContentType _contentType = ContentType::Standard;
    int _characterLimit = 0;  // 0: no limit
    bool _focused = false;
    bool _interactable = true;
};

// The field that receives typing in the current World, if any.
InputField* FocusedInputField(class World& world);

}  // namespace engine
