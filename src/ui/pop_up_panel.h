#pragma once
// The game's one confirmation and message pop-up.
#include <functional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/geometry.h"
#include "engine/text.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class PopUpPanel : public ShowHidable {
  public:
    struct ViewModel {
        struct Button {
            std::string Title;
            std::function<void()> Action;
            engine::Color Color;
        };
        std::string Title;
        std::string Message;
        std::vector<Button> Buttons;
    };

    static constexpr engine::Color POSITIVE_COLOR{1, 1, 1, 1};
    static constexpr engine::Color NEGATIVE_COLOR{0.7452f, 0.7452f, 0.7452f, 1};
    static constexpr engine::Color NORMAL_COLOR{1, 1, 1, 1};

    const ViewModel& MViewModel() const { return _mViewModel; }
    // Applies the model to the texts and buttons; does not show the pop-up.
    void SetMViewModel(ViewModel model);

    // "No" and "Yes"; the answer runs before the pop-up starts hiding.
    void ShowAsConfirm(const std::string& title, const std::string& message,
                       std::function<void(bool)> complete, bool invertPositive);

    // Scene data; the buttons in their places for a model that uses them all.
    void Wire(engine::Text* title, engine::Text* message, std::vector<engine::Button*> buttons);

    // Answered with its buttons only.
    BackKey OnBackKey() const override { return BackKey::Waits; }

  private:
    engine::Ref<engine::Text> _titleTxt;
    engine::Ref<engine::Text> _messageTxt;
    std::vector<engine::Ref<engine::Button>> _buttons;
    // Where the scene put each button; the ones a model uses stand centred on these places.
    std::vector<engine::Vec2> _buttonPlaces;
    ViewModel _mViewModel;
};

// The busy indicator shown while a backend request runs; the back key waits for it as the
// pointer does.
class ProgressPanel : public ShowHidable {
  public:
    BackKey OnBackKey() const override { return BackKey::Waits; }
};

}  // namespace ZidoDizi
