#include "services/backend/reward_rules.h"

#include <algorithm>
#include <cstdlib>

namespace services::backend {
namespace {

// The UTC date's number; moments before 1970 round down too.
std::int64_t DateOf(std::int64_t t) {
    return t >= 0 ? t / SECONDS_PER_DAY : -((-t + SECONDS_PER_DAY - 1) / SECONDS_PER_DAY);
}

int AtLeastZero(std::int64_t days) {
    return static_cast<int>(std::max<std::int64_t>(days, 0));
}

// A day completed on the date of the last start-up check is not collectable yet.
std::int64_t RewardCutOff(const LoyaltyState& s) {
    return SameDate(s.lastDayComplete, s.progressDate) ? s.lastDayComplete - SECONDS_PER_DAY
                                                       : s.lastDayComplete;
}

// The game keeps its counters in 32 bits: the credit stops at the top instead of wrapping.
constexpr std::int64_t MAX_CREDIT = 2147483647;

}  // namespace

bool SameDate(std::int64_t a, std::int64_t b) {
    return DateOf(a) == DateOf(b);
}

bool DailyRewardDue(std::optional<std::int64_t> lastCollected, std::int64_t now) {
    return !lastCollected || Days(now, *lastCollected) >= 1;
}

LoyaltyState FreshLoyalty(std::int64_t now) {
    LoyaltyState s;
    s.progressDate = now;
    RestartLoyalty(s, now);
    return s;
}

void RestartLoyalty(LoyaltyState& s, std::int64_t now) {
    s.todayCreditCoins = 0;
    s.lastDayComplete = NEVER;
    s.lastDayCollect = now - SECONDS_PER_DAY;
    s.firstDayComplete = now;
}

void LoyaltyStartUp(LoyaltyState& s, std::int64_t now) {
    if (!SameDate(s.progressDate, now)) s.todayCreditCoins = 0;
    s.progressDate = now;
    if (Days(now, s.lastDayComplete) >= 2) RestartLoyalty(s, now);
}

void CreditLoyalty(LoyaltyState& s, std::int64_t moved, std::int64_t now,
                   const std::vector<LoyaltyDay>& table) {
    const std::int64_t size =
        moved < 0 ? -std::max(moved, -MAX_CREDIT) : std::min(moved, MAX_CREDIT);
    s.todayCreditCoins = std::min(s.todayCreditCoins + size, MAX_CREDIT);
    const std::int64_t index = Days(now, s.firstDayComplete);
    if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return;
    if (s.todayCreditCoins < table[static_cast<std::size_t>(index)].collectChips) return;
    if (Days(now, s.lastDayComplete) < 1) return;
    s.lastDayComplete = now;
    // Completing the schedule's first day moves the anchor to that moment; later days count in
    // 24-hour periods from there.
    if (index == 0) s.firstDayComplete = s.lastDayComplete;
}

std::optional<std::int64_t> CollectLoyalty(LoyaltyState& s, std::int64_t now,
                                           const std::vector<LoyaltyDay>& table) {
    const std::int64_t cutOff = RewardCutOff(s);
    const std::int64_t n = Days(cutOff, s.lastDayCollect);
    if (n <= 0) return std::nullopt;
    const std::int64_t last = Days(cutOff, s.firstDayComplete);
    // Everything up to the cut-off counts as collected, even when the cut-off lies after now.
    s.lastDayCollect = std::max(now, cutOff + 1) - SECONDS_PER_DAY;
    if (Days(s.progressDate, s.firstDayComplete) >= 8) {
        s.lastDayComplete = NEVER;
        s.firstDayComplete = now;
    }
    // Positions outside the table pay nothing: days before the schedule began or past its
    // seventh day.
    const std::int64_t first = std::max<std::int64_t>(last - n + 1, 0);
    const std::int64_t end =
        std::min<std::int64_t>(last, static_cast<std::int64_t>(table.size()) - 1);
    std::int64_t chips = 0;
    for (std::int64_t i = first; i <= end; ++i)
        chips += table[static_cast<std::size_t>(i)].rewardChips;
    return std::clamp<std::int64_t>(chips, 0, MAX_CREDIT);
}

LoyaltyView ViewLoyalty(const LoyaltyState& s, const std::vector<LoyaltyDay>& table) {
    LoyaltyView v;
    v.completedDays = AtLeastZero(Days(s.lastDayComplete, s.firstDayComplete) + 1);
    v.progressDay = AtLeastZero(Days(s.progressDate, s.firstDayComplete) + 1);
    v.rewardCollectedDay = AtLeastZero(Days(s.lastDayCollect, s.firstDayComplete) + 1);
    v.rewardAvailableDay = static_cast<int>(Days(RewardCutOff(s), s.firstDayComplete) + 1);
    const std::int64_t days = Days(s.lastDayComplete, s.lastDayCollect);
    v.rewardAvailable = SameDate(s.lastDayComplete, s.progressDate) ? days > 1 : days > 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int index = static_cast<int>(i);
        v.tiles.push_back({index + 1, table[i].collectChips, table[i].rewardChips,
                           index < v.completedDays, index + 1 == v.progressDay,
                           index < v.rewardAvailableDay && index >= v.rewardCollectedDay});
    }
    return v;
}

}  // namespace services::backend
