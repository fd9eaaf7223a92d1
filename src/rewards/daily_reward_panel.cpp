/*
 * Keeps what the backend last said about the daily reward and drives the panel that shows and
 * claims it. Refresh and Collect both store successful replies through Apply; Show and
 * HasPendingDailyReward read the result without asking the backend. That state belongs to the
 * World, not to a panel, so a reply still counts when its panel is gone.
 */
#include "rewards/daily_reward_panel.h"

#include <optional>

#include "account/poker_backend_manager.h"
#include "account/title_models.h"
#include "engine/log.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {

// What the backend said last, for this World.
struct DailyRewardState {
    bool due = false;
    // Empty until a reply names an amount; Show then falls back to the default bonus.
    std::optional<int> chips;
};

DailyRewardState& State() {
    return engine::World::Current().Static<DailyRewardState>();
}

PokerBackendManager* SignedIn() {
    auto* backend = PokerBackendManager::Instance();
    return backend && backend->IsLogIn() ? backend : nullptr;
}

// A reply without "due" counts as not due, while one without "chips" leaves the earlier amount
// standing.
void Apply(const engine::Json& reply) {
    State().due = engine::JsonBool(reply, "due").value_or(false);
    if (auto chips = engine::JsonInt(reply, "chips")) State().chips = *chips;
}

}  // namespace

bool DailyRewardPanel::HasPendingDailyReward() {
    return State().due;
}

// `done` runs on every outcome, signed out and failed included; a failure leaves the stored state
// as it was.
void DailyRewardPanel::Refresh(std::function<void()> done) {
    auto* backend = SignedIn();
    if (!backend) {
        if (done) done();
        return;
    }
    backend->GetDailyReward([done](const engine::Json& reply, auto error) {
        if (error)
            engine::Log("Daily reward: the backend did not answer: " + error->ErrorMessage);
        else
            Apply(reply);
        if (done) done();
    });
}

void DailyRewardPanel::Show(bool animate, std::function<void()> completed) {
    _chips = State().chips.value_or(GameSettings::Default().DailyBonus());
    if (_chipValueTxt) _chipValueTxt->SetText(std::to_string(_chips));
    ShowHidable::Show(animate, std::move(completed));
}

void DailyRewardPanel::Collect() {
    auto* backend = SignedIn();
    // The button stays on screen while the panel hides: a second tap must not claim twice.
    if (!backend || !HasPendingDailyReward() || _claiming) {
        // With nothing to claim the tap just closes the panel; during a claim the reply below does
        // the closing.
        if (Showing() && !_claiming) Hide(true, nullptr);
        return;
    }
    _claiming = true;
    // The panel may be destroyed before the reply comes, so the callback holds this reference and
    // tests it before touching the panel's fields.
    engine::Ref<DailyRewardPanel> self = this;
    backend->ClaimDailyReward([self](const engine::Json& reply, auto error) {
        // Refused as not due (another install took it, say), it is not due here either.
        if (error) {
            engine::Log("Daily reward: " + error->ErrorMessage);
            // Other errors leave the reward due, so it can be claimed again.
            if (error->Code == "NotDue") State().due = false;
        } else {
            Apply(reply);
        }
        if (!self) return;
        self->_claiming = false;
        if (self->Showing()) self->Hide(true, nullptr);
    });
}

void FreeChipsPanel::OnClickWatchVideo() {
    if (_statusTxt) _statusTxt->SetText(NO_VIDEO);
}

void FreeChipsPanel::OnActivated() {
    ShowHidable::OnActivated();
    // Clears the message of an earlier tap, which would otherwise still show on reopening.
    if (_statusTxt) _statusTxt->SetText("");
}

}  // namespace ZidoDizi
