#pragma once
// The loyalty bonus panel: one tile per day of the schedule, and the collect button while a
// reward is collectable.
#include <string>
#include <vector>

#include "account/pref_manager.h"
#include "engine/canvas_group.h"
#include "engine/game_object.h"
#include "engine/text.h"
#include "rewards/royalty_achievement.h"
#include "ui/show_hidable.h"

namespace ZidoDizi {

class RoyaltyTileUI : public engine::Component {
  public:
    struct ViewModel {
        int Day = 0;
        int CollectChips = 0;
        int RewardChips = 0;
        bool DayComplete = false;
        bool Today = false;
        bool RewardAvailable = false;
        friend bool operator==(const ViewModel&, const ViewModel&) = default;
    };

    const ViewModel& MViewModel() const { return _mViewModel; }
    void SetMViewModel(const ViewModel& model);
    bool Active() const { return _active; }
    void SetActive(bool active);

    void Wire(engine::Text* day, engine::Text* threshold, engine::Text* reward,
              engine::GameObject* todayEffect, engine::CanvasGroup* group,
              float inActiveAlpha = 0.7f) {
        _dayTxt = day;
        _thresholdTxt = threshold;
        _rewardTxt = reward;
        _todayEffect = todayEffect;
        _group = group;
        _inActiveAlpha = inActiveAlpha;
    }

  private:
    float _inActiveAlpha = 0.7f;
    engine::Ref<engine::Text> _dayTxt;
    engine::Ref<engine::Text> _thresholdTxt;
    engine::Ref<engine::Text> _rewardTxt;
    engine::Ref<engine::GameObject> _todayEffect;
    engine::Ref<engine::CanvasGroup> _group;
    bool _active = false;
    ViewModel _mViewModel;
};

class RoyaltyBonusPanel : public ShowHidable {
  public:
    static ZidoDizi::RoyaltyAchievement* RoyaltyAchievement() {
        return ZidoDizi::RoyaltyAchievement::Instance();
    }
    // Read by the menu after sign-in, once the backend has answered; nothing is available
    // without the achievement.
    static bool RewardAvailable() {
        auto* a = RoyaltyAchievement();
        return a && a->RewardAvailable();
    }
    // Nothing writes this key; kept as the game has always read it.
    static int CompleteDays() { return PrefManager::GetInt(PrefKeys::COMPLETE_DAYS, 0); }

    // Shows what the backend said last at once, and again when it has answered afresh.
    void Show(bool animate, std::function<void()> completed) override;
    // Collects on the backend; the panel hides once it credited the chips.
    void OnClickCollect();

    const std::vector<engine::Ref<RoyaltyTileUI>>& Tiles() const { return _tiles; }

    // The tile template is a registered template that carries a RoyaltyTileUI.
    void Wire(engine::GameObject* progressContent, std::string tileUITemplate,
              engine::GameObject* progressGroup, engine::GameObject* rewardGroup) {
        _progressContent = progressContent;
        _tileUITemplate = std::move(tileUITemplate);
        _progressGroup = progressGroup;
        _rewardGroup = rewardGroup;
    }

  protected:
    void Awake() override;

  private:
    static RoyaltyTileUI::ViewModel Progress(RoyaltyTileUI::ViewModel model);
    void Refresh();

    engine::Ref<engine::GameObject> _progressContent;
    std::string _tileUITemplate;
    engine::Ref<engine::GameObject> _progressGroup;
    engine::Ref<engine::GameObject> _rewardGroup;
    std::vector<engine::Ref<RoyaltyTileUI>> _tiles;
    bool _collecting = false;  // a claim is on its way: a second tap sends nothing
};

}  // namespace ZidoDizi
