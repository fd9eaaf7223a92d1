#pragma once
// The table chat: a line typed in, or one of the ready-made lines, goes to everybody at the table.
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/input_field.h"
#include "engine/pointer_handler.h"
#include "engine/text.h"
#include "ui/show_hidable.h"
#include "ui/string_group.h"

namespace ZidoDizi {

class ChatSuggestionTileUI : public engine::Component, public engine::PointerHandler {
  public:
    engine::Event<ChatSuggestionTileUI*> Clicked;
    std::string Message() const;
    void SetMessage(const std::string& message);
    void OnPointerClick(engine::Vec2) override { Clicked(this); }
};

class ChatPanel : public ShowHidable {
  public:
    void Show(bool animate, std::function<void()> completed) override;
    void SendChatMessage(const std::string& message);

    // Scene data: the template name of a suggestion line, where lines go, the ready-made lines.
    void Wire(std::string suggestionTemplate, engine::GameObject* content, StringGroup suggestions,
              engine::InputField* input);

  protected:
    void Awake() override;

  private:
    std::string _suggestionTileUI;
    engine::Ref<engine::GameObject> _suggestionContent;
    StringGroup _chatSuggestionGroup;
    engine::Ref<engine::InputField> _chatInputField;
};

}  // namespace ZidoDizi
