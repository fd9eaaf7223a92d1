#pragma once
// The seven-day loyalty bonus as the backend keeps it for the account: chips moved each day
// complete that day's target, completed days become collectable from the next calendar date on,
// and missing days starts the schedule anew. The backend applies those rules by its own clock
// to the account's records; this is the game's copy of what it last said, and the way to ask
// and to collect. Nothing here reads the device's clock.
#include <functional>
#include <vector>

#include "engine/json.h"
#include "rewards/royalty_bonus.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class RoyaltyAchievement : public Singleton<RoyaltyAchievement> {
  public:
    // The credit the debug key S shows on the day's progress. It stays on this device: the
    // backend counts only the chips it moved itself.
    static constexpr int DEBUG_CREDIT = 30'000'000;

    // One day of the schedule, as the panel's tiles show it.
    struct DayStatus {
        int Day = 0;
        int CollectChips = 0;
        int RewardChips = 0;
        bool DayComplete = false;
        bool Today = false;
        bool RewardAvailable = false;
    };

    static RoyaltyBonusJson CollectAndRewardChips() { return RoyaltyBonus::Default(); }

    int TodayCreditCoins() const { return _todayCreditCoins; }
    int CompletedDays() const { return _completedDays; }
    int ProgressDay() const { return _progressDay; }
    int RewardCollectedDay() const { return _rewardCollectedDay; }
    int RewardAvailableDay() const { return _rewardAvailableDay; }
    bool RewardAvailable() const { return _rewardAvailable; }
    // Empty until the backend has answered once.
    const std::vector<DayStatus>& Days() const { return _days; }

    // Asks the backend (with startUp, after its start-up check: once a sign-in); `done` runs
    // when it answered, or at once when the game is not signed in.
    void Refresh(bool startUp, std::function<void()> done);
    // Collects every collectable day on the backend, which credits the chips; `done` tells
    // whether it did. Refused (nothing collectable, say), the state is asked for again.
    void Collect(std::function<void(bool collected)> done);

    // Takes a status reply of the backend's loyalty operations.
    void Apply(const engine::Json& status);

  protected:
    void Update() override;

  private:
    int _todayCreditCoins = 0;
    int _completedDays = 0;
    int _progressDay = 0;
    int _rewardCollectedDay = 0;
    int _rewardAvailableDay = 0;
    bool _rewardAvailable = false;
    std::vector<DayStatus> _days;
};

}  // namespace ZidoDizi
