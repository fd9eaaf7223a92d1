#pragma once
// The seven-day loyalty bonus: chips moved each day complete that day's target, completed days
// become collectable from the next calendar date on, and missing days starts the schedule anew.
// Everything lives in the preferences; moments are the local clock's (NowTicks).
#include "account/pref_manager.h"
#include "rewards/royalty_bonus.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class RoyaltyAchievement : public Singleton<RoyaltyAchievement> {
  public:
    // The credit the debug key S gives the day's progress.
    static constexpr int DEBUG_CREDIT = 30'000'000;

    static RoyaltyBonusJson CollectAndRewardChips() { return RoyaltyBonus::Default(); }

    int TodayCreditCoins() const;
    DateTimeTicks ProgressDate() const;
    DateTimeTicks FirstDayComplete() const;
    DateTimeTicks LastDayComplete() const;
    DateTimeTicks LastDayCollect() const;

    int CompletedDays() const;
    int ProgressDay() const;
    int RewardCollectedDay() const;
    int RewardAvailableDay() const;
    bool RewardAvailable() const;

    // Marks the collectable days as collected and returns their chips (it does not pay them).
    // Nothing collectable is a programming error: the collect button only shows when there is.
    int CollectRewards();
    void RestartProgress();

    // The handler of ResourceManager::EarnedCoins, public so that the debug key and tests reach
    // the same path.
    void OnEarnedCoins(int coins);

    // Whole 24-hour periods in a - b, truncated toward zero.
    static long long Days(DateTimeTicks a, DateTimeTicks b) { return (a - b) / TICKS_PER_DAY; }
    static bool SameDate(DateTimeTicks a, DateTimeTicks b) { return DateOf(a) == DateOf(b); }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void StartUpCheck();
    // A day completed on the date of the last start-up check is not collectable yet.
    DateTimeTicks RewardCutOff() const;

    engine::ScopedConnection _earned;
};

}  // namespace ZidoDizi
