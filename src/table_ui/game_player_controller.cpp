/*
 * Turns button presses and slider moves into actions of the local seat, and sets which buttons are
 * visible from the dealer's and seat's numbers. Awake connects the controls, so Wire must come
 * first; it also registers this object as the world's single instance. RefreshUI picks the buttons
 * and resets the slider, whose value lands in _currentBet. The bet and raise buttons work in two
 * steps: the first press opens the slider group, the second plays _currentBet.
 */
#include "table_ui/game_player_controller.h"

#include <cmath>

#include "engine/errors.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player.h"

namespace ZidoDizi {
namespace {
// Stored through the World instead of a global variable, so the registration belongs to that
// world.
struct Slot {
    engine::Ref<GamePlayerController> instance;
};
}  // namespace

GamePlayerController* GamePlayerController::Instance() {
    return engine::World::Current().Static<Slot>().instance.Get();
}

void GamePlayerController::Wire(const Controls& c) {
    _betSlider = c.betSlider;
    _betTxt = c.betTxt;
    _betRiseButton = c.betRiseButton;
    _betButton = c.betButton;
    _raiseButton = c.raiseButton;
    _foldButton = c.foldButton;
    _callButton = c.callButton;
    _allInButton = c.allInButton;
    _riseSliderGroup = c.riseSliderGroup;
    _expandedSliderHeight = c.expandedSliderHeight;
}

void GamePlayerController::SetCurrentBet(int amount) {
    _currentBet = amount;
    if (_betTxt) _betTxt->SetText(std::to_string(amount) + "$");
}

void GamePlayerController::Awake() {
    // Asks the dealer at each use, so a dealer that appears or changes its minimum after Awake is
    // still respected.
    auto minBet = [] {
        auto* d = GameDealer::Instance();
        return d ? d->MinBet() : 0;
    };
    if (_betSlider)
        Listen(_betSlider->OnValueChanged, [this, minBet](float val) {
            const int m = minBet();
            const int whole = static_cast<int>(std::floor(val));
            // Rounds down to a multiple of the minimum bet: 274.9 with a minimum of 50 becomes
            // 274, then 250. The m > 0 test avoids dividing by zero when there is no dealer.
            SetCurrentBet(m > 0 ? whole / m * m : whole);
        });
    auto act = [this](engine::Button* button, auto action) {
        if (button)
            Listen(button->OnClick, [this, action] {
                // The seat is looked up at the click, so the buttons follow a later SetPlayer and
                // do nothing without a seat.
                if (Player* seat = GetPlayer()) action(*seat);
            });
    };
    act(_allInButton.Get(), [](Player& p) { p.AllIn(); });
    act(_callButton.Get(), [](Player& p) { p.Call(); });
    act(_foldButton.Get(), [](Player& p) { p.Fold(); });
    act(_betButton.Get(), [minBet](Player& p) { p.Bet(minBet()); });
    act(_betRiseButton.Get(), [this](Player& p) {
        if (!_showingBetGroup)
            ShowBetGroup(true, true);
        else
            p.Bet(_currentBet);
    });
    act(_raiseButton.Get(), [this](Player& p) {
        if (!_showingBetGroup)
            ShowBetGroup(false, true);
        else
            p.Rise(_currentBet);
    });

    auto& slot = GetWorld().Static<Slot>();
    // A second controller in the same world is refused, while the registered one may pass again.
    if (slot.instance && slot.instance.Get() != this) throw engine::InvalidOperation("Duplicated");
    slot.instance = this;
}

void GamePlayerController::OnDestroy() {
    auto& slot = GetWorld().Static<Slot>();
    // Clears the slot only for its owner, so destroying a rejected duplicate leaves the first
    // registration in place.
    if (slot.instance.Get() == this) slot.instance = nullptr;
}

void GamePlayerController::Show(engine::Button* button, bool shown) {
    if (button) button->GetGameObject().SetActive(shown);
}

void GamePlayerController::SetLabel(engine::Button* button, const char* label) {
    if (!button) return;
    if (auto* text = button->GetGameObject().GetComponentInChildren<engine::Text>(true))
        text->SetText(label);
}

void GamePlayerController::RefreshUI(bool reset) {
    GameDealer* dealer = GameDealer::Instance();
    Player* seat = GetPlayer();
    const float pot = dealer ? dealer->TotalBet() : 0;
    const int currentBet = dealer ? dealer->CurrentBet() : 0;
    const int balance = seat ? seat->PlayerBalance() : 0;
    // Opening means that neither the pot nor this seat holds a bet yet. It selects the bet
    // buttons; otherwise call, raise or all in are offered.
    const bool opening = pot <= 0 && (!seat || seat->PlayerTotalBet() <= 0);

    Show(_foldButton.Get(), true);
    Show(_betRiseButton.Get(), opening);
    Show(_betButton.Get(), opening);
    Show(_callButton.Get(), !opening && currentBet < balance);
    // A bet equal to the balance already counts as all in: with 500 against 500 this button
    // replaces call and raise.
    Show(_allInButton.Get(), !opening && currentBet >= balance);
    Show(_raiseButton.Get(), currentBet < balance && !opening);
    RefreshBetSlider();
    // Without reset an open slider group stays open, though its value has just gone back to the
    // minimum.
    if (reset) HideBetGroup(false);
}

void GamePlayerController::RefreshBetSlider() {
    engine::Slider* slider = _betSlider.Get();
    if (!slider) return;
    GameDealer* dealer = GameDealer::Instance();
    Player* seat = GetPlayer();
    const int balance = seat ? seat->PlayerBalance() : 0;
    const int minBet = dealer ? dealer->MinBet() : 0;
    const int currentBet = dealer ? dealer->CurrentBet() : 0;
    slider->SetInteractable(balance > 0);
    const float minimum = currentBet == 0 ? 100.0f : static_cast<float>(currentBet);
    // Rounds the balance down to whole minimum bets: 1230 with a minimum of 100 gives 1200. A
    // minimum of 0 would divide by zero, so the plain balance is used then.
    const float maximum = static_cast<float>(minBet > 0 ? balance / minBet * minBet : balance);
    // Widen first, so that neither end clamps the other while they move.
    slider->SetMinValue(std::min(minimum, slider->MinValue()));
    slider->SetMaxValue(std::max(maximum, minimum));
    slider->SetMinValue(minimum);
    slider->SetMaxValue(maximum);
    // The slider's listener is bypassed here, since it would round the amount to the minimum bet;
    // the next line sets the exact amount and its label instead.
    slider->SetValueWithoutNotify(minimum);
    SetCurrentBet(static_cast<int>(std::lround(minimum)));
}

void GamePlayerController::ShowBetGroup(bool isBet, bool animate) {
    SetLabel(isBet ? _betRiseButton.Get() : _raiseButton.Get(), CONFIRM_LABEL);
    if (_showingBetGroup) return;
    if (animate) {
        // Stops the previous animation first, or an opening and a closing routine would pull the
        // height in opposite directions.
        StopRoutine(_heightRoutine);
        _heightRoutine = StartRoutine(AnimBetHeight(_expandedSliderHeight));
    } else {
        SetGroupHeight(_expandedSliderHeight);
    }
    // Set when the opening starts, not when it ends, so a second press during the animation
    // already confirms the amount.
    _showingBetGroup = true;
}

void GamePlayerController::HideBetGroup(bool animate) {
    // Both labels are restored because either button may have opened the group.
    SetLabel(_betRiseButton.Get(), RISE_LABEL);
    SetLabel(_raiseButton.Get(), RISE_LABEL);
    if (!_showingBetGroup) return;
    if (animate) {
        StopRoutine(_heightRoutine);
        _heightRoutine = StartRoutine(AnimBetHeight(0));
    } else {
        SetGroupHeight(0);
    }
    _showingBetGroup = false;
}

void GamePlayerController::SetGroupHeight(float height) {
    if (auto* group = _riseSliderGroup.Get()) {
        const auto size = group->SizeDelta();
        group->SetSizeDelta({size.x, height});
    }
}

engine::Routine GamePlayerController::AnimBetHeight(float height) {
    // The group is fetched again each frame, so the loop ends if it disappears during a wait.
    while (auto* group = _riseSliderGroup.Get()) {
        const float current = group->SizeDelta().y;
        // Within 5 units the loop stops and the last line of the routine sets the exact height.
        if (std::abs(current - height) <= 5) break;
        // The speed is 3000 units per second whatever the frame rate: frames of 0.02 s move 60, so
        // 0 to 300 takes five steps. The min and max below prevent overshooting.
        const float step = 3000 * GetWorld().DeltaTime();
        SetGroupHeight(current < height ? std::min(height, current + step)
                                        : std::max(height, current - step));
        co_await engine::NextFrame{};
    }
    SetGroupHeight(height);
}

}  // namespace ZidoDizi
