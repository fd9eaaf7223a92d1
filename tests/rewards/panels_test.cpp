/*
 * Exercises the daily reward panel and the seven-day loyalty panel against a hand-moved local
 * clock, checking when rewards fall due, what the tiles show and how many coins are paid. Both
 * fixtures share one world and one `now`; tests change `now`, show a panel, collect, and compare
 * the coin balance with a reading taken just before. The loyalty fixture builds on the plain one
 * and adds a tile template and a wired panel. Tiles are read after Show, which brings them up to
 * date.
 */
#include <gtest/gtest.h>

#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "account/title_models.h"
#include "engine/canvas_group.h"
#include "engine/world.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/royalty_bonus_panel.h"

namespace {

using namespace ZidoDizi;

constexpr DateTimeTicks HOUR = 3600 * TICKS_PER_SECOND;
constexpr DateTimeTicks D1 = 740011LL * TICKS_PER_DAY;  // 2027-01-31, midnight

struct Panels : ::testing::Test {
    engine::World world;
    // Declared after `world`, so it is destroyed first and never refers to a dead world.
    engine::World::Scope scope{world};
    DateTimeTicks now = D1 + 8 * HOUR;

    void SetUp() override {
        // Captures the fixture, so a test moves time by assigning `now`.
        SetLocalClock(world, [this] { return now; });
        world.CreateObject("Resources")->AddComponent<ResourceManager>();
    }
};

TEST_F(Panels, TheDailyRewardIsDueTwentyFourHoursAfterItsCollection) {
    engine::GameObject* o = world.CreateObject("Daily");
    auto* panel = o->AddComponent<DailyRewardPanel>();
    auto* amount = world.CreateObject("Amount")->AddComponent<engine::Text>();
    panel->Wire(amount);
    // The panel starts inactive, yet the pending check below still works: it is static and needs
    // no visible panel.
    o->SetActive(false);
    EXPECT_TRUE(DailyRewardPanel::HasPendingDailyReward());  // the very first run

    now = D1 + 20 * HOUR;
    panel->Show(false, nullptr);
    EXPECT_EQ(amount->GetText(), std::to_string(GameSettings::Default().DailyBonus()));
    const int coins = ResourceManager::Coins();
    panel->Collect();
    EXPECT_EQ(ResourceManager::Coins(), coins + GameSettings::Default().DailyBonus());
    EXPECT_FALSE(panel->Showing());
    // The moment of collection is stored as a decimal tick count, and the due times below are
    // measured from it.
    EXPECT_EQ(PrefManager::GetString(PrefKeys::LAST_REWARD_TIME, ""), std::to_string(now));

    struct Case {
        const char* what;
        DateTimeTicks at;
        bool due;
    };
    // Collection was at D1 + 20 h, so the reward is due from D1 + 44 h, that moment included. A
    // new calendar date alone is not enough: midnight is 4 hours after collection. D1 - 4 h lies
    // exactly 24 hours before collection and must not count, so the sign of the difference
    // matters, not just its size.
    const Case cases[] = {
        {"a minute later", D1 + 20 * HOUR + 60 * TICKS_PER_SECOND, false},
        {"midnight", D1 + 24 * HOUR, false},
        {"next day 19:59", D1 + 43 * HOUR + 59 * 60 * TICKS_PER_SECOND, false},
        {"next day 20:00", D1 + 44 * HOUR, true},
        {"a week later", D1 + 7 * 24 * HOUR, true},
        {"clock set back a day", D1 - 4 * HOUR, false},
        {"clock set back, 23 h after", D1 + 19 * HOUR, false},
    };
    for (const auto& c : cases) {
        now = c.at;
        EXPECT_EQ(DailyRewardPanel::HasPendingDailyReward(), c.due) << c.what;
    }

    // A second tap while the panel hides pays nothing.
    now = D1 + 44 * HOUR;
    panel->Show(false, nullptr);
    panel->Collect();
    // Read after the first Collect. The panel is then shown again with the clock unmoved, so a
    // second payment would show as a difference.
    const int after = ResourceManager::Coins();
    panel->Show(false, nullptr);
    panel->Collect();
    EXPECT_EQ(ResourceManager::Coins(), after);

    // A stored time that cannot be parsed counts as no collection at all, so the reward is due, as
    // on the first run.
    PrefManager::SetString(PrefKeys::LAST_REWARD_TIME, "not a moment");
    EXPECT_TRUE(DailyRewardPanel::HasPendingDailyReward());
}

struct LoyaltyPanel : Panels {
    RoyaltyAchievement* achievement = nullptr;
    RoyaltyBonusPanel* panel = nullptr;
    engine::GameObject* progressGroup = nullptr;
    engine::GameObject* rewardGroup = nullptr;

    void SetUp() override {
        // The clock and the ResourceManager must exist before the loyalty objects are built on top
        // of them.
        Panels::SetUp();
        world.RegisterTemplate("Tile", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("Tile", parent);
            auto* t = o->AddComponent<RoyaltyTileUI>();
            // The child names given here are the ones Text() looks up later.
            auto text = [&](const char* n) {
                return w.CreateObject(n, o)->AddComponent<engine::Text>();
            };
            t->Wire(text("Day"), text("Threshold"), text("Reward"), w.CreateObject("Today", o),
                    o->AddComponent<engine::CanvasGroup>());
            return o;
        });
        achievement = world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
        // Holds back waking until the scope ends, by which time the panel is wired and its object
        // inactive.
        engine::World::BuildScope build(world);
        engine::GameObject* o = world.CreateObject("Panel");
        panel = o->AddComponent<RoyaltyBonusPanel>();
        progressGroup = world.CreateObject("Progress", o);
        rewardGroup = world.CreateObject("Reward", o);
        panel->Wire(world.CreateObject("Content", o), "Tile", progressGroup, rewardGroup);
        o->SetActive(false);
    }
    // Imitates a later launch: the clock is set first, then a fresh RoyaltyAchievement is created
    // and stepped once, so it starts on the new date. Saved progress carries over within the same
    // world.
    void StartUp(DateTimeTicks at) {
        now = at;
        world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
        world.Step(0.02);
    }
    // Gives "?" when the tile has no child of that name, so a wrong name fails a comparison
    // readably. The tile index is not checked; callers make sure of the tile count first.
    std::string Text(int tile, const char* name) const {
        for (auto* c : panel->Tiles()[tile]->GetGameObject().Children())
            if (c->Name() == name) return c->GetComponent<engine::Text>()->GetText();
        return "?";
    }
    const RoyaltyTileUI::ViewModel& Model(int tile) const {
        return panel->Tiles()[tile]->MViewModel();
    }
};

TEST_F(LoyaltyPanel, TilesFollowTheScheduleAndCollectingPaysAndHides) {
    const auto table = RoyaltyBonus::Default()._targetAndRewardChips;
    ResourceManager::EarnCoins(table[0].collectChips);  // day 1 done at D1 08:00
    panel->Show(false, nullptr);
    ASSERT_EQ(panel->Tiles().size(), 7u);
    EXPECT_EQ(Text(0, "Day"), "Day 1");
    EXPECT_EQ(Text(6, "Day"), "Day 7");
    EXPECT_EQ(Model(0), (RoyaltyTileUI::ViewModel{1, table[0].collectChips, table[0].rewardChips,
                                                  true, true, false}));
    EXPECT_FALSE(Model(1).DayComplete);
    EXPECT_FALSE(panel->Tiles()[1]->Active());
    EXPECT_FLOAT_EQ(panel->Tiles()[1]->GetComponent<engine::CanvasGroup>()->Alpha(), 0.7f);
    EXPECT_FLOAT_EQ(panel->Tiles()[0]->GetComponent<engine::CanvasGroup>()->Alpha(), 1.0f);
    // Reaching the target does not open the reward on the same date, so progress is still what the
    // panel shows.
    EXPECT_TRUE(progressGroup->ActiveSelf());
    EXPECT_FALSE(rewardGroup->ActiveSelf());
    panel->Hide(false, nullptr);

    // Day 2 on the next date; on the third date both are collectable.
    StartUp(D1 + 32 * HOUR);
    ResourceManager::EarnCoins(table[1].collectChips);
    // 32 h and 56 h are 08:00 on the second and third dates. Day 1's reward was left uncollected
    // on the second date and is still available here.
    StartUp(D1 + 56 * HOUR);
    panel->Show(false, nullptr);
    EXPECT_TRUE(rewardGroup->ActiveSelf());
    EXPECT_FALSE(progressGroup->ActiveSelf());
    EXPECT_TRUE(Model(0).RewardAvailable);
    EXPECT_TRUE(Model(1).RewardAvailable);
    EXPECT_FALSE(Model(2).RewardAvailable);
    EXPECT_TRUE(Model(2).Today);  // the third day of the schedule is today's tile
    EXPECT_EQ(Text(2, "Reward"), "1 K");

    const int coins = ResourceManager::Coins();
    panel->OnClickCollect();
    // One tap pays the sum of all the available days, not just the latest.
    EXPECT_EQ(ResourceManager::Coins(), coins + table[0].rewardChips + table[1].rewardChips);
    EXPECT_FALSE(panel->Showing());
    panel->OnClickCollect();  // a second tap on a hiding panel pays nothing and does not throw
    EXPECT_EQ(ResourceManager::Coins(), coins + table[0].rewardChips + table[1].rewardChips);

    panel->Show(false, nullptr);
    EXPECT_TRUE(progressGroup->ActiveSelf());
    // Collected days swap their amount for a word, and with nothing left to collect the panel goes
    // back to progress.
    EXPECT_EQ(Text(0, "Reward"), "Collected");
    EXPECT_EQ(Text(1, "Reward"), "Collected");
    EXPECT_EQ(Text(3, "Threshold"), "15 K");
}

}  // namespace
