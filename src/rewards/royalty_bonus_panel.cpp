#include "rewards/royalty_bonus_panel.h"

#include <algorithm>

#include "engine/world.h"
#include "ui/code_extensions.h"

namespace ZidoDizi {

void RoyaltyTileUI::SetMViewModel(const ViewModel& m) {
    if (_dayTxt) _dayTxt->SetText("Day " + std::to_string(m.Day));
    if (_thresholdTxt)
        _thresholdTxt->SetText(m.CollectChips > 0 ? CodeExtensions::ToShortString(m.CollectChips)
                                                  : "");
    SetActive(m.DayComplete);
    // A completed day reads "Collected" only when it is neither today's nor still waiting to be
    // collected; otherwise the tile shows its reward.
    if (_rewardTxt)
        _rewardTxt->SetText(m.DayComplete && !m.Today && !m.RewardAvailable
                                ? "Collected"
                                : CodeExtensions::ToShortString(m.RewardChips));
    if (_todayEffect) _todayEffect->SetActive(m.Today);
    // Kept so that Refresh can read the day and amounts back and replace only the flags.
    _mViewModel = m;
}

void RoyaltyTileUI::SetActive(bool active) {
    _active = active;
    if (_group) _group->SetAlpha(active ? 1.0f : _inActiveAlpha);
}

RoyaltyTileUI::ViewModel RoyaltyBonusPanel::Progress(RoyaltyTileUI::ViewModel m) {
    auto* a = RoyaltyAchievement();
    const std::size_t i = static_cast<std::size_t>(std::max(m.Day - 1, 0));
    if (!a || i >= a->Days().size()) {
        m.DayComplete = m.Today = m.RewardAvailable = false;
        return m;
    }
    // The backend's table is the one its rules used: its targets and rewards are shown.
    const auto& day = a->Days()[i];
    m.CollectChips = day.CollectChips;
    m.RewardChips = day.RewardChips;
    m.DayComplete = day.DayComplete;
    m.Today = day.Today;
    m.RewardAvailable = day.RewardAvailable;
    return m;
}

void RoyaltyBonusPanel::Awake() {
    if (!GetWorld().HasTemplate(_tileUITemplate)) return;  // a panel without tiles in its scene
    const auto table = ZidoDizi::RoyaltyAchievement::CollectAndRewardChips();
    int day = 1;
    for (const auto& entry : table) {
        engine::GameObject* o = GetWorld().Instantiate(_tileUITemplate, _progressContent.Get());
        auto* tile = o ? o->GetComponent<RoyaltyTileUI>() : nullptr;
        if (!tile) break;  // a template without a tile is a scene mistake; show what there is
        RoyaltyTileUI::ViewModel m;
        m.Day = day++;
        m.CollectChips = entry.collectChips;
        m.RewardChips = entry.rewardChips;
        tile->SetMViewModel(Progress(m));
        _tiles.emplace_back(tile);
    }
}

void RoyaltyBonusPanel::Show(bool animate, std::function<void()> completed) {
    ShowHidable::Show(animate, std::move(completed));
    Refresh();
    if (auto* a = RoyaltyAchievement()) {
        engine::Ref<RoyaltyBonusPanel> self = this;
        a->Refresh(false, [self] {
            if (self) self->Refresh();
        });
    }
}

void RoyaltyBonusPanel::Refresh() {
    for (auto& tile : _tiles)
        if (tile) tile->SetMViewModel(Progress(tile->MViewModel()));
    const bool available = RewardAvailable();
    if (_progressGroup) _progressGroup->SetActive(!available);
    if (_rewardGroup) _rewardGroup->SetActive(available);
}

void RoyaltyBonusPanel::OnClickCollect() {
    auto* a = RoyaltyAchievement();
    // A double tap, or a date change while the panel was open, may leave nothing to collect:
    // that is no reason to stop the game, nor to ask the backend twice.
    if (!a || !a->RewardAvailable() || _collecting) {
        Refresh();
        return;
    }
    _collecting = true;
    engine::Ref<RoyaltyBonusPanel> self = this;
    a->Collect([self](bool collected) {
        if (!self) return;
        self->_collecting = false;
        self->Refresh();
        if (collected && self->Showing()) self->Hide(true, nullptr);
    });
}

}  // namespace ZidoDizi
