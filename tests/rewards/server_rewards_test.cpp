// The reward panels over the game's embedded backend: they show what the backend says by its own
// clock, the device's clock changes nothing, and the balance after a claim is the backend's.
#include <gtest/gtest.h>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/canvas_group.h"
#include "engine/world.h"
#include "platform/local/local_backend_service.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/royalty_bonus_panel.h"
#include "services/backend/backend.h"
#include "services/backend/reward_claims.h"
#include "services/backend/title_data.h"

namespace {

using namespace ZidoDizi;
namespace backend = services::backend;

constexpr std::int64_t DAY = 24 * 3600;
constexpr std::int64_t D0 = 19676LL * DAY;  // a UTC midnight
// Seconds, unlike the device's DateTimeTicks. Dates count from D0, so At(1, 8) is D0 + 86400 +
// 28800, and At(2, 7, 59) falls one minute short of At(2, 8).
constexpr std::int64_t At(int date, int hour, int minute = 0) {
    return D0 + date * DAY + hour * 3600 + minute * 60;
}

// Runs the real game components against a backend in the same process. Tests move time by changing
// serverNow, let answers arrive with Frames, then compare what the panels show with what the
// storage holds.
struct ServerRewards : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    // The backend reads this through env.now at each call, so an assignment moves the server's
    // clock at once.
    std::int64_t serverNow = At(1, 8);
    DateTimeTicks deviceNow = 0;
    // Shared with the backend, so a test can read the ledger directly instead of believing the
    // client's balance.
    std::shared_ptr<backend::Storage> storage = backend::OpenStorage(":memory:");
    std::shared_ptr<backend::Api> api;
    PokerBackendManager* manager = nullptr;
    RoyaltyAchievement* achievement = nullptr;
    DailyRewardPanel* daily = nullptr;
    engine::Text* amount = nullptr;
    RoyaltyBonusPanel* loyalty = nullptr;
    engine::GameObject* progressGroup = nullptr;
    engine::GameObject* rewardGroup = nullptr;
    // Targets and rewards come from the built-in title data, so a test can credit exactly what
    // completes a day.
    const std::vector<backend::LoyaltyDay> table =
        backend::LoyaltyTable(backend::TitleData::BuiltIn("RoyaltyBonus"));

    void SetUp() override {
        backend::BackendOptions options;
        options.database = ":memory:";
        options.realtimeSecret = std::string(32, 's');
        backend::BackendEnvironment env;
        env.now = [this] { return serverNow; };
        env.log = [](const std::string&) {};
        env.storage = storage;
        env.passwordLimits = backend::PasswordLimits{1, 8192};
        api = backend::CreateBackend(options, std::move(env));
        platform::BackendService::Install(
            world, std::make_unique<platform::local::LocalBackendService>(
                       world, api, platform::local::LocalBackendService::Mode::Inline));
        // The device's clock says something else entirely; nothing may read it.
        SetLocalClock(world, [this] { return deviceNow; });
        // Every SignIn uses this one identifier. The tests build on earlier claims, so a later
        // log-in has to reach the same player.
        world.App().SetDeviceUniqueIdentifier("device-1");
        engine::GameObject* managers = world.CreateObject("Managers");
        manager = managers->AddComponent<PokerBackendManager>();
        managers->AddComponent<ResourceManager>();
        achievement = world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
        // The panel is wired below with this template's name, and the names of the children made
        // here are the ones Text() looks up.
        world.RegisterTemplate("Tile", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("Tile", parent);
            auto text = [&](const char* n) {
                return w.CreateObject(n, o)->AddComponent<engine::Text>();
            };
            o->AddComponent<RoyaltyTileUI>()->Wire(text("Day"), text("Threshold"), text("Reward"),
                                                   w.CreateObject("Today", o),
                                                   o->AddComponent<engine::CanvasGroup>());
            return o;
        });
        // The scope lasts until SetUp returns, so both panels are wired and made inactive while it
        // is still open.
        engine::World::BuildScope build(world);
        engine::GameObject* d = world.CreateObject("Daily");
        daily = d->AddComponent<DailyRewardPanel>();
        amount = world.CreateObject("Amount", d)->AddComponent<engine::Text>();
        daily->Wire(amount);
        d->SetActive(false);
        engine::GameObject* l = world.CreateObject("Loyalty");
        loyalty = l->AddComponent<RoyaltyBonusPanel>();
        progressGroup = world.CreateObject("Progress", l);
        rewardGroup = world.CreateObject("Reward", l);
        loyalty->Wire(world.CreateObject("Content", l), "Tile", progressGroup, rewardGroup);
        l->SetActive(false);
    }
    // A session lasts a day: when the server's clock has moved on, the game signs in again.
    void SignIn(std::int64_t at) {
        // The old session ends before the clock moves, so the log-out still happens at the old
        // time.
        if (manager->IsLogIn()) manager->LogOut();
        serverNow = at;
        bool done = false;
        // The callback ignores its argument: done says only that an answer came, and the IsLogIn
        // check below says whether it was a success.
        manager->LogInAsGuest("Sam", [&](auto) { done = true; });
        ASSERT_TRUE(world.RunUntil([&] { return done; }, 5));
        ASSERT_TRUE(manager->IsLogIn());
    }
    // About four frames, enough for an answer to come back. Call it after a Refresh, Show or claim
    // and before reading the result.
    void Frames() { world.RunFor(0.2, 0.05); }
    // The last ledger row carries the current balance. back() needs at least one row, so sign in
    // first.
    std::int64_t ServerBalance() { return storage->Ledger(manager->PlayerId()).back().balance; }
    // Comparing this count before and after a claim shows how many times it was paid, which a
    // balance alone would not.
    std::size_t Rows() { return storage->Ledger(manager->PlayerId()).size(); }
    // Tiles count from 0, so tile 0 is day 1, and the panel must have made its tiles already. A
    // missing child gives "?", which fails the comparison instead of crashing.
    std::string Text(int tile, const char* name) const {
        for (auto* c : loyalty->Tiles()[tile]->GetGameObject().Children())
            if (c->Name() == name) return c->GetComponent<engine::Text>()->GetText();
        return "?";
    }
    const RoyaltyTileUI::ViewModel& Model(int tile) const {
        return loyalty->Tiles()[tile]->MViewModel();
    }
};

TEST_F(ServerRewards, TheDailyRewardPanelShowsAndClaimsWhatTheBackendDecides) {
    SignIn(At(1, 8));
    DailyRewardPanel::Refresh(nullptr);
    Frames();
    ASSERT_TRUE(DailyRewardPanel::HasPendingDailyReward());
    daily->Show(false, nullptr);
    EXPECT_EQ(amount->GetText(), "1000");
    // Counted after the sign-in, so rows it may have written are not taken for the claim's.
    const std::size_t rows = Rows();
    daily->Collect();
    daily->Collect();  // a second tap while the claim is on its way sends nothing
    Frames();
    EXPECT_FALSE(daily->Showing());
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(ResourceManager::Coins(), ServerBalance());
    EXPECT_FALSE(DailyRewardPanel::HasPendingDailyReward());

    // The device's clock moved two days on changes nothing; the server's moving on does.
    deviceNow += 2 * TICKS_PER_DAY;
    // 23 hours 59 minutes after the claim at At(1, 8): still too early.
    SignIn(At(2, 7, 59));
    DailyRewardPanel::Refresh(nullptr);
    Frames();
    EXPECT_FALSE(DailyRewardPanel::HasPendingDailyReward());
    // One more minute makes it 24 hours. The session is only a minute old, so no new sign-in is
    // needed.
    serverNow = At(2, 8);
    DailyRewardPanel::Refresh(nullptr);
    Frames();
    EXPECT_TRUE(DailyRewardPanel::HasPendingDailyReward());
}

TEST_F(ServerRewards, TheLoyaltyPanelShowsTheBackendsScheduleAndCollectsThroughIt) {
    SignIn(At(1, 8));
    achievement->Refresh(true, nullptr);  // the sign-in's start-up
    Frames();
    // Goes straight to the backend, past the client, and carries its own time: 15:00, though
    // serverNow still says 08:00. The whole first target completes day 1.
    api->CreditLoyalty(manager->PlayerId(), table[0].collectChips, At(1, 15));  // a table's chips
    loyalty->Show(false, nullptr);
    Frames();
    ASSERT_EQ(loyalty->Tiles().size(), 7u);
    EXPECT_EQ(Model(0), (RoyaltyTileUI::ViewModel{1, static_cast<int>(table[0].collectChips),
                                                  static_cast<int>(table[0].rewardChips), true,
                                                  true, false}));
    // Day 1 is complete but cannot be collected on the same date, so the progress group shows, not
    // the reward group.
    EXPECT_TRUE(progressGroup->ActiveSelf());
    EXPECT_FALSE(rewardGroup->ActiveSelf());
    EXPECT_FLOAT_EQ(loyalty->Tiles()[1]->GetComponent<engine::CanvasGroup>()->Alpha(), 0.7f);
    loyalty->Hide(false, nullptr);

    // The next date on the server: day 1 is collectable.
    serverNow = At(2, 1);
    // Only ten hours after the completion at 15:00: the change of date makes the reward
    // collectable, not a full day's wait. The session, 17 hours old, still holds.
    achievement->Refresh(true, nullptr);
    Frames();
    loyalty->Show(false, nullptr);
    Frames();
    EXPECT_TRUE(rewardGroup->ActiveSelf());
    EXPECT_TRUE(Model(0).RewardAvailable);
    EXPECT_EQ(Text(0, "Reward"), "500");
    EXPECT_EQ(Text(3, "Threshold"), "15 K");

    const std::size_t rows = Rows();
    loyalty->OnClickCollect();
    loyalty->OnClickCollect();  // a double tap claims once
    Frames();
    EXPECT_FALSE(loyalty->Showing());
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_EQ(ResourceManager::Coins(), ServerBalance());

    // A day later, day 2 completed and the day after shown: day 1 reads "Collected".
    api->CreditLoyalty(manager->PlayerId(), table[1].collectChips, At(2, 16));
    // 49 hours after the last sign-in, so a new session is needed. Day 2 was credited at At(2,
    // 16), 25 hours after day 1, and becomes collectable on this next date.
    SignIn(At(3, 9));
    achievement->Refresh(true, nullptr);
    Frames();
    loyalty->Show(false, nullptr);
    Frames();
    EXPECT_EQ(Text(0, "Reward"), "Collected");
    EXPECT_TRUE(Model(1).RewardAvailable);
}

// The developer's key credits only the counter this device shows, and only in developer mode:
// the next word from the backend puts it back.
TEST_F(ServerRewards, TheDebugKeyCreditsThisDeviceOnlyAndOnlyForADeveloper) {
    SignIn(At(1, 8));
    achievement->Refresh(true, nullptr);
    Frames();
    const int before = achievement->TodayCreditCoins();
    // The key is released within each press, so the second call is a new key-down and not a key
    // still held.
    auto press = [&] {
        world.GetInput().QueueKeyDown(engine::Key::S);
        world.Step(0.02);
        world.GetInput().QueueKeyUp(engine::Key::S);
        world.Step(0.02);
    };
    press();
    EXPECT_EQ(achievement->TodayCreditCoins(), before)
        << "without --developer the key does nothing";

    world.App().SetDeveloperMode(true);
    press();
    EXPECT_EQ(achievement->TodayCreditCoins(), before + RoyaltyAchievement::DEBUG_CREDIT);
    // Replaces the local counter with the backend's figure, which the key press never changed.
    achievement->Refresh(false, nullptr);
    Frames();
    EXPECT_EQ(achievement->TodayCreditCoins(), before) << "the server never heard of it";
}

}  // namespace
