// The loyalty bonus's rules on their own, over a fixed clock: each case is a short history of
// start-ups, chips moved and collections, and what the panel would show after it.
#include "services/backend/reward_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "services/backend/reward_claims.h"
#include "services/backend/title_data.h"

using namespace services::backend;

namespace {

// D0 is a UTC midnight; At(1, 8) is 08:00 on the next date.
constexpr std::int64_t D0 = 19676LL * SECONDS_PER_DAY;
constexpr std::int64_t At(int date, int hour, int minute = 0) {
    return D0 + date * SECONDS_PER_DAY + hour * 3600 + minute * 60;
}

const std::vector<LoyaltyDay>& Table() {
    static const auto table = LoyaltyTable(TitleData::BuiltIn("RoyaltyBonus"));
    return table;
}

struct Loyalty {
    LoyaltyState s = FreshLoyalty(At(1, 8));
    void StartUp(std::int64_t t) { LoyaltyStartUp(s, t); }
    void Move(std::int64_t t, std::int64_t chips) { CreditLoyalty(s, chips, t, Table()); }
    // Reaches day `day`'s target (from 1) at t, from a cleared credit or not.
    void Complete(std::int64_t t, int day) { Move(t, Table().at(day - 1).collectChips); }
    std::optional<std::int64_t> Collect(std::int64_t t) { return CollectLoyalty(s, t, Table()); }
    LoyaltyView View() const { return ViewLoyalty(s, Table()); }
};

std::int64_t Reward(int day) {
    return Table().at(day - 1).rewardChips;
}

TEST(LoyaltyRules, EdgeCases) {
    struct Case {
        const char* what;
        std::function<void(Loyalty&)> history;
        std::int64_t credit;
        int completedDays;
        bool rewardAvailable;
    };
    const Case cases[] = {
        {"a bet of 500 and its win of 500 count 1,000",
         [](Loyalty& l) {
             l.Move(At(1, 9), -500);
             l.Move(At(1, 9), 500);
         },
         1000, 0, false},
        {"day 1 completed today: complete, not collectable",
         [](Loyalty& l) { l.Complete(At(1, 15), 1); }, Table()[0].collectChips, 1, false},
        {"collectable after a start-up on a later date",
         [](Loyalty& l) {
             l.Complete(At(1, 15), 1);
             l.StartUp(At(2, 0, 1));
         },
         0, 1, true},
        {"day 2's target less than 24 hours after day 1 completes nothing, even on a new date",
         [](Loyalty& l) {
             l.Complete(At(1, 23), 1);
             l.StartUp(At(2, 1));
             l.Complete(At(2, 22, 59), 2);
         },
         Table()[1].collectChips, 1, true},
        {"a start-up two whole days after the last completion restarts and clears the credit",
         [](Loyalty& l) {
             l.Complete(At(1, 15), 1);
             l.StartUp(At(3, 15));
         },
         0, 0, false},
        {"47 hours after it does not",
         [](Loyalty& l) {
             l.Complete(At(1, 15), 1);
             l.StartUp(At(3, 14, 59));
         },
         0, 1, true},
        {"a start-up with no day completed clears the credit on the same date too",
         [](Loyalty& l) {
             l.Move(At(1, 9), 1200);
             l.StartUp(At(1, 20));
         },
         0, 0, false},
        {"a start-up on the same date after a completion keeps the credit",
         [](Loyalty& l) {
             l.Complete(At(1, 15), 1);
             l.StartUp(At(1, 20));
         },
         Table()[0].collectChips, 1, false},
        {"seven days completed: further chips complete nothing",
         [](Loyalty& l) {
             for (int day = 1; day <= 7; ++day) {
                 l.StartUp(At(day, 15));
                 l.Complete(At(day, 15), day);
             }
             l.StartUp(At(8, 16));
             l.Move(At(8, 16), 1'000'000);
         },
         1'000'000, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loyalty l;
        l.StartUp(At(1, 8));
        c.history(l);
        EXPECT_EQ(l.s.todayCreditCoins, c.credit);
        EXPECT_EQ(l.View().completedDays, c.completedDays);
        EXPECT_EQ(l.View().rewardAvailable, c.rewardAvailable);
    }
}

TEST(LoyaltyRules, UncollectedDaysAddUpAndTheirTilesTurnCollected) {
    Loyalty l;
    l.StartUp(At(1, 8));
    for (int day = 1; day <= 3; ++day) {
        l.StartUp(At(day, 15));
        l.Complete(At(day, 15), day);
    }
    l.StartUp(At(4, 9));
    const auto before = l.View();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(before.tiles[i].rewardAvailable) << i;
    EXPECT_FALSE(before.tiles[3].rewardAvailable);

    EXPECT_EQ(l.Collect(At(4, 9)), Reward(1) + Reward(2) + Reward(3));
    EXPECT_FALSE(l.Collect(At(4, 9, 1)));  // nothing left
    const auto after = l.View();
    EXPECT_FALSE(after.rewardAvailable);
    // Days count in 24-hour periods from day 1's 15:00: the third tile is today's and shows its
    // reward, the two before it "Collected".
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(after.tiles[i].dayComplete);
        EXPECT_FALSE(after.tiles[i].today || after.tiles[i].rewardAvailable) << i;
    }
    EXPECT_TRUE(after.tiles[2].today);
}

TEST(LoyaltyRules, CollectingAfterTheEighthDayClosesTheSchedule) {
    Loyalty l;
    l.StartUp(At(1, 8));
    for (int day = 1; day <= 7; ++day) {
        const int hour = day == 7 ? 23 : 15;
        l.StartUp(At(day, hour));
        l.Complete(At(day, hour), day);
    }
    // 41 hours after the seventh day: no restart, and eight days after the anchor.
    l.StartUp(At(9, 16));
    std::int64_t all = 0;
    for (int day = 1; day <= 7; ++day) all += Reward(day);
    EXPECT_EQ(l.Collect(At(9, 16)), all);
    EXPECT_EQ(l.s.lastDayComplete, NEVER);
    EXPECT_EQ(l.s.firstDayComplete, At(9, 16));
    l.StartUp(At(9, 17));  // the next check starts a new schedule
    EXPECT_EQ(l.View().completedDays, 0);
    EXPECT_EQ(l.View().progressDay, 1);
}

TEST(LoyaltyRules, AClockSetBackNeverPaysTheSameDaysTwice) {
    Loyalty l;
    l.StartUp(At(1, 8));
    l.Complete(At(1, 15), 1);
    l.StartUp(At(2, 8));
    l.Complete(At(2, 15), 2);
    // The server's clock goes back to D1 and the player collects there...
    l.StartUp(At(1, 16));
    ASSERT_TRUE(l.View().rewardAvailable);
    EXPECT_EQ(l.Collect(At(1, 16)), Reward(1) + Reward(2));
    // ...then it is put right: what was paid is not collectable again.
    l.StartUp(At(3, 8));
    EXPECT_FALSE(l.View().rewardAvailable);
    EXPECT_FALSE(l.Collect(At(3, 8)));
    // Moments after now give negative day counts: they complete nothing, the counters stay at 0.
    Loyalty later;
    later.StartUp(At(10, 8));
    later.Complete(At(10, 9), 1);
    later.StartUp(At(8, 8));
    later.Move(At(8, 9), 100'000'000);
    EXPECT_EQ(later.s.lastDayComplete, At(10, 9));
    EXPECT_EQ(later.View().progressDay, 0);
    EXPECT_EQ(later.View().rewardCollectedDay, 0);
}

TEST(DailyRewardRules, DueTwentyFourHoursAfterTheLastCollection) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> last;
        std::int64_t now;
        bool due;
    };
    const Case cases[] = {
        {"never collected", std::nullopt, At(1, 8), true},
        {"a minute later", At(1, 20), At(1, 20, 1), false},
        {"midnight", At(1, 20), At(2, 0), false},
        {"next day 19:59", At(1, 20), At(2, 19, 59), false},
        {"next day 20:00", At(1, 20), At(2, 20), true},
        {"a week later", At(1, 20), At(8, 20), true},
        {"a last collection after now", At(2, 20), At(1, 20), false},
    };
    for (const auto& c : cases) EXPECT_EQ(DailyRewardDue(c.last, c.now), c.due) << c.what;
}

}  // namespace
