#include <gtest/gtest.h>

#include "account/poker_backend_manager.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "engine/world.h"
#include "menu/main_menu_panel.h"
#include "menu/room_selection_panel.h"
#include "menu/shared_ui_manager.h"
#include "menu/sign_in_panels.h"
#include "menu/ui_manager.h"
#include "rewards/daily_reward_panel.h"
#include "rewards/royalty_achievement.h"
#include "rewards/royalty_bonus_panel.h"
#include "session/game_constants.h"
#include "session/game_manager.h"

namespace {

using namespace ZidoDizi;

template <class T>
T* Panel(engine::World& w, const char* name) {
    engine::GameObject* o = w.CreateObject(name);
    auto* panel = o->AddComponent<T>();
    o->SetActive(false);
    return panel;
}

struct MenuScene : ::testing::Test {
    engine::World world;
    engine::World::Scope scope{world};
    Menu::MainMenuPanel* main = nullptr;
    Menu::LogInGroupPanel* group = nullptr;
    Menu::LogInEmailPanel* email = nullptr;
    Menu::RoomSelectionPanel* rooms = nullptr;
    ShowHidable* store = nullptr;
    DailyRewardPanel* daily = nullptr;
    RoyaltyBonusPanel* loyalty = nullptr;
    ProgressPanel* progress = nullptr;
    engine::Text* status = nullptr;
    engine::InputField* emailField = nullptr;
    engine::InputField* passwordField = nullptr;
    std::vector<Menu::RoomTileUI*> tiles;

    void SetUp() override {
        world.RegisterScene(MAIN_MENU_SCENE, [this](engine::World& w) {
            w.CreateObject("GameManager")->AddComponent<GameManager>();
            w.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
            w.CreateObject("Backend")->AddComponent<PokerBackendManager>();
            engine::GameObject* shared = w.CreateObject("Shared");
            auto* manager = shared->AddComponent<Menu::SharedUIManager>();
            auto* popUp = Panel<PopUpPanel>(w, "PopUp");
            progress = Panel<ProgressPanel>(w, "Progress");
            store = Panel<ShowHidable>(w, "Store");
            manager->Wire(popUp, progress, store);

            main = w.CreateObject("Main")->AddComponent<Menu::MainMenuPanel>();
            group = Panel<Menu::LogInGroupPanel>(w, "Group");
            email = Panel<Menu::LogInEmailPanel>(w, "Email");
            status = w.CreateObject("Status")->AddComponent<engine::Text>();
            emailField = w.CreateObject("E")->AddComponent<engine::InputField>();
            passwordField = w.CreateObject("P")->AddComponent<engine::InputField>();
            email->Wire(status, emailField, passwordField);
            rooms = Panel<Menu::RoomSelectionPanel>(w, "Rooms");
            tiles.clear();
            for (const char* id : {"bronze", "silver", "nowhere"}) {
                auto* tile = w.CreateObject(id)->AddComponent<Menu::RoomTileUI>();
                tile->Wire(id, w.CreateObject("Name")->AddComponent<engine::Text>(),
                           w.CreateObject("Chips")->AddComponent<engine::Text>());
                tiles.push_back(tile);
            }
            rooms->Wire(tiles);
            daily = Panel<DailyRewardPanel>(w, "Daily");
            loyalty = Panel<RoyaltyBonusPanel>(w, "Loyalty");
            w.CreateObject("UIManager")
                ->AddComponent<Menu::UIManager>()
                ->Wire({main, email, nullptr, nullptr, group, rooms, nullptr, nullptr, nullptr,
                        loyalty, daily});
        });
        world.RegisterScene(TABLE_SCENE, [](engine::World&) {});
    }
    void Start() {
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(0.05);
        world.Step(0.05);
    }
};

TEST_F(MenuScene, TheFirstLaunchOffersTheSignInChoiceAndLaterOnesTryOnceAutomatically) {
    Start();
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(Menu::MainMenuPanel::FirstTime());
    EXPECT_FALSE(progress->Showing());

    Menu::MainMenuPanel::SetHaveTryAutoLogIn(false);  // a later launch
    world.LoadScene(TABLE_SCENE);
    world.Step(0.05);
    Start();
    EXPECT_FALSE(group->Showing());
    // No method was ever used: the attempt reports at once and the indicator goes again.
    world.RunFor(1, 0.05);
    EXPECT_FALSE(progress->Showing());
    EXPECT_TRUE(Menu::MainMenuPanel::HaveTryAutoLogIn());
}

TEST_F(MenuScene, SinglePlayerStartsTheFirstLevelOrOpensTheStoreWhenShortOfChips) {
    Start();
    ResourceManager::SetCoins(ResourceManager::RoomInfos().front().Chips() - 1);
    main->OnClickSinglePlayer();
    EXPECT_TRUE(store->Showing());
    ResourceManager::SetCoins(ResourceManager::RoomInfos().front().Chips());
    main->OnClickSinglePlayer();
    EXPECT_EQ(GameManager::GetLoadGameData(),
              (LoadGameData{false, ResourceManager::RoomInfos().front().Id(), std::nullopt,
                            std::nullopt}));
    EXPECT_TRUE(world.SceneLoadPending());
}

TEST_F(MenuScene, MultiplayerWhileSignedOutOpensTheSignInChoice) {
    Start();
    group->Hide(false, nullptr);
    main->OnClickMultiPlayer();
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(rooms->Showing());
    main->OnClickLeadersboard();
    EXPECT_TRUE(group->Showing());
}

TEST_F(MenuScene, OnTheRelayInsideTheGameMultiplayerOpensTheStakeLevelsWithoutASignIn) {
    Menu::MainMenuPanel::SetGuestTablesOpen(true);
    Start();
    group->Hide(false, nullptr);
    main->OnClickMultiPlayer();
    EXPECT_FALSE(group->Showing());
    ASSERT_TRUE(rooms->Showing());
    rooms->OnTileClicked(tiles[0]);
    EXPECT_EQ(GameManager::GetLoadGameData(),
              (LoadGameData{true, "bronze", std::nullopt, std::nullopt}));
    EXPECT_TRUE(world.SceneLoadPending());
    // Still short of the buy-in: the store.
    ResourceManager::SetCoins(GameConstants::MIN_BUY_IN - 1);
    main->OnClickMultiPlayer();
    EXPECT_TRUE(store->Showing());
}

TEST_F(MenuScene, RoomTilesShowTheirLevelAndAskForTheStoreWhenShortOfChips) {
    Start();
    std::string chosen;
    rooms->RoomSelectedListener = [&](const std::string& id) { chosen = id; };
    const auto silver = *ResourceManager::GetRoomInfoById("silver");
    EXPECT_EQ(
        tiles[1]->GetGameObject().GetWorld().Find("Name")->GetComponent<engine::Text>()->GetText(),
        ResourceManager::GetRoomInfoById("bronze")->Name());
    ResourceManager::SetCoins(silver.Chips());
    rooms->OnTileClicked(tiles[1]);
    EXPECT_EQ(chosen, "silver");
    chosen.clear();
    ResourceManager::SetCoins(silver.Chips() - 1);
    rooms->OnTileClicked(tiles[1]);
    EXPECT_TRUE(chosen.empty());
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    ASSERT_TRUE(popUp->Showing());
    EXPECT_EQ(popUp->MViewModel().Title, "Not Enough Chips?");
    popUp->MViewModel().Buttons[1].Action();
    EXPECT_TRUE(store->Showing());
    rooms->OnTileClicked(tiles[2]);  // names no level: ignored
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuScene, SignInFieldsAreCheckedAndFailuresAreReportedInRed) {
    Start();
    email->Show(false, nullptr);
    // Typing goes straight to the first field of an open panel.
    ASSERT_TRUE(emailField->IsFocused());
    world.GetInput().QueueText("me@example.org");
    world.Step(0.05);
    EXPECT_EQ(emailField->GetText(), "me@example.org");
    emailField->SetText("me@example.org");
    email->OnClickLogIn();
    EXPECT_EQ(status->GetText(), Menu::FIELDS_MISSING);
    EXPECT_EQ(status->GetColor(), Menu::STATUS_RED);
    EXPECT_FALSE(progress->Showing());

    passwordField->SetText("secret");
    email->OnClickLogIn();
    EXPECT_TRUE(progress->Showing());
    world.RunFor(0.5, 0.05);
    EXPECT_EQ(status->GetText(), platform::UnavailableBackendService::MESSAGE);
    EXPECT_EQ(status->GetColor(), Menu::STATUS_RED);
    EXPECT_FALSE(progress->Showing());
    EXPECT_TRUE(email->Showing());

    email->Hide(false, nullptr);
    email->Show(false, nullptr);
    EXPECT_EQ(status->GetText(), "");

    // An answer to an attempt made before the panel was closed and opened again says nothing.
    email->OnClickLogIn();
    email->Hide(false, nullptr);
    email->Show(false, nullptr);
    world.RunFor(0.5, 0.05);
    EXPECT_EQ(status->GetText(), "");
    EXPECT_FALSE(progress->Showing());
}

}  // namespace

#include "../account/recording_backend.h"
#include "account/facebook_manager.h"

namespace {

struct SignedMenu : MenuScene {
    RecordingBackend* backend = nullptr;
    FakeSocialSdk* social = nullptr;
    void SetUp() override {
        MenuScene::SetUp();
        auto b = std::make_unique<RecordingBackend>(world);
        backend = b.get();
        platform::BackendService::Install(world, std::move(b));
        auto s = std::make_unique<FakeSocialSdk>(world);
        social = s.get();
        platform::SocialSdk::Install(world, std::move(s));
        world.CreateObject("Facebook")->AddComponent<FacebookManager>();
    }
    bool SignedIn() { return PokerBackendManager::Instance()->IsLogIn(); }
};

TEST_F(SignedMenu, ALaterLaunchSignsInOnceWithTheLastMethodBehindTheBusyIndicator) {
    Menu::MainMenuPanel::SetFirstTime(false);
    PokerBackendManager::SetLastLogInMethod(PokerBackendManager::LoginMethod::Guest);
    backend->account.exists = true;
    backend->account.displayName = "Old";
    backend->account.avatarUrl = "local/1";
    Start();
    EXPECT_FALSE(group->Showing());
    EXPECT_TRUE(progress->Showing() || SignedIn());
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn() && !progress->Showing(); }, 3, 0.05));
    EXPECT_TRUE(main->LoggedIn());
    EXPECT_EQ(backend->Count("login/device"), 1);

    // Back from a table: no second attempt, signed in or not.
    PokerBackendManager::Instance()->LogOut();
    world.LoadScene(TABLE_SCENE);
    world.Step(0.05);
    Start();
    world.RunFor(1, 0.05);
    EXPECT_EQ(backend->Count("login/device"), 1);
    EXPECT_FALSE(main->LoggedIn());
}

TEST_F(SignedMenu, AnEmailSignInShowsGreenThenClosesWithTheIndicator) {
    backend->account.exists = true;
    backend->account.displayName = "Ann";
    backend->account.avatarUrl = "local/1";
    Start();
    email->Show(false, nullptr);
    emailField->SetText("ann@example.org");
    passwordField->SetText("secret");
    email->OnClickLogIn();
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 1, 0.05));
    world.Step(0.05);
    EXPECT_EQ(status->GetText(), "Logged In Successfully!");
    EXPECT_EQ(status->GetColor(), Menu::STATUS_GREEN);
    EXPECT_TRUE(main->LoggedIn());  // the profile area came first
    world.RunFor(1.2, 0.05);
    EXPECT_FALSE(email->Showing());
    EXPECT_FALSE(progress->Showing());
}

TEST_F(SignedMenu, SocialSignInFromTheChoiceClosesItOnlyOnSuccess) {
    Start();
    ASSERT_TRUE(group->Showing());
    social->cancel = true;
    group->OnClickLogInWithFacebook();
    EXPECT_TRUE(progress->Showing());
    world.RunFor(0.5, 0.05);
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(progress->Showing());
    EXPECT_TRUE(backend->sent.empty());

    social->cancel = false;
    group->OnClickLogInWithFacebook();
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
    world.RunFor(0.5, 0.05);
    EXPECT_FALSE(group->Showing());
    EXPECT_FALSE(progress->Showing());
}

TEST_F(MenuScene, EachSignInOpensTheDailyRewardAndTheLoyaltyBonusWhenDue) {
    constexpr DateTimeTicks DAY = TICKS_PER_DAY;
    DateTimeTicks now = 740011 * DAY + 10 * DAY / 24;
    SetLocalClock(world, [&] { return now; });
    Start();
    group->Hide(false, nullptr);
    auto* royalty = world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
    struct Case {
        const char* what;
        DateTimeTicks lastReward;      // 0: never
        DateTimeTicks lastCompletion;  // 0: never
        bool daily, loyalty;
    };
    const Case cases[] = {
        {"first run, nothing completed", 0, 0, true, false},
        {"collected 23 h ago", now - DAY + DAY / 24, 0, false, false},
        {"collected a day ago, a day completed yesterday", now - DAY, now - 20 * DAY / 24, true,
         true},
        {"a day completed yesterday only", now - DAY / 2, now - 20 * DAY / 24, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (daily->Showing()) daily->Hide(false, nullptr);
        if (loyalty->Showing()) loyalty->Hide(false, nullptr);
        PrefManager::SetLong(PrefKeys::LAST_REWARD_TIME, c.lastReward);
        PrefManager::SetDateTime(PrefKeys::LAST_DAY_COMPLETE, c.lastCompletion);
        PrefManager::SetDateTime(PrefKeys::FIRST_DAY_COMPLETE, c.lastCompletion);
        PrefManager::SetDateTime(PrefKeys::LAST_DAY_COLLECT, now - 3 * DAY);
        PrefManager::SetDateTime(PrefKeys::PROGRESS_DATE, now);
        ASSERT_EQ(royalty->RewardAvailable(), c.loyalty);
        PokerBackendManager::LoggedIn()();
        EXPECT_EQ(daily->Showing(), c.daily);
        EXPECT_EQ(loyalty->Showing(), c.loyalty);
    }
    // The bonus button opens the loyalty panel signed in or not.
    loyalty->Hide(false, nullptr);
    main->OnClickBonus();
    EXPECT_TRUE(loyalty->Showing());
}

}  // namespace
