/*
 * Sends chat lines from two sources, the input field and the ready-made tiles, through the single
 * SendChatMessage. Awake attaches the listeners and builds one tile for each suggestion, so Wire
 * has to run before it. A sent line goes to the local player's seat, and the panel then closes.
 */
#include "table_ui/chat_panel.h"

#include "engine/world.h"
#include "session/level_manager.h"
#include "table/player.h"

namespace ZidoDizi {

std::string ChatSuggestionTileUI::Message() const {
    auto* text = GetGameObject().GetComponentInChildren<engine::Text>(true);
    return text ? text->GetText() : std::string();
}

void ChatSuggestionTileUI::SetMessage(const std::string& message) {
    if (auto* text = GetGameObject().GetComponentInChildren<engine::Text>(true))
        text->SetText(message);
}

void ChatPanel::Wire(std::string suggestionTemplate, engine::GameObject* content,
                     StringGroup suggestions, engine::InputField* input) {
    _suggestionTileUI = std::move(suggestionTemplate);
    _suggestionContent = content;
    _chatSuggestionGroup = std::move(suggestions);
    _chatInputField = input;
}

void ChatPanel::Awake() {
    // Connected before the template check below, so typing still works at a table without
    // suggestion tiles.
    if (auto* input = _chatInputField.Get())
        Listen(input->OnEndEdit, [this](const std::string& text) { SendChatMessage(text); });
    if (_suggestionTileUI.empty() || !GetWorld().HasTemplate(_suggestionTileUI)) return;
    for (const auto& line : _chatSuggestionGroup) {
        engine::GameObject* o = GetWorld().Instantiate(_suggestionTileUI, _suggestionContent.Get());
        auto* tile = o->GetComponent<ChatSuggestionTileUI>();
        if (!tile) continue;
        // The text is read from the tile at the click, so what is sent is what the tile shows
        // then.
        Listen(tile->Clicked, [this](ChatSuggestionTileUI* t) { SendChatMessage(t->Message()); });
        tile->SetMessage(line);
    }
}

void ChatPanel::Show(bool animate, std::function<void()> completed) {
    // Cleared before the panel appears, so an earlier line is not shown or sent again.
    if (auto* input = _chatInputField.Get()) input->SetText("");
    ShowHidable::Show(animate, std::move(completed));
}

void ChatPanel::SendChatMessage(const std::string& message) {
    // Leaving an empty field is no message: nothing is sent, the panel stays.
    if (message.find_first_not_of(" \t") == std::string::npos) return;
    if (auto* driver = LevelManager::Instance())
        if (Player* me = driver->MyPlayer()) me->SendChatMessage(message);
    // The panel closes even when no local player was found to send the line. The test skips Hide
    // if it is already closed.
    if (Showing()) Hide(true, nullptr);
}

}  // namespace ZidoDizi
