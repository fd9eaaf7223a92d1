/*
 * Fills a fixed set of wired buttons from a view model and shows the result through the inherited
 * Show and Hide. ShowAsConfirm builds a two-button model, passes it to SetMViewModel and then
 * shows the panel. Wire has to come first, since a model applied earlier reaches no text or
 * button.
 */
#include "ui/pop_up_panel.h"

#include "engine/image.h"

namespace ZidoDizi {

void PopUpPanel::Wire(engine::Text* title, engine::Text* message,
                      std::vector<engine::Button*> buttons) {
    _titleTxt = title;
    _messageTxt = message;
    _buttons.assign(buttons.begin(), buttons.end());
}

void PopUpPanel::SetMViewModel(ViewModel m) {
    if (_titleTxt) _titleTxt->SetText(m.Title);
    if (_messageTxt) _messageTxt->SetText(m.Message);
    // With three wired buttons and a two-entry model, the third button is deactivated; a model
    // entry beyond the last wired button gets no control.
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        engine::Button* control = _buttons[i].Get();
        if (!control) continue;
        const bool used = i < m.Buttons.size();
        control->GetGameObject().SetActive(used);
        // Without this, handlers of the previous model would still run beside the new one.
        control->OnClick.RemoveAll();
        if (!used) continue;
        const auto& b = m.Buttons[i];
        if (auto* background = control->GetComponent<engine::Image>())
            background->SetColor(b.Color);
        if (auto* label = control->GetGameObject().GetComponentInChildren<engine::Text>(true))
            label->SetText(b.Title);
        control->OnClick.Subscribe([this, action = b.Action] {
            if (action) action();
            // Hide throws when the panel isn't showing, so an action must leave the panel's object
            // active.
            Hide(true, nullptr);
        });
    }
    _mViewModel = std::move(m);
}

void PopUpPanel::ShowAsConfirm(const std::string& title, const std::string& message,
                               std::function<void(bool)> complete, bool invertPositive) {
    ViewModel m;
    m.Title = title;
    m.Message = message;
    m.Buttons.push_back({"No",
                         [complete] {
                             if (complete) complete(false);
                         },
                         invertPositive ? POSITIVE_COLOR : NEGATIVE_COLOR});
    m.Buttons.push_back({"Yes",
                         [complete] {
                             if (complete) complete(true);
                         },
                         invertPositive ? NEGATIVE_COLOR : POSITIVE_COLOR});
    SetMViewModel(std::move(m));
    Show(true, nullptr);
}

}  // namespace ZidoDizi
