/*
 * Checks the table scene, the pop-ups that ask before leaving and the settings that carry over to
 * a table, all by stepping a world by hand. The fixture brings each test to the main menu, and the
 * tests then load the first room's table when they need it. Clicks and keys are only queued, so a
 * step has to follow before their effect can be checked. Settings are changed in the menu before
 * the table is loaded, because the tests check what the next table picks up.
 */
#include <gtest/gtest.h>

#include <set>

#include "account/coin_text.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/scenes.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/toggle.h"
#include "engine/ui_events.h"
#include "menu/shared_ui_manager.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table_ui/player_ui.h"
#include "table_ui/turn_indicator.h"
#include "table_ui/ui_manager.h"

namespace {

using namespace ZidoDizi;
constexpr double DT = 1.0 / 30.0;

struct TableScreen : ::testing::Test {
    engine::World world{3};
    // Calls such as GameDealer::Instance() are given no world, so one has to be current while a
    // test runs. Declared after the world, the scope ends before the world is destroyed.
    engine::World::Scope scope{world};
    void SetUp() override {
        // The scenes have to be registered before one can be loaded by name, and the first-time
        // preference is set before the menu loads so that the menu starts with it.
        app::RegisterScenes(world, {});
        PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(DT);
    }
    // Needs at least one room, as it takes the front of the list. The frames after the load come
    // before any test looks for the table's objects.
    void Table() {
        GameManager::LoadTheGame(ResourceManager::RoomInfos().front().Id());
        world.RunFrames(3, DT);
    }
    std::vector<PlayerUI*> Displays() { return world.FindObjectsOfType<PlayerUI>(); }
};

TEST_F(TableScreen, SeatDisplaysShowDifferentPicturesAndTheWinnersHand) {
    Table();
    const auto displays = Displays();
    ASSERT_EQ(displays.size(), 5u);
    // The set holds sprite pointers, so two seats sharing one sprite would leave it with four
    // entries instead of five.
    std::set<const engine::Sprite*> photos;
    for (auto* d : displays) photos.insert(d->Photo()->GetSprite().get());
    EXPECT_EQ(photos.size(), 5u);

    Player* seat = displays[1]->GetPlayer();
    ASSERT_NE(seat, nullptr);
    // The result carries both 1200 and a hand type, and the label must show the name of the hand
    // rather than the number.
    seat->ApplyResult({true, 1200, Model::HandType::TwoPairs});
    world.Step(DT);
    auto* backing = seat->GetPlayerAdapter()->GetGameObject().FindChild("BetBacking");
    auto* bet = backing->FindChild("Bet")->GetComponent<engine::Text>();
    EXPECT_EQ(bet->GetText(), "TwoPairs");
    // The hand's name lies on a dark backing, so that white letters read over white cards.
    EXPECT_TRUE(backing->GetComponent<engine::Image>()->Enabled());
    EXPECT_LT(backing->GetComponent<engine::Image>()->GetColor().r, 0.2f);
    seat->ApplyResult({true, 0, Model::HandType::None});
}

TEST_F(TableScreen, BetsAndTheirAmountsLieClearOfEveryCardAndFace) {
    Table();
    // With a size given, the object's own rectangle is replaced by one of that size around the
    // same centre: a centre of (100, 50) with 30 by 30 gives a corner at (85, 35).
    auto rectOf = [](engine::GameObject* o, engine::Vec2 size = {0, 0}) {
        engine::Rect r = o->GetComponent<engine::RectTransform>()->WorldRect();
        if (size.x > 0) {
            const engine::Vec2 c = r.Center();
            r = {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
        }
        return r;
    };
    // The comparisons are strict, so rectangles that only touch do not overlap: one from 0 to 30
    // and one starting at 30 pass.
    auto overlap = [](const engine::Rect& a, const engine::Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
               b.y < a.y + a.height;
    };
    std::vector<std::pair<std::string, engine::Rect>> keepClear;  // cards and faces
    std::vector<std::pair<std::string, engine::Rect>> chips;      // stacks and amounts
    // Each seat adds six rectangles to keep clear, five cards and a photo, and three for its chips
    // and amount.
    for (auto* adapter : PlayerAdapterManager::Instance()->PlayerAdapters()) {
        engine::GameObject& view = adapter->GetGameObject();
        const std::string seat = view.Name() + " ";
        for (int k = 0; k < 5; ++k) {
            auto* card = view.FindChild("Card " + std::to_string(k));
            keepClear.push_back({seat + card->Name(), rectOf(card)});
        }
        keepClear.push_back({seat + "photo", rectOf(view.FindChild("Photo"))});
        chips.push_back({seat + "chip point", rectOf(view.FindChild("Chip Point"), {30, 30})});
        chips.push_back({seat + "bet", rectOf(view.FindChild("Chip Target"), {30, 30})});
        chips.push_back({seat + "amount", rectOf(view.FindChild("BetBacking"))});
    }
    // Every chip rectangle is held against the cards and photos of all seats, since a bet may also
    // slide over a neighbour's.
    for (const auto& [what, r] : chips)
        for (const auto& [clear, c] : keepClear)
            EXPECT_FALSE(overlap(r, c)) << what << " covers " << clear;
}

TEST_F(TableScreen, TheTurnTimerJumpsWhenFarBehindAndRunsOnItsOwnOtherwise) {
    Table();
    engine::GameObject* o = world.CreateObject("Timer");
    o->AddComponent<engine::Image>();
    auto* timer = o->AddComponent<TurnIndicator>();
    // A fresh timer is far behind a target of 2, so the next step jumps straight to it and does
    // not add its own 0.1 on top.
    timer->SetTargetProgressTime(2);
    world.Step(0.1);
    EXPECT_FLOAT_EQ(timer->ProgressTime(), 2);
    // Now the gap is only 0.5, so the timer ignores the target and advances by the step alone,
    // from 2 to 2.1.
    timer->SetTargetProgressTime(2.5f);
    world.Step(0.1);
    EXPECT_NEAR(timer->ProgressTime(), 2.1f, 1e-4);
    // The image empties as time passes: its fill is one minus the share of MaxTime used up.
    EXPECT_NEAR(timer->GetComponent<engine::Image>()->FillAmount(),
                1 - 2.1f / TurnIndicator::MaxTime(), 1e-4);
    // Switching the object off and on starts the timer again from zero, so a new turn does not
    // inherit the last one's progress.
    timer->GetGameObject().SetActive(false);
    timer->GetGameObject().SetActive(true);
    EXPECT_EQ(timer->ProgressTime(), 0);
}

TEST_F(TableScreen, BackAsksOnceBeforeLeaving) {
    Table();
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    world.GetInput().QueueKeyDown(engine::Key::Escape);
    world.Step(DT);
    ASSERT_TRUE(popUp->Showing());
    EXPECT_EQ(popUp->MViewModel().Message, "You want to leave the game?");
    // The text is swapped for a marker. If a second Escape asked again, it would overwrite the
    // marker with the question.
    popUp->SetMViewModel({"Other", "kept", {{"OK", nullptr, PopUpPanel::NORMAL_COLOR}}});
    // The key is released first so that the next key down counts as a new press.
    world.GetInput().QueueKeyUp(engine::Key::Escape);
    world.GetInput().QueueKeyDown(engine::Key::Escape);
    world.Step(DT);
    EXPECT_EQ(popUp->MViewModel().Message, "kept");  // no second pop-up over the first
}

TEST_F(TableScreen, TheExitButtonLiesOnTheTableAsksOnceAndQuits) {
    Table();
    engine::GameObject* exit = world.Find("Exit");
    ASSERT_NE(exit, nullptr);
    ASSERT_NE(exit->GetComponent<ExitButton>(), nullptr);
    EXPECT_EQ(exit->Parent(), world.Find("Table"));
    // On the screen, and the control a click there reaches: nothing of the table covers it.
    const engine::Rect r = exit->GetComponent<engine::RectTransform>()->WorldRect();
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 1280);
    EXPECT_LE(r.y + r.height, 720);
    // HandlerAt gives back a PointerHandler, so the button is compared as that base.
    EXPECT_EQ(engine::UiEvents::HandlerAt(world, r.Center()),
              static_cast<engine::PointerHandler*>(exit->GetComponent<engine::Button>()));

    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    world.GetInput().QueueClick(r.Center());
    world.Step(DT);
    ASSERT_TRUE(popUp->Showing());
    EXPECT_EQ(popUp->MViewModel().Title, "Exit?");
    EXPECT_EQ(popUp->MViewModel().Message, "Are you sure want to exit the game?");
    popUp->SetMViewModel({"Other", "kept", {{"OK", nullptr, PopUpPanel::NORMAL_COLOR}}});
    // Called directly, because a click at the button's place could land on the open pop-up
    // instead.
    exit->GetComponent<ExitButton>()->OnClicked();
    EXPECT_EQ(popUp->MViewModel().Message, "kept");  // no second pop-up over the first
    // While the pop-up shows, the button leaves it alone. It has to be hidden before the next
    // OnClicked can ask again and bring back the two buttons used below, as the marker has just
    // one.
    popUp->Hide(false, nullptr);

    exit->GetComponent<ExitButton>()->OnClicked();
    popUp->MViewModel().Buttons[0].Action();  // No
    EXPECT_FALSE(world.App().QuitRequested());
    // The pop-up's model still holds both buttons after No, so Yes can be run without asking
    // again.
    popUp->MViewModel().Buttons[1].Action();  // Yes
    EXPECT_TRUE(world.App().QuitRequested());
}

TEST_F(TableScreen, TheEightsSettingReachesTheNextTable) {
    auto* settings = world.Find("SettingsPanel", true)->GetComponent<SettingsPanel>();
    settings->Show(false, nullptr);
    auto* toggle = world.Find("IncludeEight", true)->GetComponent<engine::Toggle>();
    EXPECT_FALSE(toggle->IsOn());
    // A click on the words beside the box ticks it.
    auto* words = toggle->GetGameObject().FindChild("Label");
    ASSERT_NE(words, nullptr);
    world.GetInput().QueueClick(words->GetComponent<engine::RectTransform>()->WorldRect().Center());
    world.Step(DT);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(Settings::IncludeEight());
    Table();
    world.RunFor(3, DT);
    EXPECT_TRUE(GameDealer::Instance()->IncludeEight());
    // Eight to ace is seven ranks in four suits, which makes 28 cards.
    EXPECT_EQ(GameDealer::Instance()->CurrentGameCardsOrder().size(), 28u);
}

// The standard betting's box in the settings: a click sets the preference, the panel shows it
// again when it opens, and the next table plays it; a second click goes back to the seed's.
TEST_F(TableScreen, TheStandardBettingSettingIsRememberedAndReachesTheNextTable) {
    auto* settings = world.Find("SettingsPanel", true)->GetComponent<SettingsPanel>();
    settings->Show(false, nullptr);
    auto* toggle = world.Find("StandardRules", true)->GetComponent<engine::Toggle>();
    EXPECT_FALSE(toggle->IsOn());
    // The toggle is captured by reference, so after the menu is loaded again and the variable is
    // reassigned, the same lambda clicks the new box.
    auto click = [&] {
        auto* words = toggle->GetGameObject().FindChild("Label");
        ASSERT_NE(words, nullptr);
        world.GetInput().QueueClick(
            words->GetComponent<engine::RectTransform>()->WorldRect().Center());
        world.Step(DT);
    };
    click();
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(world.Prefs().GetString("RuleSet", ""), "standard");
    EXPECT_FALSE(Settings::IncludeEight());  // the other box is untouched

    settings->Hide(false, nullptr);
    // The box is cleared without telling the setting, so the preference stays as it was. If the
    // box is ticked after the panel opens again, the tick can only have come from the preference.
    toggle->SetIsOnWithoutNotify(false);
    settings->Show(false, nullptr);
    EXPECT_TRUE(toggle->IsOn());

    Table();
    world.RunFor(3, DT);
    auto* dealer = GameDealer::Instance();
    EXPECT_EQ(dealer->RuleSet(), Rules::RuleSet::Standard);
    // Has to hold before the next line reads through it. The rules are checked on the dealer and
    // again in the configuration its table plays by.
    ASSERT_TRUE(dealer->RulesTable());
    EXPECT_EQ(dealer->RulesTable()->config.rules, Rules::RuleSet::Standard);

    GameManager::LoadTheMainMenu();
    world.RunFrames(3, DT);
    // The panel and the box are looked up again, since the earlier pointers belong to the menu
    // that was left for the table.
    settings = world.Find("SettingsPanel", true)->GetComponent<SettingsPanel>();
    settings->Show(false, nullptr);
    toggle = world.Find("StandardRules", true)->GetComponent<engine::Toggle>();
    EXPECT_TRUE(toggle->IsOn());
    click();
    // Unticking stores the other rule set by name rather than removing the preference.
    EXPECT_EQ(world.Prefs().GetString("RuleSet", ""), "seed");
}

}  // namespace
