/*
 * Edits the text of a field and moves the World's shared focus between fields. Typing and
 * backspacing build a new string and pass it to SetText, which raises OnValueChanged only on a
 * real change; losing focus raises OnEndEdit. Text is handled as UTF-8, by code point and not by
 * byte.
 */
#include "engine/input_field.h"

#include "engine/world.h"

namespace engine {
namespace {

struct Focus {
    Ref<InputField> field;
};

std::size_t CodePoints(const std::string& s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter counts
    // once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

InputField* FocusedInputField(World& world) {
    return world.Static<Focus>().field.Get();
}

void InputField::SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    OnValueChanged(_text);
}

std::string InputField::DisplayText() const {
    if (_contentType != ContentType::Password) return _text;
    return std::string(CodePoints(_text), '*');
}

void InputField::ActivateInputField() {
    if (!_interactable || !ActiveAndEnabled()) return;
    auto& focus = GetWorld().Static<Focus>();
    if (focus.field.Get() == this) return;
    if (auto* other = focus.field.Get()) other->DeactivateInputField();
    focus.field = this;
    _focused = true;
}

void InputField::DeactivateInputField() {
    if (!_focused) return;
    // Cleared before OnEndEdit, so a handler that deactivates the field again returns at once.
    _focused = false;
    auto& focus = GetWorld().Static<Focus>();
    if (focus.field.Get() == this) focus.field = nullptr;
    OnEndEdit(_text);
}

void InputField::OnDisable() {
    DeactivateInputField();
}

void InputField::Type(const std::string& utf8) {
    std::string next = _text;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        std::string cp = utf8.substr(i, len);
        i += len;
        if (c < 0x20) continue;  // no control characters in a one-line field
        // A minus passes only as the first character: typed after "12" it is dropped.
        if (_contentType == ContentType::IntegerNumber &&
            !((c >= '0' && c <= '9') || (c == '-' && next.empty())))
            continue;
        // The limit counts code points, and zero or less means no limit.
        if (_characterLimit > 0 && static_cast<int>(CodePoints(next)) >= _characterLimit) break;
        next += cp;
    }
    SetText(std::move(next));
}

void InputField::Backspace() {
    if (_text.empty()) return;
    std::string next = _text;
    // Steps back over continuation bytes to the lead byte: for C3 A9 it moves from A9 to C3 and
    // erases both.
    std::size_t i = next.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(next[i]) & 0xC0) == 0x80) --i;
    next.erase(i);
    SetText(std::move(next));
}

}  // namespace engine
