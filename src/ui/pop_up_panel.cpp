/*
 * Fills the pop-up's texts and buttons from a model and hides the pop-up once a button has been
 * pressed. Wiring must come first: it records where the scene put each button, and applying a
 * model computes positions from those records, not from where the buttons stand now, so one model
 * after another adds up no drift. The confirmation builds a two-button model, applies it and then
 * shows the panel.
 */
#include "ui/pop_up_panel.h"

#include <algorithm>

#include "engine/image.h"
#include "engine/rect_transform.h"

namespace ZidoDizi {

void PopUpPanel::Wire(engine::Text* title, engine::Text* message,
                      std::vector<engine::Button*> buttons) {
    _titleTxt = title;
    _messageTxt = message;
    _buttons.assign(buttons.begin(), buttons.end());
    _buttonPlaces.clear();
    // A missing button, or one without a RectTransform, still gets an entry (zero), so
    // `_buttonPlaces` matches `_buttons` index for index.
    for (auto* b : buttons) {
        auto* rt = b ? b->GetComponent<engine::RectTransform>() : nullptr;
        _buttonPlaces.push_back(rt ? rt->AnchoredPosition() : engine::Vec2{});
    }
}

namespace {
// The average of the first `count` places. `count` must lie between 1 and `places.size()`: it is
// both the divisor and an unchecked index bound.
engine::Vec2 Middle(const std::vector<engine::Vec2>& places, std::size_t count) {
    engine::Vec2 sum{};
    for (std::size_t i = 0; i < count; ++i) sum = {sum.x + places[i].x, sum.y + places[i].y};
    return {sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)};
}
}  // namespace

void PopUpPanel::SetMViewModel(ViewModel m) {
    if (_titleTxt) _titleTxt->SetText(m.Title);
    if (_messageTxt) _messageTxt->SetText(m.Message);
    // The buttons in use keep their spacing and stand in the middle of the row: a single "Ok"
    // is centred rather than left where the first of two would be.
    const std::size_t inUse = std::min(m.Buttons.size(), _buttons.size());
    const engine::Vec2 row =
        _buttons.empty() ? engine::Vec2{} : Middle(_buttonPlaces, _buttons.size());
    const engine::Vec2 middle = inUse == 0 ? row : Middle(_buttonPlaces, inUse);
    // With places at x = -100 and 100 and one button in use, row.x is 0 and middle.x is -100: the
    // shift of 100 puts that button at 0. With both in use the shift is 0.
    const engine::Vec2 shift{row.x - middle.x, row.y - middle.y};
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        engine::Button* control = _buttons[i].Get();
        if (!control) continue;
        const bool used = i < m.Buttons.size();
        control->GetGameObject().SetActive(used);
        if (auto* rt = control->GetComponent<engine::RectTransform>())
            rt->SetAnchoredPosition({_buttonPlaces[i].x + shift.x, _buttonPlaces[i].y + shift.y});
        // Cleared on unused buttons too; without it a press would also run the actions of earlier
        // models.
        control->OnClick.RemoveAll();
        if (!used) continue;
        const auto& b = m.Buttons[i];
        if (auto* background = control->GetComponent<engine::Image>())
            background->SetColor(b.Color);
        if (auto* label = control->GetGameObject().GetComponentInChildren<engine::Text>(true))
            label->SetText(b.Title);
        // The action is copied into the handler, so a press does not depend on `_mViewModel`,
        // which the next model replaces.
        control->OnClick.Subscribe([this, action = b.Action] {
            if (action) action();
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
