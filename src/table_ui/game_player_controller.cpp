/*
 * Drives a seat's betting controls: which buttons show, the slider's range, and the move sent to
 * the Player on a click. An Offer is worked out from the dealer and the seat by one of two betting
 * rules; RefreshUI turns it into buttons and RefreshBetSlider into a range. Slider moves end in
 * _currentBet, which the confirming click sends. Wire has to come before Awake, which listens only
 * to the controls it finds then.
 */
#include "table_ui/game_player_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/errors.h"
#include "engine/world.h"
#include "table/game_dealer.h"
#include "table/player.h"
#include "table/rules/seat_view.h"

namespace ZidoDizi {
namespace {
// Lives in the World's static storage; Awake fills it and OnDestroy empties it.
struct Slot {
    engine::Ref<GamePlayerController> instance;
};

// What the controls offer the seat on turn, and the slider's range for a bet or a raise.
struct Offer {
    bool opening = false;  // a bet opens the betting
    bool bet = false;      // the minimum bet at once
    bool call = false;
    bool allIn = false;
    bool raise = false;
    const char* callLabel = GamePlayerController::CALL_LABEL;
    float sliderMin = 0, sliderMax = 0;
    // The slider's top is the whole balance (an all in) rather than the last whole minimum bet.
    bool wholeBalanceOnTop = false;
};

// The table's own betting: an opening choice until anybody put chips in, then a reply to the
// current bet.
Offer SeedOffer(const GameDealer* dealer, const Player* seat) {
    // A missing dealer or seat counts as zeros; with both missing the offer is an opening one.
    const float pot = dealer ? dealer->TotalBet() : 0;
    const int currentBet = dealer ? dealer->CurrentBet() : 0;
    const int balance = seat ? seat->PlayerBalance() : 0;
    const int minBet = dealer ? dealer->MinBet() : 0;
    Offer o;
    o.opening = pot <= 0 && (!seat || seat->PlayerTotalBet() <= 0);
    o.bet = o.opening;
    // Against a bet of 200, a balance of 500 may call or raise, while a balance of 200 gets only
    // the all in, since a call would take all of it.
    o.call = !o.opening && currentBet < balance;
    o.allIn = !o.opening && currentBet >= balance;
    o.raise = currentBet < balance && !o.opening;
    o.sliderMin = currentBet == 0 ? 100.0f : static_cast<float>(currentBet);
    // Integer division drops the remainder: a balance of 1250 with a minimum bet of 500 gives a
    // top of 1000. The test for 0 guards the division.
    o.sliderMax = static_cast<float>(minBet > 0 ? balance / minBet * minBet : balance);
    return o;
}

// The standard betting: with nothing to call the seat checks or bets; otherwise it calls what it
// has to (all in when that is its whole balance) or raises by at least the round's least raise.
Offer StandardOffer(const GameDealer& dealer, const Player& seat) {
    const int toCall = dealer.ToCall();
    const int balance = seat.PlayerBalance();
    Offer o;
    o.opening = toCall == 0;
    // The call button doubles as the check, and bet stays false, so the minimum bet at one click
    // is not offered under these rules.
    o.call = o.opening || toCall < balance;
    o.callLabel = o.opening ? GamePlayerController::CHECK_LABEL : GamePlayerController::CALL_LABEL;
    o.allIn = !o.opening && toCall >= balance;
    o.raise = !o.opening && toCall < balance;
    // The slider counts all the chips the move puts in: 200 to call and a least raise of 100 start
    // it at 300. A balance of 250 pulls that down to 250, where both ends meet and only the whole
    // balance is left.
    const int least = o.opening ? dealer.MinBet() : toCall + dealer.MinRaise();
    o.sliderMin = static_cast<float>(std::min(least, balance));
    o.sliderMax = static_cast<float>(balance);
    o.wholeBalanceOnTop = true;
    return o;
}

Offer OfferFor(const GameDealer* dealer, const Player* seat) {
    // StandardOffer takes references, so it needs both a dealer and a seat; SeedOffer copes with
    // null.
    const bool standard = dealer && seat && dealer->RuleSet() == Rules::RuleSet::Standard;
    return standard ? StandardOffer(*dealer, *seat) : SeedOffer(dealer, seat);
}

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

// The amount shown and the amount a confirming click sends change together here; without a text
// the amount is still kept.
void GamePlayerController::SetCurrentBet(int amount) {
    _currentBet = amount;
    if (_betTxt) _betTxt->SetText(std::to_string(amount) + "$");
}

void GamePlayerController::Awake() {
    // Asked at each use, so the dealer need not exist yet when Awake runs.
    auto minBet = [] {
        auto* d = GameDealer::Instance();
        return d ? d->MinBet() : 0;
    };
    if (_betSlider)
        Listen(_betSlider->OnValueChanged, [this, minBet](float val) {
            const int m = minBet();
            const int whole = static_cast<int>(std::floor(val));
            // Rounds down to a multiple of the minimum bet: 257.9 with a minimum of 100 becomes
            // 200.
            int amount = m > 0 ? whole / m * m : whole;
            // The standard betting refuses less than its least bet or raise, and its top is the
            // whole balance, however odd.
            if (const auto* slider = _betSlider.Get(); _wholeBalanceOnTop && slider) {
                // A top of 1250 would otherwise round to 1200 and never be the whole balance.
                if (val >= slider->MaxValue()) amount = static_cast<int>(slider->MaxValue());
                // A least raise of 350 would round to 300, so it is lifted back to 350.
                amount = std::max(amount, static_cast<int>(std::lround(slider->MinValue())));
            }
            SetCurrentBet(amount);
        });
    // The seat is looked up at the click, not captured, so the move goes to whichever seat is
    // there then, and nothing happens without one.
    auto act = [this](engine::Button* button, auto action) {
        if (button)
            Listen(button->OnClick, [this, action] {
                if (Player* seat = GetPlayer()) action(*seat);
            });
    };
    act(_allInButton.Get(), [](Player& p) { p.AllIn(); });
    act(_callButton.Get(), [](Player& p) { p.Call(); });
    act(_foldButton.Get(), [](Player& p) { p.Fold(); });
    act(_betButton.Get(), [minBet](Player& p) { p.Bet(minBet()); });
    // The first click only opens the slider group; a click while it is open sends the chosen
    // amount.
    act(_betRiseButton.Get(), [this](Player& p) {
        if (!_showingBetGroup)
            ShowBetGroup(true, true);
        else
            p.Bet(_currentBet);
    });
    // Both buttons share _showingBetGroup. That works because no offer shows both: one needs an
    // opening, the other rules it out.
    act(_raiseButton.Get(), [this](Player& p) {
        if (!_showingBetGroup)
            ShowBetGroup(false, true);
        else
            p.Rise(_currentBet);
    });

    auto& slot = GetWorld().Static<Slot>();
    if (slot.instance && slot.instance.Get() != this) throw engine::InvalidOperation("Duplicated");
    slot.instance = this;
}

void GamePlayerController::OnDestroy() {
    auto& slot = GetWorld().Static<Slot>();
    // A controller refused as a duplicate must not empty the slot of the one that holds it.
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

// Every refresh puts the slider back to its least amount; reset only decides whether HideBetGroup
// runs as well.
void GamePlayerController::RefreshUI(bool reset) {
    const Offer offer = OfferFor(GameDealer::Instance(), GetPlayer());
    Show(_foldButton.Get(), true);
    Show(_betRiseButton.Get(), offer.opening);
    Show(_betButton.Get(), offer.bet);
    Show(_callButton.Get(), offer.call);
    SetLabel(_callButton.Get(), offer.callLabel);
    Show(_allInButton.Get(), offer.allIn);
    Show(_raiseButton.Get(), offer.raise);
    RefreshBetSlider();
    if (reset) HideBetGroup(false);
}

void GamePlayerController::RefreshBetSlider() {
    engine::Slider* slider = _betSlider.Get();
    if (!slider) return;
    Player* seat = GetPlayer();
    const Offer offer = OfferFor(GameDealer::Instance(), seat);
    // Set before the range moves, because the slider's listener reads it when rounding.
    _wholeBalanceOnTop = offer.wholeBalanceOnTop;
    const int balance = seat ? seat->PlayerBalance() : 0;
    slider->SetInteractable(balance > 0);
    const float minimum = offer.sliderMin;
    const float maximum = offer.sliderMax;
    // Widen first, so that neither end clamps the other while they move.
    slider->SetMinValue(std::min(minimum, slider->MinValue()));
    // Going from 100-1000 to 1500-4000, the minimum stays at 100 until the maximum is 4000, and
    // only then rises to 1500.
    slider->SetMaxValue(std::max(maximum, minimum));
    slider->SetMinValue(minimum);
    slider->SetMaxValue(maximum);
    // This bypasses the listener, so the amount and its text have to be set by hand below, which
    // also keeps the minimum from being rounded down.
    slider->SetValueWithoutNotify(minimum);
    SetCurrentBet(static_cast<int>(std::lround(minimum)));
}

// The label changes before the early return, so it is set even when the group is already open.
void GamePlayerController::ShowBetGroup(bool isBet, bool animate) {
    SetLabel(isBet ? _betRiseButton.Get() : _raiseButton.Get(), CONFIRM_LABEL);
    if (_showingBetGroup) return;
    if (animate) {
        // Two running animations would pull the height towards different ends, so the earlier one
        // stops first.
        StopRoutine(_heightRoutine);
        _heightRoutine = StartRoutine(AnimBetHeight(_expandedSliderHeight));
    } else {
        SetGroupHeight(_expandedSliderHeight);
    }
    // Set at once rather than when the animation ends, so a click during the opening already
    // confirms.
    _showingBetGroup = true;
}

// Restores both labels without asking which button opened the group, and does so even when it is
// closed.
void GamePlayerController::HideBetGroup(bool animate) {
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

// Moves the height by 3000 times the frame's time: at 0.02 a step is 60, so 0 to 200 runs 60, 120,
// 180, 200, with min and max preventing an overshoot. The group is fetched anew each frame, so the
// loop ends if it is gone.
engine::Routine GamePlayerController::AnimBetHeight(float height) {
    while (auto* group = _riseSliderGroup.Get()) {
        const float current = group->SizeDelta().y;
        if (std::abs(current - height) <= 5) break;
        const float step = 3000 * GetWorld().DeltaTime();
        SetGroupHeight(current < height ? std::min(height, current + step)
                                        : std::max(height, current - step));
        co_await engine::NextFrame{};
    }
    // The loop stops within 5 of the target; this closes the rest.
    SetGroupHeight(height);
}

}  // namespace ZidoDizi
