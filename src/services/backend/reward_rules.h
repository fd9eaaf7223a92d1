#pragma once
// The daily reward and the seven-day loyalty bonus as pure rules over an account's records and
// the server's clock. Moments are Unix seconds; calendar dates are UTC dates, so every install of
// an account, wherever its clock stands, sees the same schedule.
#include <cstdint>
#include <optional>
#include <vector>

namespace services::backend {

inline constexpr std::int64_t SECONDS_PER_DAY = 24 * 60 * 60;
// The moment that means "never" (a day never completed).
inline constexpr std::int64_t NEVER = 0;

// Whole 24-hour periods in a - b, truncated toward zero.
constexpr std::int64_t Days(std::int64_t a, std::int64_t b) {
    return (a - b) / SECONDS_PER_DAY;
}
// Both moments on the same UTC calendar date.
bool SameDate(std::int64_t a, std::int64_t b);

// The daily reward is due 24 hours after the last one was collected, or when none ever was.
bool DailyRewardDue(std::optional<std::int64_t> lastCollected, std::int64_t now);

struct LoyaltyDay {
    std::int64_t collectChips = 0;  // chips to move on that day
    std::int64_t rewardChips = 0;   // chips paid for that day
};
inline constexpr std::size_t LOYALTY_DAYS = 7;

// One account's loyalty progression, as stored.
struct LoyaltyState {
    std::int64_t todayCreditCoins = 0;  // chips moved since the credit was last cleared
    std::int64_t progressDate = 0;      // the last start-up check
    std::int64_t firstDayComplete = 0;  // the anchor of the seven-day schedule
    std::int64_t lastDayComplete = NEVER;
    std::int64_t lastDayCollect = 0;  // how far rewards have been collected
    bool operator==(const LoyaltyState&) const = default;
};

// The state of an account that never had one: a schedule starting now.
LoyaltyState FreshLoyalty(std::int64_t now);

// The start-up check: the day's credit goes on a new date, and two whole days since the last
// completion (or none completed yet) start the schedule anew.
void LoyaltyStartUp(LoyaltyState& state, std::int64_t now);
void RestartLoyalty(LoyaltyState& state, std::int64_t now);
// Chips moved (a size: bets and winnings alike) at now; completes the day when its target is
// reached.
void CreditLoyalty(LoyaltyState& state, std::int64_t moved, std::int64_t now,
                   const std::vector<LoyaltyDay>& table);
// Marks the collectable days as collected and returns their chips; none when nothing is
// collectable (nothing changes then).
std::optional<std::int64_t> CollectLoyalty(LoyaltyState& state, std::int64_t now,
                                           const std::vector<LoyaltyDay>& table);

// What the loyalty panel shows.
struct LoyaltyTile {
    int day = 0;
    std::int64_t collectChips = 0;
    std::int64_t rewardChips = 0;
    bool dayComplete = false;
    bool today = false;
    bool rewardAvailable = false;
    bool operator==(const LoyaltyTile&) const = default;
};
struct LoyaltyView {
    int completedDays = 0;
    int progressDay = 0;
    int rewardCollectedDay = 0;
    int rewardAvailableDay = 0;
    bool rewardAvailable = false;
    std::vector<LoyaltyTile> tiles;
};
LoyaltyView ViewLoyalty(const LoyaltyState& state, const std::vector<LoyaltyDay>& table);

}  // namespace services::backend
