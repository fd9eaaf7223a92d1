#include <gtest/gtest.h>

#include <stdexcept>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/input.h"
#include "engine/world.h"
#include "rewards/royalty_achievement.h"
#include "rewards/royalty_bonus_panel.h"

namespace {

using namespace ZidoDizi;

// 2027-01-31, the last day of a month: D1 of the timelines is that date, D2 the first of the
// next month.
constexpr long long JAN_31 = 740011;

constexpr DateTimeTicks At(int date, int hour, int minute = 0) {
    return ((JAN_31 - 1 + date) * 24 * 60 + hour * 60 + minute) * 60 * TICKS_PER_SECOND;
}

struct Loyalty : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    DateTimeTicks now = At(1, 8);
    RoyaltyAchievement* achievement = nullptr;

    void SetUp() override {
        SetLocalClock(world, [this] { return now; });
        world.CreateObject("Resources")->AddComponent<ResourceManager>();
    }
    // A start-up of the game: the first one makes the achievement, later ones are the copies
    // that every scene brings along and that check once before they go.
    void StartUp(DateTimeTicks when) {
        now = when;
        auto* made = world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
        if (!achievement) achievement = made;
        world.Step(0.02);
    }
    void Play(DateTimeTicks when, int chips) {
        now = when;
        ResourceManager::EarnCoins(chips);
    }
    int Entry(int i, bool reward) const {
        const auto e = RoyaltyBonus::Default()._targetAndRewardChips.at(i);
        return reward ? e.rewardChips : e.collectChips;
    }
};

TEST_F(Loyalty, WorkedTimelineAcrossTheEndOfAMonth) {
    StartUp(At(1, 8));  // D1 08:00
    EXPECT_EQ(achievement->FirstDayComplete(), At(1, 8));
    EXPECT_EQ(achievement->LastDayCollect(), At(0, 8));
    EXPECT_EQ(achievement->TodayCreditCoins(), 0);

    Play(At(1, 15), Entry(0, false));  // D1 15:00, day 1's target reached
    EXPECT_EQ(achievement->LastDayComplete(), At(1, 15));
    EXPECT_EQ(achievement->FirstDayComplete(), At(1, 15));
    EXPECT_EQ(achievement->CompletedDays(), 1);
    EXPECT_FALSE(achievement->RewardAvailable());

    StartUp(At(2, 10));  // D2 10:00, the first of February
    EXPECT_EQ(achievement->TodayCreditCoins(), 0);
    EXPECT_EQ(achievement->ProgressDate(), At(2, 10));
    EXPECT_EQ(achievement->FirstDayComplete(), At(1, 15));  // no restart
    EXPECT_TRUE(achievement->RewardAvailable());
    EXPECT_EQ(achievement->RewardAvailableDay(), 1);
    EXPECT_EQ(achievement->RewardCollectedDay(), 0);
    EXPECT_EQ(achievement->ProgressDay(), 1);

    now = At(2, 10, 5);
    EXPECT_EQ(achievement->CollectRewards(), Entry(0, true));
    EXPECT_EQ(achievement->LastDayCollect(), At(1, 10, 5));
    EXPECT_EQ(achievement->RewardCollectedDay(), 1);
    EXPECT_FALSE(achievement->RewardAvailable());

    Play(At(2, 14, 59), Entry(1, false));  // index 0 still, and under 24 hours since day 1
    EXPECT_EQ(achievement->CompletedDays(), 1);
    Play(At(2, 15), 0);
    EXPECT_EQ(achievement->LastDayComplete(), At(2, 15));
    EXPECT_EQ(achievement->CompletedDays(), 2);
}

TEST_F(Loyalty, CreditAndCompletionRules) {
    StartUp(At(1, 8));
    Play(At(1, 9), -500);  // a bet
    Play(At(1, 9), 500);   // and its win
    EXPECT_EQ(achievement->TodayCreditCoins(), 1000);

    // Day 1 late on D1; day 2's target reached on D2 but less than 24 hours later: nothing.
    Play(At(1, 23), Entry(0, false));
    ASSERT_EQ(achievement->CompletedDays(), 1);
    Play(At(2, 1), Entry(1, false));
    EXPECT_EQ(achievement->CompletedDays(), 1);
    EXPECT_EQ(achievement->LastDayComplete(), At(1, 23));
}

TEST_F(Loyalty, StartUpChecks) {
    struct Case {
        const char* what;
        DateTimeTicks completedAt;  // 0: no day completed
        DateTimeTicks startUp;
        bool restarts;
        bool creditKept;
    };
    const Case cases[] = {
        {"nothing completed, same date", 0, At(1, 20), true, false},
        {"completed, same date", At(1, 15), At(1, 20), false, true},
        {"completed, next date, 19 hours", At(1, 15), At(2, 10), false, false},
        {"completed, 47 hours later", At(1, 15), At(3, 14), false, false},
        {"completed, two whole days later", At(1, 15), At(3, 15), true, false},
        {"clock set back before the completion", At(1, 15), At(0, 10), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.Prefs().DeleteAll();
        StartUp(At(1, 8));
        if (c.completedAt) Play(c.completedAt, Entry(0, false));
        Play(c.completedAt ? c.completedAt : At(1, 9), 10);  // some credit on top
        const int credit = achievement->TodayCreditCoins();
        const DateTimeTicks anchor = achievement->FirstDayComplete();
        StartUp(c.startUp);
        EXPECT_EQ(achievement->FirstDayComplete() == c.startUp, c.restarts);
        EXPECT_EQ(achievement->FirstDayComplete() == anchor, !c.restarts);
        EXPECT_EQ(achievement->TodayCreditCoins() == credit, c.creditKept);
        if (c.restarts) {
            EXPECT_EQ(achievement->LastDayComplete(), 0);
            EXPECT_EQ(achievement->LastDayCollect(), c.startUp - TICKS_PER_DAY);
            EXPECT_EQ(achievement->TodayCreditCoins(), 0);
        }
    }
}

TEST_F(Loyalty, UncollectedDaysAccumulateAndSevenDaysCloseTheSchedule) {
    StartUp(At(1, 8));
    int all = 0;
    for (int day = 0; day < 7; ++day) {
        StartUp(At(1 + day, 8));
        // The seventh day late, so that the start-up that collects is eight days past the anchor
        // and still under two days past the last completion.
        Play(day < 6 ? At(1 + day, 15) : At(8, 14), Entry(day, false));
        ASSERT_EQ(achievement->CompletedDays(), day + 1);
        all += Entry(day, true);
    }
    // Further chips complete nothing: the schedule has no eighth day.
    Play(At(9, 15), 100'000'000);
    EXPECT_EQ(achievement->LastDayComplete(), At(8, 14));

    StartUp(At(9, 16));
    ASSERT_TRUE(achievement->RewardAvailable());
    EXPECT_EQ(achievement->RewardAvailableDay(), 7);
    now = At(9, 16, 1);
    EXPECT_EQ(achievement->CollectRewards(), all);
    // Eight days from the anchor to the start-up: the schedule is closed, the next start-up
    // restarts it.
    EXPECT_EQ(achievement->LastDayComplete(), 0);
    EXPECT_EQ(achievement->FirstDayComplete(), At(9, 16, 1));
    EXPECT_FALSE(achievement->RewardAvailable());
    EXPECT_THROW(achievement->CollectRewards(), engine::InvalidOperation);
    StartUp(At(9, 17));
    EXPECT_EQ(achievement->FirstDayComplete(), At(9, 17));
}

TEST_F(Loyalty, ACollectionRangeBeforeTheFirstDayPaysOnlyTheTable) {
    // Restart just after midnight, day 1 late that evening (the anchor moves almost two days
    // past LastDayCollect), day 2 just after midnight two dates later.
    StartUp(At(1, 0, 10));
    Play(At(1, 23), Entry(0, false));
    Play(At(3, 0, 20), Entry(1, false));
    ASSERT_EQ(achievement->CompletedDays(), 2);
    StartUp(At(4, 8));
    // n = 3 days from LastDayCollect (D0 00:10) but only two days of the table lie behind.
    now = At(4, 8, 1);
    EXPECT_EQ(achievement->CollectRewards(), Entry(0, true) + Entry(1, true));
    EXPECT_FALSE(achievement->RewardAvailable());
}

TEST_F(Loyalty, AClockSetBackNeverPaysTheSameDaysTwice) {
    StartUp(At(1, 8));
    Play(At(1, 15), Entry(0, false));
    StartUp(At(2, 8));
    Play(At(2, 15), Entry(1, false));
    ASSERT_EQ(achievement->CompletedDays(), 2);

    // The player sets the clock back to D1 and collects there...
    StartUp(At(1, 16));
    ASSERT_TRUE(achievement->RewardAvailable());
    EXPECT_EQ(achievement->CollectRewards(), Entry(0, true) + Entry(1, true));
    // ...then puts it right: what was paid is not collectable again.
    StartUp(At(3, 8));
    EXPECT_FALSE(achievement->RewardAvailable());
    EXPECT_THROW(achievement->CollectRewards(), engine::InvalidOperation);
    // And a day completed later is still paid as usual.
    Play(At(3, 15), Entry(2, false));
    StartUp(At(4, 8));
    now = At(4, 8, 1);
    EXPECT_EQ(achievement->CollectRewards(), Entry(2, true));

    // Set back below the anchor: negative indexes complete nothing, counters stay at 0 or more.
    world.Prefs().DeleteAll();
    StartUp(At(10, 8));
    Play(At(10, 9), Entry(0, false));
    StartUp(At(8, 8));
    Play(At(8, 9), 100'000'000);
    EXPECT_EQ(achievement->LastDayComplete(), At(10, 9));
    EXPECT_EQ(achievement->ProgressDay(), 0);
    EXPECT_EQ(achievement->RewardCollectedDay(), 0);
}

TEST_F(Loyalty, TheDebugKeyCreditsThirtyMillionOnlyForADeveloper) {
    StartUp(At(1, 8));
    now = At(1, 9);
    world.GetInput().QueueKeyDown(engine::Key::S);
    world.Step(0.02);
    world.GetInput().QueueKeyUp(engine::Key::S);
    world.Step(0.02);
    EXPECT_EQ(achievement->TodayCreditCoins(), 0) << "without --developer the key does nothing";
    EXPECT_EQ(achievement->CompletedDays(), 0);

    world.App().SetDeveloperMode(true);
    world.GetInput().QueueKeyDown(engine::Key::S);
    world.Step(0.02);
    EXPECT_EQ(achievement->TodayCreditCoins(), RoyaltyAchievement::DEBUG_CREDIT);
    EXPECT_EQ(achievement->CompletedDays(), 1);
}

TEST(LoyaltyTable, ATableWithoutSevenDaysStopsTheAchievement) {
    engine::World world;
    engine::World::Scope scope(world);
    world.CreateObject("Backend")->AddComponent<PokerBackendManager>();
    PrefManager::SetString("TitleData_RoyaltyBonus",
                           R"({"_targetAndRewardChips":[{"collectChips":10,"rewardChips":2}]})");
    try {
        world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
        FAIL() << "created with a one-day table";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Chips Length Should be 7");
    }
}

}  // namespace
