#include "rewards/royalty_achievement.h"

#include <algorithm>
#include <stdexcept>

#include "account/resource_manager.h"
#include "engine/errors.h"
#include "engine/input.h"
#include "engine/world.h"

namespace ZidoDizi {
namespace {

void Set(const char* key, DateTimeTicks t) {
    PrefManager::SetDateTime(key, t);
}

}  // namespace

int RoyaltyAchievement::TodayCreditCoins() const {
    return PrefManager::GetInt(PrefKeys::TODAY_CREDIT_COINS, 0);
}
DateTimeTicks RoyaltyAchievement::ProgressDate() const {
    return PrefManager::GetDateTime(PrefKeys::PROGRESS_DATE, NowTicks());
}
DateTimeTicks RoyaltyAchievement::FirstDayComplete() const {
    return PrefManager::GetDateTime(PrefKeys::FIRST_DAY_COMPLETE, NowTicks());
}
DateTimeTicks RoyaltyAchievement::LastDayComplete() const {
    return PrefManager::GetDateTime(PrefKeys::LAST_DAY_COMPLETE, 0);
}
DateTimeTicks RoyaltyAchievement::LastDayCollect() const {
    return PrefManager::GetDateTime(PrefKeys::LAST_DAY_COLLECT, NowTicks() - TICKS_PER_DAY);
}

int RoyaltyAchievement::CompletedDays() const {
    return static_cast<int>(std::max(Days(LastDayComplete(), FirstDayComplete()) + 1, 0LL));
}
int RoyaltyAchievement::ProgressDay() const {
    return static_cast<int>(std::max(Days(ProgressDate(), FirstDayComplete()) + 1, 0LL));
}
int RoyaltyAchievement::RewardCollectedDay() const {
    return static_cast<int>(std::max(Days(LastDayCollect(), FirstDayComplete()) + 1, 0LL));
}
int RoyaltyAchievement::RewardAvailableDay() const {
    return static_cast<int>(Days(RewardCutOff(), FirstDayComplete()) + 1);
}

DateTimeTicks RoyaltyAchievement::RewardCutOff() const {
    const DateTimeTicks last = LastDayComplete();
    return SameDate(last, ProgressDate()) ? last - TICKS_PER_DAY : last;
}

bool RoyaltyAchievement::RewardAvailable() const {
    const DateTimeTicks last = LastDayComplete();
    const long long days = Days(last, LastDayCollect());
    return SameDate(last, ProgressDate()) ? days > 1 : days > 0;
}

void RoyaltyAchievement::RestartProgress() {
    const DateTimeTicks now = NowTicks();
    PrefManager::SetInt(PrefKeys::TODAY_CREDIT_COINS, 0);
    Set(PrefKeys::LAST_DAY_COMPLETE, 0);
    Set(PrefKeys::LAST_DAY_COLLECT, now - TICKS_PER_DAY);
    Set(PrefKeys::FIRST_DAY_COMPLETE, now);
}

void RoyaltyAchievement::StartUpCheck() {
    if (CollectAndRewardChips()._targetAndRewardChips.size() != RoyaltyBonus::DAYS)
        throw std::runtime_error("Chips Length Should be 7");
    const DateTimeTicks now = NowTicks();
    if (!SameDate(ProgressDate(), now)) PrefManager::SetInt(PrefKeys::TODAY_CREDIT_COINS, 0);
    Set(PrefKeys::PROGRESS_DATE, now);
    if (Days(now, LastDayComplete()) >= 2) RestartProgress();
}

void RoyaltyAchievement::Awake() {
    Singleton::Awake();
    // A duplicate that the singleton rule removes still checks once, as every creation does.
    StartUpCheck();
}

void RoyaltyAchievement::OnEnable() {
    _earned = ResourceManager::EarnedCoins().Connect([this](int coins) { OnEarnedCoins(coins); });
}

void RoyaltyAchievement::OnDisable() {
    _earned.Disconnect();
}

void RoyaltyAchievement::Update() {
    // Developer key: a credit to this device's own progress counter, which no server takes.
    if (GetWorld().App().DeveloperMode() && GetWorld().GetInput().GetKeyDown(engine::Key::S))
        OnEarnedCoins(-DEBUG_CREDIT);
}

void RoyaltyAchievement::OnEarnedCoins(int coins) {
    // Chips staked and chips won count alike; the credit saturates rather than wrapping.
    const long long credit =
        static_cast<long long>(TodayCreditCoins()) + std::abs(static_cast<long long>(coins));
    PrefManager::SetInt(PrefKeys::TODAY_CREDIT_COINS,
                        static_cast<int>(std::min<long long>(credit, INT32_MAX)));
    const DateTimeTicks now = NowTicks();
    const long long index = Days(now, FirstDayComplete());
    const auto table = CollectAndRewardChips()._targetAndRewardChips;
    if (index < 0 || index >= static_cast<long long>(table.size())) return;
    if (TodayCreditCoins() < table[static_cast<std::size_t>(index)].collectChips) return;
    if (Days(now, LastDayComplete()) < 1) return;
    Set(PrefKeys::LAST_DAY_COMPLETE, now);
    if (Days(now, FirstDayComplete()) == 0) Set(PrefKeys::FIRST_DAY_COMPLETE, LastDayComplete());
}

int RoyaltyAchievement::CollectRewards() {
    const DateTimeTicks cutOff = RewardCutOff();
    const long long n = Days(cutOff, LastDayCollect());
    if (n <= 0) throw engine::InvalidOperation();
    const long long last = Days(cutOff, FirstDayComplete());
    const DateTimeTicks now = NowTicks();
    // A clock set back before the cut-off must still mark everything up to it as collected, or
    // the same days would be collectable again once the clock is put right.
    Set(PrefKeys::LAST_DAY_COLLECT, std::max(now, cutOff + 1) - TICKS_PER_DAY);
    if (Days(ProgressDate(), FirstDayComplete()) >= 8) {
        Set(PrefKeys::LAST_DAY_COMPLETE, 0);
        Set(PrefKeys::FIRST_DAY_COMPLETE, now);
    }
    // Positions outside the table pay nothing: they are days before the schedule began or past
    // its seventh day.
    const auto table = CollectAndRewardChips()._targetAndRewardChips;
    const long long first = std::max(last - n + 1, 0LL);
    const long long end = std::min(last, static_cast<long long>(table.size()) - 1);
    long long chips = 0;
    for (long long i = first; i <= end; ++i)
        chips += table[static_cast<std::size_t>(i)].rewardChips;
    return static_cast<int>(std::clamp<long long>(chips, 0, INT32_MAX));
}

}  // namespace ZidoDizi
