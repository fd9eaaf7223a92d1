/*
 * Drives the menu panels without drawing them: the tests load a scene of bare panels into an
 * engine::World, call the click handlers or queue keys, advance time in frames of 0.05 seconds,
 * and check which panels show, what their widgets say and what reached the backend. The fixtures
 * build on one another: MenuScene registers the menu scene, SignedMenu puts a recording backend
 * and a fake social SDK under it, Leaders and FriendsScene add a panel with canned answers, and
 * WatchScene adds the request watch to FriendsScene. SetUp() only registers builders and handlers,
 * so the panel pointers stay null until Start() loads the scene. Build() needs those pointers and
 * comes after Start().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// Adds the component while the object is still active and only then switches the object off, so
// the panel begins hidden, as the checks on Showing() expect. The pointer returned is borrowed:
// nothing here deletes it.
template <class T>
T* Panel(engine::World& w, const char* name) {
    engine::GameObject* o = w.CreateObject(name);
    auto* panel = o->AddComponent<T>();
    o->SetActive(false);
    return panel;
}

// The pointers are borrowed from the objects of the loaded scene. The scene builder assigns them
// anew at each load, so a pointer copied out before a second Start() refers to the earlier scene's
// object.
struct MenuScene : ::testing::Test {
    engine::World world;
    // Declared after the world because it is built from it. Members are destroyed in reverse
    // order, so the scope ends while the world still exists.
    engine::World::Scope scope{world};
    Menu::MainMenuPanel* main = nullptr;
    Menu::LogInGroupPanel* group = nullptr;
    Menu::LogInEmailPanel* email = nullptr;
    Menu::RegisterPanel* reg = nullptr;
    Menu::RoomSelectionPanel* rooms = nullptr;
    ShowHidable* store = nullptr;
    DailyRewardPanel* daily = nullptr;
    RoyaltyBonusPanel* loyalty = nullptr;
    ProgressPanel* progress = nullptr;
    engine::Text* status = nullptr;
    engine::InputField* emailField = nullptr;
    engine::InputField* passwordField = nullptr;
    engine::InputField* regName = nullptr;
    engine::InputField* regEmail = nullptr;
    engine::InputField* regPassword = nullptr;
    PopUpPanel* popUp = nullptr;
    // In the order the builder makes them: 0 is bronze, 1 is silver, 2 is the tile whose id names
    // no level. Tests pick tiles by these indexes.
    std::vector<Menu::RoomTileUI*> tiles;

    void SetUp() override {
        // Registered here but run when the scene is loaded, and again at a reload. A fixture
        // further down can therefore install its services after this SetUp() and still have them
        // in place before the managers below are created.
        world.RegisterScene(MAIN_MENU_SCENE, [this](engine::World& w) {
            w.CreateObject("GameManager")->AddComponent<GameManager>();
            w.CreateObject("ResourceManager")->AddComponent<ResourceManager>();
            w.CreateObject("Backend")->AddComponent<PokerBackendManager>();
            engine::GameObject* shared = w.CreateObject("Shared");
            // This object holds the pop-up, the busy indicator and the store, which panels reach
            // through the shared manager and not through the UIManager wired at the end.
            auto* manager = shared->AddComponent<Menu::SharedUIManager>();
            popUp = Panel<PopUpPanel>(w, "PopUp");
            progress = Panel<ProgressPanel>(w, "Progress");
            store = Panel<ShowHidable>(w, "Store");
            // Drawn above the scene's panels, as the game builds them.
            for (ShowHidable* shared :
                 {static_cast<ShowHidable*>(popUp), static_cast<ShowHidable*>(progress), store})
                shared->GetGameObject().SetSortingOrder(100);
            manager->Wire(popUp, progress, store);

            main = w.CreateObject("Main")->AddComponent<Menu::MainMenuPanel>();
            group = Panel<Menu::LogInGroupPanel>(w, "Group");
            email = Panel<Menu::LogInEmailPanel>(w, "Email");
            status = w.CreateObject("Status")->AddComponent<engine::Text>();
            emailField = w.CreateObject("E")->AddComponent<engine::InputField>();
            passwordField = w.CreateObject("P")->AddComponent<engine::InputField>();
            email->Wire(status, emailField, passwordField);
            reg = Panel<Menu::RegisterPanel>(w, "Register");
            regName = w.CreateObject("RN")->AddComponent<engine::InputField>();
            regEmail = w.CreateObject("RE")->AddComponent<engine::InputField>();
            regPassword = w.CreateObject("RP")->AddComponent<engine::InputField>();
            reg->Wire(w.CreateObject("RegisterStatus")->AddComponent<engine::Text>(), regName,
                      regEmail, regPassword);
            rooms = Panel<Menu::RoomSelectionPanel>(w, "Rooms");
            // The vector outlives a scene load. Without the clear, a second Start() would leave
            // six entries, the first three pointing at the tiles of the scene before.
            tiles.clear();
            for (const char* id : {"bronze", "silver", "nowhere"}) {
                auto* tile = w.CreateObject(id)->AddComponent<Menu::RoomTileUI>();
                // The text objects are created at the root, so after the loop three objects are
                // called "Name" and three "Chips". A lookup by name through the world has to take
                // that into account.
                tile->Wire(id, w.CreateObject("Name")->AddComponent<engine::Text>(),
                           w.CreateObject("Chips")->AddComponent<engine::Text>());
                tiles.push_back(tile);
            }
            rooms->Wire(tiles);
            daily = Panel<DailyRewardPanel>(w, "Daily");
            loyalty = Panel<RoyaltyBonusPanel>(w, "Loyalty");
            // The panels are matched by position, and nullptr fills the places of panels this
            // scene does not have. Inserting or reordering a field in the list shifts the ones
            // after it.
            w.CreateObject("UIManager")
                ->AddComponent<Menu::UIManager>()
                ->Wire({main, email, nullptr, reg, group, rooms, nullptr, nullptr, nullptr, loyalty,
                        daily});
        });
        // An empty scene to go to. It lets a test leave the menu and load it again, as a player
        // coming back from a table does.
        world.RegisterScene(TABLE_SCENE, [](engine::World&) {});
    }
    // Loads the menu and gives it two frames, so the load is carried out and the panels have had
    // time to react before the test looks. Static settings that the launch depends on must be set
    // before this call.
    void Start() {
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(0.05);
        world.Step(0.05);
    }
    // One press of the keys together, in a frame, and their release in the next.
    void Press(std::vector<engine::Key> keys) {
        // The downs are all queued before the one step, which makes Shift and Tab a chord in a
        // single frame. The ups get a frame of their own, so pressing the same key in the next
        // call is a new press.
        for (auto k : keys) world.GetInput().QueueKeyDown(k);
        world.Step(0.05);
        for (auto k : keys) world.GetInput().QueueKeyUp(k);
        world.Step(0.05);
    }
    // The text goes to whichever field has the focus; no field is named here. A test has to bring
    // the focus to the right place first.
    void Type(const std::string& text) {
        world.GetInput().QueueText(text);
        world.Step(0.05);
    }
    // Null when no field has the focus. The Tab and Enter steps compare against that, so it is an
    // expected result and not an error.
    engine::InputField* Focused() { return engine::FocusedInputField(world); }
};

// Plays two launches in one world. The first shows the sign-in choice and uses up the first-time
// flag; the second finds that flag already false and makes an automatic attempt in place of the
// choice.
TEST_F(MenuScene, TheFirstLaunchOffersTheSignInChoiceAndLaterOnesTryOnceAutomatically) {
    Start();
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(Menu::MainMenuPanel::FirstTime());
    EXPECT_FALSE(progress->Showing());

    // The flag is static and survives scene loads. Clearing it is what makes the next Start()
    // count as a new launch and not as a return to the menu.
    Menu::MainMenuPanel::SetHaveTryAutoLogIn(false);  // a later launch
    world.LoadScene(TABLE_SCENE);
    world.Step(0.05);
    Start();
    EXPECT_FALSE(group->Showing());
    // No method was ever used: the attempt reports at once and the indicator goes again.
    world.RunFor(1, 0.05);
    EXPECT_FALSE(progress->Showing());
    // The attempt marks itself as made even though it had no method to use, so coming back to the
    // menu does not start another.
    EXPECT_TRUE(Menu::MainMenuPanel::HaveTryAutoLogIn());
}

// The price is that of the first room in the list, and both sides of the limit are tried: one chip
// short opens the store, the exact amount starts the game.
TEST_F(MenuScene, SinglePlayerStartsTheFirstLevelOrOpensTheStoreWhenShortOfChips) {
    Start();
    ResourceManager::SetCoins(ResourceManager::RoomInfos().front().Chips() - 1);
    main->OnClickSinglePlayer();
    EXPECT_TRUE(store->Showing());
    ResourceManager::SetCoins(ResourceManager::RoomInfos().front().Chips());
    main->OnClickSinglePlayer();
    // The first value tells a single-player game from a multiplayer one: it is false here and true
    // in the test that starts from a room tile. The two empty optionals are compared as well, so a
    // stale value left in them would fail.
    EXPECT_EQ(GameManager::GetLoadGameData(),
              (LoadGameData{false, ResourceManager::RoomInfos().front().Id(), std::nullopt,
                            std::nullopt}));
    // The click only asks for the table scene. No frame has run since, so the load is still
    // pending and the menu's pointers can still be used.
    EXPECT_TRUE(world.SceneLoadPending());
}

TEST_F(MenuScene, MultiplayerWhileSignedOutOpensTheSignInChoice) {
    Start();
    // The first launch opens the choice by itself. It has to be closed here, or the check after
    // the click would pass without the click doing anything.
    group->Hide(false, nullptr);
    main->OnClickMultiPlayer();
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(rooms->Showing());
    main->OnClickLeadersboard();
    EXPECT_TRUE(group->Showing());
}

TEST_F(MenuScene, OnTheRelayInsideTheGameMultiplayerOpensTheStakeLevelsWithoutASignIn) {
    // Set before Start(), so the menu is loaded with guest tables already open. With this setting
    // the same click that otherwise asks for a sign-in goes straight to the rooms.
    Menu::MainMenuPanel::SetGuestTablesOpen(true);
    Start();
    group->Hide(false, nullptr);
    main->OnClickMultiPlayer();
    EXPECT_FALSE(group->Showing());
    // An ASSERT and not an EXPECT, because clicking a tile on a panel that never opened would make
    // the checks after it meaningless.
    ASSERT_TRUE(rooms->Showing());
    rooms->OnTileClicked(tiles[0]);
    EXPECT_EQ(GameManager::GetLoadGameData(),
              (LoadGameData{true, "bronze", std::nullopt, std::nullopt}));
    EXPECT_TRUE(world.SceneLoadPending());
}

TEST_F(MenuScene, MultiplayerOpensTheStakeLevelsFromABalanceOfThreeThousandAndTheStoreBelow) {
    Menu::MainMenuPanel::SetGuestTablesOpen(true);
    Start();
    group->Hide(false, nullptr);
    // The values sit close around the limit: 2999 still gives the store and 3000 already gives the
    // rooms, so the comparison includes 3000 itself. The 0 and 50000 guard the far ends.
    const struct Case {
        int coins;
        bool chooser;
    } cases[] = {{0, false}, {2999, false}, {3000, true}, {3001, true}, {50000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coins);
        // Both panels are closed between cases because a panel stays open until something hides
        // it. Without this the store opened at 2999 would still be showing at 3000, where it is
        // expected to be closed.
        for (ShowHidable* panel : {static_cast<ShowHidable*>(rooms), store})
            if (panel->Showing()) panel->Hide(false, nullptr);
        ResourceManager::SetCoins(c.coins);
        main->OnClickMultiPlayer();
        EXPECT_EQ(rooms->Showing(), c.chooser);
        // Exactly one of the two opens for a given balance, hence the negated value: at 2999 rooms
        // is false and store true, at 3000 the other way round.
        EXPECT_EQ(store->Showing(), !c.chooser);
    }
}

TEST_F(MenuScene, RoomTilesShowTheirLevelAndAskForTheStoreWhenShortOfChips) {
    Start();
    std::string chosen;
    // Puts the test's own listener in the panel, so a choice ends up in the string. The string
    // staying empty then means that the panel refused the click.
    rooms->RoomSelectedListener = [&](const std::string& id) { chosen = id; };
    const auto silver = *ResourceManager::GetRoomInfoById("silver");
    // The search by name covers the whole world and finds the first "Name" object, which belongs
    // to the bronze tile. That is why bronze is expected although the world is reached through the
    // silver tile.
    EXPECT_EQ(
        tiles[1]->GetGameObject().GetWorld().Find("Name")->GetComponent<engine::Text>()->GetText(),
        ResourceManager::GetRoomInfoById("bronze")->Name());
    // Exactly the price of the level is enough, and one chip less further down is not. Together
    // the two clicks fix the comparison.
    ResourceManager::SetCoins(silver.Chips());
    rooms->OnTileClicked(tiles[1]);
    EXPECT_EQ(chosen, "silver");
    // Removes the "silver" of the accepted click. Otherwise the refused click could not be told
    // from a second accepted one.
    chosen.clear();
    ResourceManager::SetCoins(silver.Chips() - 1);
    rooms->OnTileClicked(tiles[1]);
    EXPECT_TRUE(chosen.empty());
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    ASSERT_TRUE(popUp->Showing());
    EXPECT_EQ(popUp->MViewModel().Title, "Not Enough Chips?");
    // Runs the action of the second button directly, without a click on the pop-up. The button's
    // position in the list matters: this is the one that leads to the store.
    popUp->MViewModel().Buttons[1].Action();
    EXPECT_TRUE(store->Showing());
    rooms->OnTileClicked(tiles[2]);  // names no level: ignored
    EXPECT_TRUE(chosen.empty());
}

// Goes through the ways a sign-in can fail with the backend that is there when none is installed:
// a missing field, an unavailable service, and an answer that comes too late to matter.
TEST_F(MenuScene, SignInFieldsAreCheckedAndFailuresAreReportedInRed) {
    Start();
    // The panel counts as open and has given its first field the focus as soon as this returns;
    // the check that follows runs no frame in between.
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
    // The missing password is found before anything is sent, so the busy indicator must not
    // appear. Once both fields are filled the same click does show it.
    EXPECT_FALSE(progress->Showing());

    passwordField->SetText("secret");
    email->OnClickLogIn();
    EXPECT_TRUE(progress->Showing());
    // The indicator is up right after the click, and the answer comes in a later frame. Half a
    // second is ten frames, room enough for it to arrive.
    world.RunFor(0.5, 0.05);
    EXPECT_EQ(status->GetText(), platform::UnavailableBackendService::MESSAGE);
    EXPECT_EQ(status->GetColor(), Menu::STATUS_RED);
    EXPECT_FALSE(progress->Showing());
    // A failed attempt leaves the panel open with its message, so the player can correct the
    // fields and try again.
    EXPECT_TRUE(email->Showing());

    email->Hide(false, nullptr);
    email->Show(false, nullptr);
    EXPECT_EQ(status->GetText(), "");

    // An answer to an attempt made before the panel was closed and opened again says nothing.
    email->OnClickLogIn();
    // Closing and reopening within the same frame leaves the request running while the panel looks
    // new. The panel has to tell an answer to its earlier opening from one to the present one, or
    // the old error would appear on a fresh form.
    email->Hide(false, nullptr);
    email->Show(false, nullptr);
    world.RunFor(0.5, 0.05);
    EXPECT_EQ(status->GetText(), "");
    EXPECT_FALSE(progress->Showing());
}

// Follows the text from one panel to the other: what is typed on the sign-in arrives in the
// registration's fields, and the focus lands on the only field still empty.
TEST_F(MenuScene, RegisterTakesOverTheAddressAndPasswordTypedOnTheSignIn) {
    Start();
    // Goes through the choice's own button and not through Show(), so the route from the choice to
    // the e-mail panel is covered too.
    group->OnClickLogInWithEmail();
    ASSERT_EQ(Focused(), emailField);
    Type("me@example.org");
    Press({engine::Key::Tab});
    Type("secret1");
    email->OnClickRegister();
    EXPECT_FALSE(email->Showing());
    ASSERT_TRUE(reg->Showing());
    EXPECT_EQ(regEmail->GetText(), "me@example.org");
    EXPECT_EQ(regPassword->GetText(), "secret1");
    // Typing goes on where nothing is yet: the name.
    EXPECT_EQ(Focused(), regName);

    // Back to the sign-in with nothing typed there: the registration keeps its own text.
    reg->Hide(false, nullptr);
    // With both source fields empty, a copy made without looking at them would wipe the
    // registration's text, and the two checks at the end would fail.
    emailField->SetText("");
    passwordField->SetText("");
    email->Show(false, nullptr);
    email->OnClickRegister();
    EXPECT_EQ(regEmail->GetText(), "me@example.org");
    EXPECT_EQ(regPassword->GetText(), "secret1");
}

TEST_F(MenuScene, EscapeClosesThePanelOnTopAndAsksToLeaveOnlyOverTheBareMenu) {
    Start();
    group->Hide(false, nullptr);
    // Each case starts with the listed panels closed, opens its own, and presses Escape once.
    // Panels missing from openAfter must be closed afterwards.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<ShowHidable*> openAfter;  // what is still showing after Escape
        bool asksToLeave;
    };
    // Built after Start(), because openAfter copies the panel pointers by value and they are null
    // before the scene is loaded.
    const Case cases[] = {
        {"the sign-in choice", [&] { group->Show(false, nullptr); }, {}, false},
        {"a sign-in screen, typing in its field", [&] { email->Show(false, nullptr); }, {}, false},
        {"the loyalty bonus over the daily reward: the one on top",
         [&] {
             // The order of these two calls decides which panel is on top. Neither is given a
             // sorting order here, so the one shown last is the one Escape closes.
             daily->Show(false, nullptr);
             loyalty->Show(false, nullptr);
         },
         {daily},
         false},
        {"a request running behind the busy indicator",
         [&] {
             // The indicator neither closes on Escape nor lets it through to the sign-in beneath,
             // so the two stay open while the request runs.
             email->Show(false, nullptr);
             progress->Show(false, nullptr);
         },
         {email, progress},
         false},
        {"a pop-up waiting for its answer",
         [&] {
             // A pop-up that needs an answer also stops Escape: the rooms underneath must not
             // close in its place.
             rooms->Show(false, nullptr);
             popUp->ShowAsConfirm("Sure?", "", nullptr, false);
         },
         {rooms, popUp},
         false},
        {"nothing over the menu", [] {}, {}, true},
    };
    const std::vector<ShowHidable*> panels{group, email, daily, loyalty, progress, rooms, popUp};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left behind. The pop-up of the confirm case, for instance,
        // stays open after Escape and would block the key in the bare menu case.
        for (auto* p : panels)
            if (p->Showing()) p->Hide(false, nullptr);
        c.open();
        Press({engine::Key::Escape});
        for (auto* p : panels) {
            // For the two bonus panels this is true for the daily one and false for the loyalty
            // one. The pop-up needs the extra term below, since in the bare menu case it is opened
            // by Escape itself and is not in the list.
            const bool stays =
                std::find(c.openAfter.begin(), c.openAfter.end(), p) != c.openAfter.end();
            EXPECT_EQ(p->Showing(), stays || (p == popUp && c.asksToLeave))
                << p->GetGameObject().Name();
        }
        if (c.asksToLeave) {
            EXPECT_EQ(popUp->MViewModel().Title, "Exit?");
        }
        // Escape at most asks. Leaving needs an answer to the pop-up, so no case may request it,
        // not even the last one.
        EXPECT_FALSE(world.App().QuitRequested());
    }
}

}  // namespace

#include "../account/recording_backend.h"
#include "account/facebook_manager.h"
#include "menu/friend_request_watch.h"
#include "menu/friends_panel.h"
#include "menu/leaders_board_panel.h"
#include "platform/clipboard.h"
#include "social/messenger_manager.h"

namespace {

// Replaces the two services that a sign-in talks to. The tests can then script the answers, hold
// them back, and count what was sent.
struct SignedMenu : MenuScene {
    RecordingBackend* backend = nullptr;
    FakeSocialSdk* social = nullptr;
    void SetUp() override {
        MenuScene::SetUp();
        auto b = std::make_unique<RecordingBackend>(world);
        // The raw pointer is taken before the move, because ownership passes to the installed
        // service. It stays borrowed and must not be deleted here.
        backend = b.get();
        platform::BackendService::Install(world, std::move(b));
        auto s = std::make_unique<FakeSocialSdk>(world);
        social = s.get();
        platform::SocialSdk::Install(world, std::move(s));
        // Created once in SetUp() and not in the scene builder, so loading the menu again does not
        // add a second one.
        world.CreateObject("Facebook")->AddComponent<FacebookManager>();
    }
    // Looks the manager up at each call, so it also works after the menu was loaded again. It
    // needs the scene's Backend object and can only be used after Start().
    bool SignedIn() { return PokerBackendManager::Instance()->IsLogIn(); }
};

// Tries the four combinations of the two rewards, each with a sign-in of its own, and checks that
// each panel follows its own answer and not the other's.
TEST_F(SignedMenu, EachSignInOpensTheDailyRewardAndTheLoyaltyBonusWhenTheBackendSaysSo) {
    backend->account.exists = true;
    backend->account.displayName = "Sam";
    backend->account.avatarUrl = "local/1";
    Start();
    group->Hide(false, nullptr);
    world.CreateObject("Royalty")->AddComponent<RoyaltyAchievement>();
    struct Case {
        const char* what;
        bool daily, loyalty;
    };
    const Case cases[] = {
        {"nothing due", false, false},
        {"the daily reward", true, false},
        {"a loyalty reward", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (daily->Showing()) daily->Hide(false, nullptr);
        if (loyalty->Showing()) loyalty->Hide(false, nullptr);
        // The handler takes the case by value because it stays in the backend's map after this
        // test's body has ended, when the table of cases is gone.
        backend->handlers["rewards/daily"] = [c](const engine::Json&) {
            return platform::BackendResult{std::nullopt, {{"due", c.daily}, {"chips", 1000}}};
        };
        backend->handlers["rewards/loyalty"] = [c](const engine::Json&) {
            return platform::BackendResult{std::nullopt, {{"rewardAvailable", c.loyalty}}};
        };
        // Signs out first, so each round has a sign-in of its own. With the session of the round
        // before still there, the wait below would be over at once and would prove nothing.
        PokerBackendManager::Instance()->LogOut();
        PokerBackendManager::Instance()->LogInAsGuest("Sam", nullptr);
        ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 3, 0.05));
        // The rewards are asked for once the sign-in is through, so their answers need a few more
        // frames before the panels can be checked.
        world.RunFor(0.2, 0.05);
        EXPECT_EQ(daily->Showing(), c.daily);
        EXPECT_EQ(loyalty->Showing(), c.loyalty);
        // A sign-in is the loyalty bonus's start-up (the panel, when it opens, only asks).
        int startUps = 0;
        // The list of sent operations is not emptied between rounds, so the count runs over all
        // sign-ins so far. Requests without the startUp field count as false.
        for (const auto& sent : backend->sent)
            startUps += sent.op == "rewards/loyalty" && sent.body.value("startUp", false);
        // The reference points into the array, so the difference is the case's index: in the third
        // case it is 2, and 3 start-ups are expected. A panel that marked its own request as a
        // start-up would push the count higher.
        EXPECT_EQ(startUps, static_cast<int>(&c - cases) + 1);
    }
    // The bonus button opens the loyalty panel.
    loyalty->Hide(false, nullptr);
    main->OnClickBonus();
    EXPECT_TRUE(loyalty->Showing());
}

TEST_F(SignedMenu, ALaterLaunchSignsInOnceWithTheLastMethodBehindTheBusyIndicator) {
    // The two settings a returning player would have: not the first launch, and a method to
    // repeat. Both must be in place before Start(), since the attempt is made as the menu loads.
    Menu::MainMenuPanel::SetFirstTime(false);
    PokerBackendManager::SetLastLogInMethod(PokerBackendManager::LoginMethod::Guest);
    backend->account.exists = true;
    backend->account.displayName = "Old";
    backend->account.avatarUrl = "local/1";
    Start();
    EXPECT_FALSE(group->Showing());
    // Either is right, since the answer may already have arrived within the two frames of Start().
    // What must not happen is a menu that is neither signed in nor busy.
    EXPECT_TRUE(progress->Showing() || SignedIn());
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn() && !progress->Showing(); }, 3, 0.05));
    EXPECT_TRUE(main->LoggedIn());
    // The guest method goes out as a device login, so this operation is the one that counts the
    // automatic attempts.
    EXPECT_EQ(backend->Count("login/device"), 1);

    // Back from a table: no second attempt, signed in or not.
    PokerBackendManager::Instance()->LogOut();
    world.LoadScene(TABLE_SCENE);
    world.Step(0.05);
    Start();
    world.RunFor(1, 0.05);
    // Still the one attempt from the launch. Being signed out is not enough to start another,
    // because the flag for the attempt outlived the scene.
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
    // The session is there before the panel's text can be relied on, so one more frame runs before
    // the status is read.
    world.Step(0.05);
    EXPECT_EQ(status->GetText(), "Logged In Successfully!");
    EXPECT_EQ(status->GetColor(), Menu::STATUS_GREEN);
    EXPECT_TRUE(main->LoggedIn());  // the profile area came first
    // The success message stays readable for a moment before the panel goes. The time here has to
    // cover that moment and the closing.
    world.RunFor(1.2, 0.05);
    EXPECT_FALSE(email->Showing());
    EXPECT_FALSE(progress->Showing());
}

// The steps are one continuous session: each starts from the focus, text and status the one before
// left. They cannot be reordered or run singly.
TEST_F(SignedMenu, TabGoesThroughTheFieldsAndEnterSendsTheFormOnce) {
    Start();
    group->Hide(false, nullptr);
    email->Show(false, nullptr);
    // Holding the answers keeps the first sign-in running for as long as the test wants, so a
    // second Enter can be pressed in the middle of it.
    backend->hold = true;
    backend->FailOperation("login/email", "Wrong password");
    const struct {
        const char* what;
        std::function<void()> act;
        engine::InputField* focus;  // after the step
        int sent;                   // e-mail sign-ins sent so far
        const char* status;
    } steps[] = {
        {"typing goes to the first field", [&] { Type("ann@example.org"); }, emailField, 0, ""},
        {"Enter with the password missing: typing goes on there",
         [&] { Press({engine::Key::Return}); }, passwordField, 0, Menu::FIELDS_MISSING},
        {"Shift+Tab goes back",
         [&] {
             // Shift is queued before Tab and both are down in the same frame, which turns the
             // move to the next field into one to the field before.
             Press({engine::Key::Shift, engine::Key::Tab});
         },
         emailField, 0, Menu::FIELDS_MISSING},
        {"Tab goes on", [&] { Press({engine::Key::Tab}); }, passwordField, 0, Menu::FIELDS_MISSING},
        {"Enter in the last field sends it",
         [&] {
             // The Tab of the step before left the focus on the password, so the text lands there.
             // Enter then finds both fields filled, sends the form and drops the focus.
             Type("secret");
             Press({engine::Key::Return});
         },
         nullptr, 1, ""},
        {"Enter again while it runs sends nothing", [&] { Press({engine::Key::Return}); }, nullptr,
         1, ""},
        {"the refusal",
         [&] {
             // Holding is switched off before the release, so the sign-in sent by the last step is
             // answered without help. That is how its status is "Wrong password" again within the
             // same step.
             backend->hold = false;
             backend->Release(0);
             world.Step(0.05);
         },
         nullptr, 1, "Wrong password"},
        {"Tab with no field in focus takes the first", [&] { Press({engine::Key::Tab}); },
         emailField, 1, "Wrong password"},
        {"Enter with no field in focus sends it too",
         [&] {
             // The Tab before this gave the focus to the first field. It is taken away to show
             // that Enter works on the open panel and not only on a focused field.
             emailField->DeactivateInputField();
             Press({engine::Key::Return});
         },
         nullptr, 2, "Wrong password"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Focused(), s.focus);
        // The count is a running total. It stays at 1 through the second Enter, because a request
        // is still out, and reaches 2 only after the refusal has come back.
        EXPECT_EQ(backend->Count("login/email"), s.sent);
        EXPECT_EQ(status->GetText(), s.status);
    }
    // A refusal keeps both texts, so the player need not type them again. The last step depends on
    // this as well: it sends the form without typing anything.
    EXPECT_EQ(emailField->GetText(), "ann@example.org");
    EXPECT_EQ(passwordField->GetText(), "secret");
}

// Makes the same click twice, first with the social SDK cancelling and then with it agreeing. The
// choice must survive the first and close after the second.
TEST_F(SignedMenu, SocialSignInFromTheChoiceClosesItOnlyOnSuccess) {
    Start();
    ASSERT_TRUE(group->Showing());
    social->cancel = true;
    group->OnClickLogInWithFacebook();
    EXPECT_TRUE(progress->Showing());
    world.RunFor(0.5, 0.05);
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(progress->Showing());
    // The cancel ends the attempt at the SDK. Not one operation of any kind may reach the backend,
    // so the whole list is checked and not a single count.
    EXPECT_TRUE(backend->sent.empty());

    social->cancel = false;
    group->OnClickLogInWithFacebook();
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
    // Being signed in comes before the panels have finished closing, so some more frames run
    // before they are checked.
    world.RunFor(0.5, 0.05);
    EXPECT_FALSE(group->Showing());
    EXPECT_FALSE(progress->Showing());
}

// The leaderboard over the recording backend: a scene with the panel, its row template and its
// loading and error pieces, like the menu scene's.
struct Leaders : SignedMenu {
    Menu::LeadersBoardPanel* board = nullptr;
    engine::GameObject* loading = nullptr;
    engine::GameObject* errorGroup = nullptr;
    engine::Text* errorTxt = nullptr;
    engine::GameObject* content = nullptr;
    // The handler reads this and the flag below when a request comes in. A test can change either
    // between two loads and the next answer follows.
    engine::Json entries = engine::Json::array();
    bool fail = false;

    void SetUp() override {
        SignedMenu::SetUp();
        // The template's name is what Build() hands to the panel, and the names of its children
        // are what the tests search for. The two colours at the end are for other players' rows
        // and for the own row, in that order.
        world.RegisterTemplate("Row", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("Row", parent);
            auto* tile = o->AddComponent<Menu::LeaderBoardTileUI>();
            tile->Wire(w.CreateObject("No", o)->AddComponent<engine::Text>(),
                       w.CreateObject("Name", o)->AddComponent<engine::Text>(),
                       w.CreateObject("Coins", o)->AddComponent<engine::Text>(),
                       w.CreateObject("Img", o)->AddComponent<engine::Image>(),
                       w.CreateObject("Mine", o), {engine::WHITE, engine::Color{1, 0.8f, 0, 1}});
            return o;
        });
        backend->handlers["leaderboard"] = [this](const engine::Json& body) {
            // Runs for each leaderboard request in every test of this fixture, so asking for
            // another statistic fails even where the test looks only at the rows.
            EXPECT_EQ(body["statistic"], "Coins");
            if (fail) return RecordingBackend::Fail("down");
            return platform::BackendResult{std::nullopt, {{"version", 0}, {"entries", entries}}};
        };
    }
    // Makes the panel after the scene is loaded and wires the UIManager again with the board in
    // the ninth place. This list replaces the scene's: the registration is null in it, and the two
    // reward panels are left out.
    void Build() {
        board = Panel<Menu::LeadersBoardPanel>(world, "Leaders");
        content = world.CreateObject("Content", &board->GetGameObject());
        loading = world.CreateObject("Loading", &board->GetGameObject());
        errorGroup = world.CreateObject("Error", &board->GetGameObject());
        errorTxt = world.CreateObject("ErrorText", errorGroup)->AddComponent<engine::Text>();
        board->Wire(content, loading, "Row", errorGroup, errorTxt);
        Menu::UIManager::Instance()->Wire(
            {main, email, nullptr, nullptr, group, rooms, nullptr, nullptr, board});
    }
    // Returns right after the click, before any answer can have come. Tests can therefore still
    // see the loading state, and have to wait for the rows themselves.
    void SignInAndOpen() {
        Start();
        Build();
        group->Hide(false, nullptr);
        PokerBackendManager::Instance()->LogInAsGuest("Me", nullptr);
        ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
        main->OnClickLeadersboard();
    }
    // One row in the backend's form. The chips are an entry in a list of statistics and not a
    // field of the player, and the picture is null.
    static engine::Json Entry(const char* id, const char* name, int coins) {
        engine::Json stats = engine::Json::array();
        stats.push_back({{"name", "Coins"}, {"value", coins}, {"version", 0}});
        return {
            {"playerId", id}, {"displayName", name}, {"avatarUrl", nullptr}, {"statistics", stats}};
    }
    // Counts the objects under the list that are not about to be destroyed. Compared with Tiles(),
    // it shows whether rows the panel has forgotten are still in the scene.
    int RowObjects() {
        int n = 0;
        for (auto* c : content->Children()) n += !c->IsDestroyPending();
        return n;
    }
};

TEST_F(Leaders, RowsComeInOrderWithTheOwnRowMarkedWhereverItRanks) {
    // The own row ("P1") last.
    entries = {Entry("A", "Ann", 900), Entry("B", "Bob", 0), Entry("P1", "Me", 10)};
    SignInAndOpen();
    EXPECT_TRUE(board->Showing());
    // No frame has run since the click, so this is the state while the request is out: the loading
    // piece on and no rows yet.
    EXPECT_TRUE(loading->ActiveSelf());
    EXPECT_TRUE(board->Tiles().empty());
    ASSERT_TRUE(world.RunUntil([&] { return !board->Tiles().empty(); }, 1, 0.05));
    EXPECT_FALSE(loading->ActiveSelf());
    EXPECT_FALSE(errorGroup->ActiveSelf());
    const auto tiles = board->Tiles();
    ASSERT_EQ(tiles.size(), 3u);
    const struct {
        const char* no;
        const char* name;
        const char* coins;
        bool mine;
    } want[] = {{"1", "Ann", "900", false}, {"2", "Bob", "0", false}, {"3", "Me", "10", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        engine::GameObject& row = tiles[i]->GetGameObject();
        auto text = [&](const char* n) {
            return row.FindChild(n)->GetComponent<engine::Text>()->GetText();
        };
        EXPECT_EQ(text("No"), want[i].no);
        EXPECT_EQ(text("Name"), want[i].name);
        EXPECT_EQ(text("Coins"), want[i].coins);
        EXPECT_EQ(tiles[i]->MViewModel().IsMine, want[i].mine);
        EXPECT_EQ(row.FindChild("Mine")->ActiveSelf(), want[i].mine);
        const auto colour = row.FindChild("Name")->GetComponent<engine::Text>()->GetColor();
        // The green part is enough to tell the colours apart: 1.0 in white and 0.8 in the colour
        // given for the own row.
        EXPECT_EQ(colour.g, want[i].mine ? 0.8f : 1.0f);
    }
    // A row rewritten for a user without statistics shows no chip count and loses the mark; one
    // without a picture shows that player's own default face.
    tiles[2]->SetMViewModel({3, false, User("Q", "Quinn", "")});
    engine::GameObject& row = tiles[2]->GetGameObject();
    EXPECT_EQ(row.FindChild("Coins")->GetComponent<engine::Text>()->GetText(), "");
    EXPECT_FALSE(row.FindChild("Mine")->ActiveSelf());
    // The task must exist before its address can be read. Its address is worked out from the
    // player's id, since the picture given is empty.
    ASSERT_NE(tiles[2]->ImgTask(), nullptr);
    EXPECT_EQ(tiles[2]->ImgTask()->Url(), ZidoDizi::ResourceManager::AvatarUrlOf("Q", ""));
}

// The limit counts letters and not bytes, and the dots come on top of it: "Anna" with 3 gives
// "Ann...", while "Ann" is left alone. In UTF-8 the ë takes two bytes and each of the Chinese
// characters three, so a cut by bytes would split them.
TEST(FitName, LongNamesAreCutByLettersNeverInsideOne) {
    const struct {
        std::string name;
        std::size_t letters;
        std::string shown;
    } cases[] = {
        {"Ann", 3, "Ann"},
        {"Anna", 3, "Ann..."},
        {"", 3, ""},
        {"Zoë Élan", 3, "Zoë..."},
        {"漢字漢字", 2, "漢字..."},
        {std::string(5000, 'x'), 20, std::string(20, 'x') + "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(Menu::FitName(c.name, c.letters), c.shown) << c.name;
}

TEST_F(Leaders, AFailureShowsTheErrorAndARetryLoadsTheRows) {
    entries = {Entry("A", "Ann", 900)};
    fail = true;
    SignInAndOpen();
    // Waits for the error to show and not for the request to be sent, so both the answer and the
    // panel's reaction to it are covered.
    ASSERT_TRUE(world.RunUntil([&] { return errorGroup->ActiveSelf(); }, 1, 0.05));
    EXPECT_EQ(errorTxt->GetText(), Menu::LeadersBoardPanel::ERROR_TEXT);
    EXPECT_FALSE(loading->ActiveSelf());
    EXPECT_TRUE(board->Tiles().empty());
    // Nothing is retried by itself.
    world.RunFor(1, 0.05);
    EXPECT_EQ(backend->Count("leaderboard"), 1);

    fail = false;
    board->OnClickTryAgain();
    // The error gives way to the loading piece inside the click itself, before the new answer. The
    // player sees at once that the retry has begun.
    EXPECT_FALSE(errorGroup->ActiveSelf());
    EXPECT_TRUE(loading->ActiveSelf());
    ASSERT_TRUE(world.RunUntil([&] { return board->Tiles().size() == 1; }, 1, 0.05));
    EXPECT_FALSE(errorGroup->ActiveSelf());
    EXPECT_EQ(errorTxt->GetText(), "");
    EXPECT_EQ(backend->Count("leaderboard"), 2);
}

// Guards against two generations of rows: those of an earlier opening, and those of an answer that
// nobody waits for any more.
TEST_F(Leaders, ReopeningFetchesAFreshListAndALateAnswerIsDropped) {
    entries = {Entry("A", "Ann", 900), Entry("B", "Bob", 800)};
    SignInAndOpen();
    ASSERT_TRUE(world.RunUntil([&] { return board->Tiles().size() == 2; }, 1, 0.05));
    world.Step(0.05);
    ASSERT_EQ(RowObjects(), 2);

    // Reopened: the old rows go at once, a new list comes.
    board->Hide(false, nullptr);
    // Changes what the backend will say while the panel is closed. The row "Cy" can only come from
    // a new request, not from a list kept from before.
    entries = {Entry("C", "Cy", 5)};
    board->Show(false, nullptr);
    EXPECT_TRUE(board->Tiles().empty());
    ASSERT_TRUE(world.RunUntil([&] { return board->Tiles().size() == 1; }, 1, 0.05));
    world.Step(0.05);
    EXPECT_EQ(RowObjects(), 1);
    EXPECT_EQ(board->Tiles()[0]->MViewModel().User.Name(), "Cy");

    // Closed before the answer: it is dropped; two quick opens give one set of rows.
    backend->hold = true;
    board->Hide(false, nullptr);
    // With answers held, this opening leaves one request waiting. The panel is closed again before
    // it is released, so its answer must add no rows.
    board->Show(false, nullptr);
    board->Hide(false, nullptr);
    world.Step(0.05);
    backend->Release(0);
    EXPECT_TRUE(board->Tiles().empty());
    board->Show(false, nullptr);
    board->OnClickTryAgain();
    // Opening and trying again each send a request. Finding two also shows that the release above
    // took the earlier one out of the queue.
    ASSERT_EQ(backend->held.size(), 2u);
    backend->Release(0);  // the answer to the superseded load
    // Index 0 again, because a release removes its entry and the newer request has moved up. Were
    // both answers accepted, the single entry would give two rows.
    backend->Release(0);
    world.Step(0.05);
    EXPECT_EQ(board->Tiles().size(), 1u);
    EXPECT_EQ(RowObjects(), 1);
}

// Covers both ways to meet the leaderboard without a session: the button, which leads to the
// sign-in, and the panel itself, which must explain and not ask the backend.
TEST_F(Leaders, SignedOutTheButtonOpensTheSignInAndThePanelSaysToSignIn) {
    Start();
    Build();
    group->Hide(false, nullptr);
    main->OnClickLeadersboard();
    EXPECT_TRUE(group->Showing());
    EXPECT_FALSE(board->Showing());
    // Shown anyway (the session ended while it was open): it says what to do, asks nothing.
    board->Show(false, nullptr);
    world.Step(0.05);
    EXPECT_TRUE(errorGroup->ActiveSelf());
    EXPECT_EQ(errorTxt->GetText(), Menu::LeadersBoardPanel::SIGNED_OUT_TEXT);
    EXPECT_EQ(backend->Count("leaderboard"), 0);
}

// The friends panel over the recording backend; the whole flow on the embedded backend is in
// the app's social screens test.
struct FriendsScene : SignedMenu {
    Menu::FriendsPanel* panel = nullptr;
    engine::Text* statusTxt = nullptr;
    engine::InputField* field = nullptr;
    engine::GameObject* content = nullptr;

    void SetUp() override {
        SignedMenu::SetUp();
        world.RegisterTemplate("Friend", [](engine::World& w, engine::GameObject* parent) {
            engine::GameObject* o = w.CreateObject("Friend", parent);
            // The buttons become children named after their role and start without a label; the
            // tile decides which of them are active.
            auto button = [&](const char* name) {
                return w.CreateObject(name, o)->AddComponent<engine::Button>();
            };
            auto* tile = o->AddComponent<Menu::FriendTileUI>();
            tile->Wire(w.CreateObject("Name", o)->AddComponent<engine::Text>(),
                       w.CreateObject("State", o)->AddComponent<engine::Text>(), nullptr,
                       button("Accept"), button("Decline"));
            tile->WireStats(button("Stats"));
            return o;
        });
        // The canned lists hold one friend, one incoming and one outgoing request. The incoming
        // one has no display name, so each kind of row and the fallback to the id occur once.
        backend->handlers["friends"] = [](const engine::Json&) {
            return platform::BackendResult{
                std::nullopt,
                {{"friends",
                  {{{"playerId", "F"}, {"displayName", "Fay"}, {"avatarUrl", nullptr}}}}}};
        };
        backend->handlers["friends/requests"] = [](const engine::Json&) {
            return platform::BackendResult{
                std::nullopt,
                {{"incoming",
                  {{{"playerId", "I"}, {"displayName", nullptr}, {"avatarUrl", nullptr}}}},
                 {"outgoing",
                  {{{"playerId", "O"}, {"displayName", "Oz"}, {"avatarUrl", nullptr}}}}}};
        };
        backend->handlers["friends/answer"] = [](const engine::Json&) {
            return platform::BackendResult{std::nullopt, engine::Json::object()};
        };
        // The name "Twin" stands for one the backend cannot resolve. Any other name is taken as
        // found and gets the state "requested".
        backend->handlers["friends/request"] = [](const engine::Json& body) {
            if (body["to"] == "Twin")
                return RecordingBackend::Fail("Several players have this name");
            return platform::BackendResult{std::nullopt, {{"state", "requested"}}};
        };
    }
    void Build() {
        panel = Panel<Menu::FriendsPanel>(world, "Friends");
        content = world.CreateObject("Content", &panel->GetGameObject());
        statusTxt =
            world.CreateObject("Status", &panel->GetGameObject())->AddComponent<engine::Text>();
        field = world.CreateObject("Field", &panel->GetGameObject())
                    ->AddComponent<engine::InputField>();
        panel->Wire(content, nullptr, "Friend", statusTxt, field);
        // The friends panel is set by its name because its place comes after the ones listed. The
        // fields between are left at their defaults.
        Menu::UIManager::Panels panels{main, email, nullptr, nullptr, group, rooms};
        panels.friendsPanel = panel;
        Menu::UIManager::Instance()->Wire(panels);
    }
    // Waits until three rows are there, one from each of the canned lists. A fixture that replaces
    // those lists cannot use this helper unless they still add up to three.
    void SignInAndOpen() {
        Start();
        Build();
        group->Hide(false, nullptr);
        PokerBackendManager::Instance()->LogInAsGuest("Me", nullptr);
        ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
        main->OnClickFriends();
        ASSERT_TRUE(world.RunUntil([&] { return panel->Tiles().size() == 3; }, 1, 0.05));
    }
};

TEST_F(FriendsScene, RequestsToAnswerComeFirstAndOnlyTheyHaveButtons) {
    SignInAndOpen();
    // A copy, so the tiles keep their places here while the panel goes on working with its own
    // list.
    const auto tiles = panel->Tiles();
    using Kind = Menu::FriendTileUI::Kind;
    EXPECT_EQ(tiles[0]->GetKind(), Kind::Incoming);
    EXPECT_EQ(tiles[1]->GetKind(), Kind::Friend);
    EXPECT_EQ(tiles[2]->GetKind(), Kind::Outgoing);
    // Without a display name the player id stands in.
    EXPECT_EQ(tiles[0]->GetGameObject().FindChild("Name")->GetComponent<engine::Text>()->GetText(),
              "I");
    for (auto* t : tiles) {
        EXPECT_EQ(t->AcceptButton()->GetGameObject().ActiveSelf(), t->GetKind() == Kind::Incoming);
        EXPECT_EQ(t->StatsButton()->GetGameObject().ActiveSelf(), t->GetKind() == Kind::Friend);
    }

    // The request goes out inside the click, with no frame needed, which is why it can be counted
    // on the next line.
    tiles[0]->DeclineButton()->Click();
    ASSERT_EQ(backend->Count("friends/answer"), 1);
    EXPECT_EQ(backend->sent.back().body, (engine::Json{{"from", "I"}, {"accept", false}}));
    // A second press while the answer travels sends nothing.
    tiles[0]->DeclineButton()->Click();
    tiles[0]->AcceptButton()->Click();
    EXPECT_EQ(backend->Count("friends/answer"), 1);
    // The first load asked for the friends once, when the list opened. The answer makes the panel
    // load again, so the second request marks the end of the exchange.
    ASSERT_TRUE(world.RunUntil([&] { return backend->Count("friends") == 2; }, 1, 0.05));
    // The message has to outlast the reload that the answer set off; it is read only after that
    // reload was asked for.
    EXPECT_EQ(statusTxt->GetText(), "Request declined");
}

// Three attempts in a row with a running count. Spaces alone count as no name and send nothing,
// the backend's refusal is shown in its own words, and "  Cleo " loses its spaces in the message.
TEST_F(FriendsScene, AddingSaysWhatHappenedAndAsksForANameFirst) {
    SignInAndOpen();
    const struct {
        const char* typed;
        const char* status;
        bool error;
        int requests;  // friends/request operations sent so far
    } cases[] = {
        {"   ", Menu::FriendsPanel::ASK_FOR_NAME_TEXT, true, 0},
        {"Twin", "Several players have this name", true, 1},
        {"  Cleo ", "Request sent to Cleo", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetText(c.typed);
        panel->OnClickAdd();
        world.RunFor(0.2, 0.05);
        EXPECT_EQ(statusTxt->GetText(), c.status);
        EXPECT_EQ(panel->StatusIsError(), c.error);
        EXPECT_EQ(backend->Count("friends/request"), c.requests);
    }
    EXPECT_EQ(backend->sent.back().op, "friends/requests");  // the list came again
    // Checked after the last attempt, which succeeded: the field is emptied for the next name.
    EXPECT_EQ(field->GetText(), "");
}

TEST_F(FriendsScene, SignedOutItSaysToSignInAndAFailedListSaysSo) {
    Start();
    Build();
    group->Hide(false, nullptr);
    main->OnClickFriends();
    EXPECT_TRUE(group->Showing());
    panel->Show(false, nullptr);
    world.Step(0.05);
    EXPECT_EQ(statusTxt->GetText(), Menu::FriendsPanel::SIGNED_OUT_TEXT);
    // A valid name is typed on purpose. Nothing may be sent because there is no session, and not
    // because the field was empty.
    field->SetText("Cleo");
    panel->OnClickAdd();
    EXPECT_EQ(backend->Count("friends/request"), 0);
    EXPECT_EQ(backend->Count("friends"), 0);

    panel->Hide(false, nullptr);
    PokerBackendManager::Instance()->LogInAsGuest("Me", nullptr);
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
    // Only the requests fail, while the friends are still answered. The panel treats the two lists
    // as one load: it shows its own error text and no rows, not half a list.
    backend->FailOperation("friends/requests");
    panel->Show(false, nullptr);
    world.RunFor(0.2, 0.05);
    EXPECT_EQ(statusTxt->GetText(), Menu::FriendsPanel::ERROR_TEXT);
    EXPECT_TRUE(panel->Tiles().empty());
}

// A friend's row tells the friend's presence as the chat reports it, and follows it while the
// list is open; the rows of requests say what they are.
TEST_F(FriendsScene, FriendsShowTheirPresenceAndFollowTheChat) {
    auto* messenger = world.CreateObject("Messenger")->AddComponent<MessengerManager>();
    SignInAndOpen();
    // No chat service here: the list the messenger keeps is all that counts.
    messenger->Init({"P1", "Me", ""}, {{"F", "Fay", ""}}, "");
    // The rows are fetched once, before the statuses change. The texts read later come from these
    // same tiles, so the presence must be written into the existing rows and not only into new
    // ones.
    const auto tiles = panel->Tiles();
    auto state = [](Menu::FriendTileUI* t) {
        return t->GetGameObject().FindChild("State")->GetComponent<engine::Text>()->GetText();
    };
    // Offline stands first and last, so going offline after having been online is covered as well
    // as the starting state.
    const struct {
        UserStatus status;
        const char* shown;
    } cases[] = {{UserStatus::Offline, "Offline"},
                 {UserStatus::Available, "Available"},
                 {UserStatus::Playing, "Playing"},
                 {UserStatus::Offline, "Offline"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        messenger->OnStatusUpdate("F", static_cast<int>(c.status), false, "");
        world.Step(0.05);
        EXPECT_EQ(state(tiles[1]), c.shown);
        // The rows of requests must not pick up a presence: their text stays the same through all
        // the changes.
        EXPECT_EQ(state(tiles[0]), "Wants to be your friend");
        EXPECT_EQ(state(tiles[2]), "Request sent");
    }
    // A friend the chat has never heard of is offline.
    tiles[1]->Set(User("Q", "Quinn", ""), Menu::FriendTileUI::Kind::Friend);
    EXPECT_EQ(state(tiles[1]), "Offline");
}

// The profile's Copy puts the own id on the clipboard and says so for a moment.
TEST_F(SignedMenu, CopyPutsTheOwnIdOnTheClipboard) {
    Start();
    auto* id = world.CreateObject("Id")->AddComponent<engine::Text>();
    auto* copy = world.CreateObject("Copy")->AddComponent<engine::Button>();
    auto* label = world.CreateObject("Label", &copy->GetGameObject())->AddComponent<engine::Text>();
    // The label is not passed along. It is a child of the button, created before this call, and
    // the button's text is expected to change there.
    main->WireId(id, copy);
    group->Hide(false, nullptr);
    copy->Click();  // signed out: there is no id to copy
    EXPECT_EQ(platform::Clipboard::Of(world).GetText(), "");
    PokerBackendManager::Instance()->LogInAsGuest("Me", nullptr);
    ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
    world.Step(0.05);
    // The widget shows the id with a prefix, while the clipboard below gets "P1" alone, which is
    // what another player has to type.
    EXPECT_EQ(id->GetText(), "ID P1");
    EXPECT_EQ(label->GetText(), Menu::MainMenuPanel::COPY_TEXT);
    copy->Click();
    world.Step(0.05);
    EXPECT_EQ(platform::Clipboard::Of(world).GetText(), "P1");
    EXPECT_EQ(label->GetText(), Menu::MainMenuPanel::COPIED_TEXT);
    // One frame has already passed since the click, so running the full time from here takes the
    // label beyond its end and back to the usual text.
    world.RunFor(Menu::MainMenuPanel::COPIED_SECONDS, 0.05);
    EXPECT_EQ(label->GetText(), Menu::MainMenuPanel::COPY_TEXT);

    // A clipboard that refuses: the button says it did not copy.
    struct Refusing final : platform::Clipboard {
        bool SetText(const std::string&) override { return false; }
        std::string GetText() const override { return ""; }
    };
    // Installed only now, so the normal copy above ran against the clipboard that was there
    // before. This one replaces it for the rest of the test.
    platform::Clipboard::Install(world, std::make_unique<Refusing>());
    copy->Click();
    world.Step(0.05);
    EXPECT_EQ(label->GetText(), Menu::MainMenuPanel::NOT_COPIED_TEXT);
}

// The friend request watch over the recording backend, whose lists the test changes as other
// players would.
struct WatchScene : FriendsScene {
    engine::Json incoming = engine::Json::array();
    engine::Json outgoing = engine::Json::array();
    engine::Json friendsList = engine::Json::array();
    Menu::FriendRequestWatch* watch = nullptr;
    engine::GameObject* badge = nullptr;
    engine::Text* badgeCount = nullptr;
    engine::Button* notice = nullptr;
    engine::Text* noticeText = nullptr;

    // The name is taken as JSON so that a test can pass null for a player without a display name.
    static engine::Json Person(const std::string& id, engine::Json name) {
        return {{"playerId", id}, {"displayName", name}, {"avatarUrl", nullptr}};
    }
    void SetUp() override {
        FriendsScene::SetUp();
        // Runs after the base SetUp() and overwrites its handler for the same operation. The lists
        // are read at the moment of the request, so a change shows at the next look and not
        // before.
        backend->handlers["friends/requests"] = [this](const engine::Json&) {
            return platform::BackendResult{std::nullopt,
                                           {{"incoming", incoming}, {"outgoing", outgoing}}};
        };
        backend->handlers["friends"] = [this](const engine::Json&) {
            return platform::BackendResult{std::nullopt, {{"friends", friendsList}}};
        };
    }
    // The watch is wired before the sign-in, because the first look belongs to the sign-in and its
    // result must have a badge and a notice to go to. The friends list stays closed.
    void SignIn() {
        Start();
        Build();
        watch = world.CreateObject("Watch")->AddComponent<Menu::FriendRequestWatch>();
        badge = world.CreateObject("Badge");
        badgeCount = world.CreateObject("Count", badge)->AddComponent<engine::Text>();
        notice = world.CreateObject("Notice")->AddComponent<engine::Button>();
        noticeText =
            world.CreateObject("Text", &notice->GetGameObject())->AddComponent<engine::Text>();
        watch->Wire(badge, badgeCount, notice, noticeText);
        group->Hide(false, nullptr);
        PokerBackendManager::Instance()->LogInAsGuest("Me", nullptr);
        ASSERT_TRUE(world.RunUntil([&] { return SignedIn(); }, 2, 0.05));
    }
    // A hidden notice reads as an empty text, whatever its widget still holds. One comparison then
    // covers both whether it shows and what it says; the badge works the same way.
    std::string Notice() const {
        return notice->GetGameObject().ActiveSelf() ? noticeText->GetText() : "";
    }
    std::string Badge() const { return badge->ActiveSelf() ? badgeCount->GetText() : ""; }
};

TEST_F(WatchScene, IncomingRequestsShowOnTheBadgeAndNewOnesAreAnnouncedOnce) {
    // Waiting before the sign-in, so the very first look already has something to announce. Having
    // no name, the player is announced by the id.
    incoming = {Person("I", nullptr)};
    SignIn();
    world.RunFor(0.2, 0.05);  // the sign-in's look
    EXPECT_EQ(Badge(), "1");
    EXPECT_EQ(Notice(), "I wants to be your friend");
    // Until the watch has asked again and heard the answer.
    auto nextLook = [&] {
        // The count is taken first and the wait is for a higher one, so a look already made is not
        // mistaken for the next. The limit is one period and a second more, and the last tenth of
        // a second lets the answer arrive.
        const int asked = backend->Count("friends/requests");
        ASSERT_TRUE(world.RunUntil([&] { return backend->Count("friends/requests") > asked; },
                                   Menu::FriendRequestWatch::POLL_SECONDS + 1, 0.05));
        world.RunFor(0.1, 0.05);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool nextLook;  // else the notice's time passes
        const char* badge;
        const char* notice;
    } steps[] = {
        {"the notice goes after its time", [] {}, false, "1", ""},
        {"the same request at the next look is not announced again", [] {}, true, "1", ""},
        {"a new one is", [&] { incoming.push_back(Person("J", "Jo")); }, true, "2",
         "Jo wants to be your friend"},
        {"answered elsewhere, they go from the badge", [&] { incoming = engine::Json::array(); },
         true, "", ""},
        {"several at once are counted",
         [&] {
             // Ten requests at once, added to a list the step before had emptied. The badge stops
             // at "9+", while the notice gives the full number.
             for (int i = 0; i < 10; ++i)
                 incoming.push_back(Person("K" + std::to_string(i), "Kay"));
         },
         true, "9+", "10 players want to be your friend"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        if (s.nextLook)
            nextLook();
        else
            world.RunFor(Menu::FriendRequestWatch::NOTICE_SECONDS + 0.1, 0.05);
        EXPECT_EQ(Badge(), s.badge);
        EXPECT_EQ(Notice(), s.notice);
    }
    // A tap on the notice opens the friends list.
    ASSERT_TRUE(notice->GetGameObject().ActiveSelf());
    // The click does two things, and both are checked: it opens the friends list and takes the
    // notice away before its time is over.
    notice->Click();
    EXPECT_TRUE(panel->Showing());
    EXPECT_FALSE(notice->GetGameObject().ActiveSelf());
}

TEST_F(WatchScene, AnAcceptedRequestIsAnnouncedAndTheOpenListLoadsAgain) {
    // Two requests with different fates. Both will leave the outgoing list, and only the list of
    // friends can tell the accepted one from the declined one.
    outgoing = {Person("O", "Oz"), Person("D", "Dee")};
    SignIn();
    main->OnClickFriends();
    ASSERT_TRUE(world.RunUntil([&] { return panel->Tiles().size() == 2; }, 1, 0.05));
    using Kind = Menu::FriendTileUI::Kind;
    auto kinds = [&] {
        std::vector<Kind> k;
        for (auto* t : panel->Tiles()) k.push_back(t->GetKind());
        return k;
    };
    // Oz accepts and Dee declines, both on their own screens; with the list open the game looks
    // again within a few seconds.
    outgoing = engine::Json::array();
    // Dee appears in neither list now, so nothing may be said about her. Only Oz is both gone from
    // the requests and found among the friends.
    friendsList = {Person("O", "Oz")};
    // Taken before the change, so the checks below count only what the acceptance causes and not
    // the load that opened the list.
    const int loads = backend->Count("friends");
    world.RunFor(Menu::FriendRequestWatch::OPEN_LIST_POLL_SECONDS + 0.2, 0.05);
    EXPECT_EQ(Notice(), "Oz accepted your friend request");
    EXPECT_EQ(statusTxt->GetText(), "Oz accepted your friend request");  // the list says it too
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Friend}));
    EXPECT_EQ(panel->Tiles()[0]->GetUser().Name(), "Oz");
    // One look for the acceptance and one load of the list.
    EXPECT_EQ(backend->Count("friends"), loads + 2);

    // Nothing changes: the list stays as it is.
    world.RunFor(Menu::FriendRequestWatch::OPEN_LIST_POLL_SECONDS + 0.2, 0.05);
    // A look that finds the requests unchanged asks for nothing more. The friends are requested
    // again only when an outgoing request has gone.
    EXPECT_EQ(backend->Count("friends"), loads + 2);
}

TEST_F(WatchScene, TheBackendIsAskedEveryHalfMinuteAndOftenerWhileTheListIsOpen) {
    SignIn();
    world.RunFor(0.2, 0.05);
    const int first = backend->Count("friends/requests");
    EXPECT_EQ(first, 1);  // at the sign-in
    // Each look is due a period after the answer to the one before; the counts are read between
    // two looks, never at one.
    world.RunFor(3 * Menu::FriendRequestWatch::POLL_SECONDS + 2.5, 0.05);
    // Three periods have passed and each brought one look. The extra 2.5 seconds make up for the
    // small delay of each answer and stop the clock well before the fourth.
    EXPECT_EQ(backend->Count("friends/requests"), first + 3);
    main->OnClickFriends();  // its own load, and the watch's looks at the shorter period
    world.RunFor(6 * Menu::FriendRequestWatch::OPEN_LIST_POLL_SECONDS + 2.5, 0.05);
    // Adds up as the three looks so far, one request from the panel's own load, and six looks at
    // the shorter period.
    EXPECT_EQ(backend->Count("friends/requests"), first + 3 + 1 + 6);
    // Signed out, nobody asks.
    panel->Hide(false, nullptr);
    PokerBackendManager::Instance()->LogOut();
    // Read after the sign-out, so a request already sent is not held against the watch. Two full
    // periods must then pass without another.
    const int before = backend->Count("friends/requests");
    world.RunFor(2 * Menu::FriendRequestWatch::POLL_SECONDS, 0.05);
    EXPECT_EQ(backend->Count("friends/requests"), before);
    EXPECT_EQ(Badge(), "");
}

}  // namespace
