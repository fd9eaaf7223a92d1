#include "rewards/daily_reward_panel.h"

#include "account/resource_manager.h"
#include "account/title_models.h"

namespace ZidoDizi {

DateTimeTicks DailyRewardPanel::LastRewardTime() {
    // Stored as the decimal tick count; "0" (never) when absent, and text that does not read as
    // a number counts as never too.
    return PrefManager::GetLong(PrefKeys::LAST_REWARD_TIME, 0);
}

void DailyRewardPanel::SetLastRewardTime(DateTimeTicks t) {
    PrefManager::SetLong(PrefKeys::LAST_REWARD_TIME, t);
}

bool DailyRewardPanel::HasPendingDailyReward() {
    return (NowTicks() - LastRewardTime()) / TICKS_PER_DAY >= 1;
}

void DailyRewardPanel::Show(bool animate, std::function<void()> completed) {
    _chips = GameSettings::Default().DailyBonus();
    if (_chipValueTxt) _chipValueTxt->SetText(std::to_string(_chips));
    ShowHidable::Show(animate, std::move(completed));
}

void DailyRewardPanel::Collect() {
    // The button stays on screen while the panel hides: a second tap must not pay twice.
    if (!HasPendingDailyReward()) {
        if (Showing()) Hide(true, nullptr);
        return;
    }
    ResourceManager::EarnCoins(_chips);
    SetLastRewardTime(NowTicks());
    if (Showing()) Hide(true, nullptr);
}

void FreeChipsPanel::OnClickWatchVideo() {
    if (_statusTxt) _statusTxt->SetText(NO_VIDEO);
}

void FreeChipsPanel::OnActivated() {
    ShowHidable::OnActivated();
    if (_statusTxt) _statusTxt->SetText("");
}

}  // namespace ZidoDizi
