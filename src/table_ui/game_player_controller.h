#pragma once
// The human player's betting controls: fold, call, all in, bet the minimum, or open the slider to
// bet or raise a chosen amount; under the standard betting, check when there is nothing to call.
// Shown for the local player's turn only.
#include "engine/button.h"
#include "engine/game_object.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "table/player_controller.h"

namespace ZidoDizi {

class GamePlayerController : public PlayerController {
  public:
    static constexpr const char* CONFIRM_LABEL = "Confirm";
    static constexpr const char* RISE_LABEL = "Rise";
    static constexpr const char* CALL_LABEL = "Call";
    // A call of nothing, under the standard betting.
    static constexpr const char* CHECK_LABEL = "Check";

    static GamePlayerController* Instance();

    // Overrides the base class flag, which stays unused here; both functions must keep going to
    // the game object, or visibility and turn state could differ.
    bool Active() const override { return GetGameObject().ActiveSelf(); }
    void SetActive(bool active) override { GetGameObject().SetActive(active); }

    // The amount chosen on the slider, not the dealer's current bet of the same name.
    int CurrentBet() const { return _currentBet; }
    void SetCurrentBet(int amount);
    bool ShowingBetGroup() const { return _showingBetGroup; }

    void RefreshUI(bool reset);
    void RefreshBetSlider();
    void ShowBetGroup(bool isBet, bool animate);
    void HideBetGroup(bool animate);

    // The fields have no defaults, so create it with braces to turn unset ones into null or zero.
    // The controls are checked for null before use, so a scene may leave some out.
    struct Controls {
        engine::Slider* betSlider;
        engine::Text* betTxt;
        engine::Button* betRiseButton;
        engine::Button* betButton;
        engine::Button* raiseButton;
        engine::Button* foldButton;
        engine::Button* callButton;
        engine::Button* allInButton;
        engine::RectTransform* riseSliderGroup;
        float expandedSliderHeight;
    };
    // Scene data.
    void Wire(const Controls& controls);

  protected:
    void Awake() override;
    // Passing true closes the slider group, so each showing starts with the first press opening it
    // again.
    void OnEnable() override { RefreshUI(true); }
    void OnDestroy() override;

  private:
    engine::Routine AnimBetHeight(float height);
    void SetGroupHeight(float height);
    static void SetLabel(engine::Button* button, const char* label);
    static void Show(engine::Button* button, bool shown);

    engine::Ref<engine::Slider> _betSlider;
    engine::Ref<engine::Text> _betTxt;
    engine::Ref<engine::Button> _betRiseButton;
    engine::Ref<engine::Button> _betButton;
    engine::Ref<engine::Button> _raiseButton;
    engine::Ref<engine::Button> _foldButton;
    engine::Ref<engine::Button> _callButton;
    engine::Ref<engine::Button> _allInButton;
    engine::Ref<engine::RectTransform> _riseSliderGroup;
    float _expandedSliderHeight = 0;
    int _currentBet = 0;
    bool _showingBetGroup = false;
    bool _wholeBalanceOnTop = false;
    // The most recently started height animation, kept so that the next one can stop it.
    engine::RoutineHandle _heightRoutine;
};

}  // namespace ZidoDizi
