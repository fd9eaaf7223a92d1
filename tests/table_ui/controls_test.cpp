/*
 * Checks the betting controls and the table's text lines against a running table. The panel tests
 * build one set of buttons and a slider, seat two players and make one of them the local player.
 * The panel then opens, either directly or because that player's turn starts, and the tests
 * compare its buttons, labels and slider range with the pot, the bet owed and the balance. Clicks
 * go the other way: a press must end up as the player's last turn action and close the panel. The
 * last two tests cover the screen's pot, bet and countdown texts.
 */
#include <functional>

#include "account/pref_manager.h"
#include "engine/rect_transform.h"
#include "table/table_fixture.h"
#include "table_ui/game_player_controller.h"
#include "table_ui/ui_manager.h"

namespace {

using namespace tabletest;

// Keeps pointers to the wired controls beside the table fixture, so a test can move the slider or
// press a button the way a user would and then ask the panel what it made of it.
struct Controls : TableFixture {
    GamePlayerController* panel = nullptr;
    engine::Slider* slider = nullptr;
    // Filled by MakePanel under the names the tests use. Indexing with a name that was never added
    // inserts a null pointer, so MakePanel must run first and the names must match exactly.
    std::map<std::string, engine::Button*> buttons;

    GamePlayerController* MakePanel() {
        // Held until the function returns, so creating the objects, wiring them and switching the
        // panel off all happen inside one build scope.
        engine::World::BuildScope build(world);
        engine::GameObject* o = world.CreateObject("Controls");
        panel = o->AddComponent<GamePlayerController>();
        GamePlayerController::Controls c{};
        // Gives each button a child text, which is what Label reads back, and files the button
        // under the same name as its object.
        auto button = [&](const char* name) {
            engine::GameObject* b = world.CreateObject(name, o);
            world.CreateObject("Label", b)->AddComponent<engine::Text>();
            return buttons[name] = b->AddComponent<engine::Button>();
        };
        c.betRiseButton = button("betRise");
        c.betButton = button("bet");
        c.raiseButton = button("raise");
        c.foldButton = button("fold");
        c.callButton = button("call");
        c.allInButton = button("allIn");
        engine::GameObject* group = world.CreateObject("Group", o);
        c.riseSliderGroup = group->AddComponent<engine::RectTransform>();
        // The slider test waits for the opened group to reach exactly this height, so the two
        // numbers must change together.
        c.expandedSliderHeight = 120;
        slider = c.betSlider = world.CreateObject("Slider", group)->AddComponent<engine::Slider>();
        c.betTxt = world.CreateObject("Amount", group)->AddComponent<engine::Text>();
        panel->Wire(c);
        // The panel starts hidden. A test then opens it by SetActive or by starting a turn, and
        // the choices it reads come from that opening.
        o->SetActive(false);
        return panel;
    }
    // Joins the names of the active buttons with single spaces in the fixed order of this list, so
    // the expected strings must use the same order, such as "fold call raise".
    std::string Offered() {
        std::string out;
        for (const char* n : {"fold", "bet", "betRise", "call", "raise", "allIn"})
            if (buttons[n]->GetGameObject().ActiveSelf())
                out += std::string(out.empty() ? "" : " ") + n;
        return out;
    }
    // The true argument makes the search include inactive objects. The standard betting test needs
    // that: in its last turn it reads the call label while only fold and allIn are offered.
    std::string Label(const char* n) {
        return buttons[n]->GetGameObject().GetComponentInChildren<engine::Text>(true)->GetText();
    }
};

TEST_F(Controls, TheChoicesOfferedFollowThePotTheCurrentBetAndTheBalance) {
    struct Case {
        const char* name;
        int balance;
        int opponentBet;  // 0: nobody has bet yet
        std::string offered;
        float sliderMin, sliderMax;
    };
    // With no bet the slider runs from 100 to the balance rounded down to a hundred, so 1250 gives
    // 1200. With a bet it starts at that bet. Once the balance is no more than the bet, only
    // folding or going all in remains and both ends sit at the bet, even for a balance of 400
    // against 500.
    const Case cases[] = {
        {"nobody has bet", 1250, 0, "fold bet betRise", 100, 1200},
        {"a bet the balance covers", 5000, 300, "fold call raise", 300, 5000},
        {"a bet equal to the balance", 500, 500, "fold allIn", 500, 500},
        {"a bet above the balance", 400, 500, "fold allIn", 500, 500},
    };
    MakePanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One panel serves all the cases, so the seat list is emptied to give each case just its
        // own two players.
        seats.clear();
        Player* other = AddSeat("other");
        Player* me = AddSeat("me", c.balance);
        Start();
        // With the dealer's routines stopped, the bet and the balance stay as the next lines set
        // them.
        dealer->StopAllRoutines();
        if (c.opponentBet) other->Bet(c.opponentBet);
        PlayerExtensions::SetAsLocalPlayer(*me);
        // Set again after Start, so that the case's balance holds exactly whatever the start of
        // the game did to it.
        me->SetPlayerBalance(c.balance);
        // Comes after the bet and the balance because the expectations follow without a world
        // step: opening the panel has to work out the choices at once.
        panel->SetActive(true);
        EXPECT_EQ(Offered(), c.offered);
        EXPECT_EQ(slider->MinValue(), c.sliderMin);
        EXPECT_EQ(slider->MaxValue(), std::max(c.sliderMin, c.sliderMax));
        EXPECT_EQ(panel->CurrentBet(), static_cast<int>(c.sliderMin));
        EXPECT_FALSE(panel->ShowingBetGroup());
        // Hides the panel so that the next case opens it afresh and the choices are worked out
        // again.
        panel->SetActive(false);
    }
}

TEST_F(Controls, TheSliderStepsByTheMinimumBetAndTheSecondPressConfirms) {
    MakePanel();
    Player* me = AddSeat("me", 1250);
    AddSeat("other");
    Start();
    // No dealer routine may move the turn on, as the test starts the turn by hand.
    dealer->StopAllRoutines();
    PlayerExtensions::SetAsLocalPlayer(*me);
    me->SetPlayerBalance(1250);
    me->StartTurn();
    ASSERT_TRUE(panel->Active());
    // Slider values in between become multiples of 100: 349.7 reads as 300 here, and 640 is sent
    // as 600 below.
    slider->SetValue(349.7f);
    EXPECT_EQ(panel->CurrentBet(), 300);

    buttons["betRise"]->Click();  // first press opens the slider
    EXPECT_TRUE(panel->ShowingBetGroup());
    EXPECT_EQ(Label("betRise"), "Confirm");
    // About twelve frames, enough for the group to grow to its full height.
    world.RunFor(0.2, 1.0 / 60);
    EXPECT_EQ(panel->GetGameObject()
                  .FindChild("Group")
                  ->GetComponent<engine::RectTransform>()
                  ->SizeDelta()
                  .y,
              120);
    // The first press must not send anything, so the turn is still open.
    EXPECT_TRUE(me->Turning());
    slider->SetValue(640);
    buttons["betRise"]->Click();  // the second sends the amount
    EXPECT_EQ(me->LastTurnAction(), (TurnAction{TurnActionType::Bet, 600}));
    EXPECT_FALSE(panel->Active());  // the turn is over

    // Reopening with nothing to bet locks the slider. It also shows that the label went back from
    // "Confirm" to "Rise" after the confirmed bet.
    me->SetPlayerBalance(0);
    panel->SetActive(true);
    EXPECT_FALSE(slider->Interactable());
    EXPECT_EQ(Label("betRise"), "Rise");
}

// Under the standard betting the controls answer what this seat owes: a check when it owes
// nothing, and a raise slider from the least raise up to the whole balance.
TEST_F(Controls, UnderTheStandardBettingTheyOfferWhatTheSeatOwes) {
    MakePanel();
    Player* me = AddSeat("me");
    Player* other = AddSeat("other");
    PlayerExtensions::SetAsLocalPlayer(*me);
    me->SetPlayerBalance(450);
    // The fixed deck settles who opens: the second seat in round 1 and the first in round 2. So
    // the other player bets 100 first, this seat checks first in round 2, and then the 400 comes.
    dealer->stacked = Deck(STANDARD_DECK);
    dealer->SetRuleSet(Rules::RuleSet::Standard);
    Script(other).script = {Bet(100), Bet(400)};
    Start();
    ASSERT_TRUE(dealer->RunsRules());
    struct Turn {
        const char* when;
        std::string offered;
        const char* callLabel;
        float sliderMin, sliderMax;
        const char* press;
        TurnAction done;
    };
    // The balance goes from 450 to 350 with the call. The slider's top is then 350, not rounded to
    // a hundred. Against a bet of 400 both ends of the slider are the balance of 350, where the
    // other betting rules would put them at the bet.
    const Turn turns[] = {
        // The least raise adds the 100 bet again to the 100 owed.
        {"a bet of 100 to call",
         "fold call raise",
         "Call",
         200,
         450,
         "call",
         {TurnActionType::Call, 100}},
        {"nothing to call",
         "fold betRise call",
         "Check",
         100,
         350,
         "call",
         {TurnActionType::Check, 0}},
        {"a bet of 400 with 350 left",
         "fold allIn",
         "Call",
         350,
         350,
         "fold",
         {TurnActionType::Fold, 0}},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.when);
        // Each press closes the panel at once, as checked at the end of the loop, so this waits
        // for the seat's next turn and can't match the one just played.
        ASSERT_TRUE(world.RunUntil([&] { return panel->Active(); }, 60, DT));
        EXPECT_EQ(Offered(), t.offered);
        EXPECT_EQ(Label("call"), t.callLabel);
        EXPECT_EQ(slider->MinValue(), t.sliderMin);
        EXPECT_EQ(slider->MaxValue(), t.sliderMax);
        EXPECT_EQ(panel->CurrentBet(), static_cast<int>(t.sliderMin));
        buttons[t.press]->Click();
        EXPECT_EQ(me->LastTurnAction(), t.done);
        EXPECT_FALSE(panel->Active());
    }
    ASSERT_TRUE(PlayToTheEnd());
    // Only the call cost chips: 450 less 100, as the check and the fold are free.
    EXPECT_EQ(me->PlayerBalance(), 350);
}

// The standard raise slider never asks for less than the least raise, and its top is the whole
// balance however odd, which goes all in.
TEST_F(Controls, TheStandardSliderKeepsToTheLeastRaiseAndTopsAtTheWholeBalance) {
    MakePanel();
    Player* me = AddSeat("me");
    Player* other = AddSeat("other");
    PlayerExtensions::SetAsLocalPlayer(*me);
    me->SetPlayerBalance(1250);
    dealer->stacked = Deck(STANDARD_DECK);
    dealer->SetRuleSet(Rules::RuleSet::Standard);
    Script(other).script = {Bet(150)};
    Start();
    ASSERT_TRUE(world.RunUntil([&] { return panel->Active(); }, 60, DT));
    // Values between the ends become multiples of 100, but the top is kept as it is: 1240 gives
    // 1200 while 1250 stays 1250.
    const struct Case {
        float value;
        int amount;
    } cases[] = {{300, 300}, {349.7f, 300}, {1240, 1200}, {1250, 1250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        slider->SetValue(c.value);
        EXPECT_EQ(panel->CurrentBet(), c.amount);
    }
    EXPECT_EQ(slider->MinValue(), 300);  // 150 owed and a raise of 150 at least
    // The loop left the slider at 1250. The first press opens the slider group and the second
    // confirms, and because the amount is the whole balance it is sent as all in and not as a
    // raise.
    buttons["raise"]->Click();
    buttons["raise"]->Click();
    EXPECT_EQ(me->LastTurnAction(), (TurnAction{TurnActionType::AllIn, 1250}));
}

// Under the standard betting each round's bet starts from nothing: the table's bet line shows the
// round's bet once there is one, and nothing before.
TEST_F(Controls, TheBetLineShowsTheRoundsBetUnderTheStandardBetting) {
    engine::GameObject* screen = world.CreateObject("Screen");
    auto* pot = world.CreateObject("Pot", screen)->AddComponent<engine::Text>();
    auto* bet = world.CreateObject("Bet", screen)->AddComponent<engine::Text>();
    UIManager::Panels panels{};
    panels.potTxt = pot;
    panels.currentBetTxt = bet;
    screen->AddComponent<UIManager>()->Wire(panels);
    Player* a = AddSeat("A");
    Player* b = AddSeat("B");
    dealer->stacked = Deck(STANDARD_DECK);  // B opens round 1, A round 2
    dealer->SetRuleSet(Rules::RuleSet::Standard);
    Script(a).script = {Call(), Bet(200)};
    Script(b).script = {Bet(100)};
    Start();
    // The stages belong to one running game, so their order matters. The pot adds up over the
    // rounds, 100, then 100 more from A's call, then 200 from A's bet, while the bet line starts
    // again in round 2.
    const struct Case {
        const char* when;
        std::function<bool()> reached;
        const char* pot;
        const char* bet;
    } cases[] = {
        {"B has bet in round 1", [&] { return b->LastTurnAction().has_value(); }, "Pot: $100",
         "Bet: $100"},
        {"A's turn in round 2", [&] { return a->Turning() && dealer->Round() == 2; }, "Pot: $200",
         ""},
        {"A has bet in round 2", [&] { return a->LastTurnAction()->type == TurnActionType::Bet; },
         "Pot: $400", "Bet: $200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(world.RunUntil(c.reached, 60, DT));
        // One more step after the stage is reached gives the screen a frame to update its texts.
        world.Step(DT);
        EXPECT_EQ(pot->GetText(), c.pot);
        EXPECT_EQ(bet->GetText(), c.bet);
    }
}

// A first argument of 0 gives the wording for the first game, and other values give "Next Game".
// Seconds are rounded up, so 4.2 shows 5 and 0.3 shows 1. The pot is written without a thousands
// separator.
TEST(TableScreenTexts, CountdownAndPot) {
    EXPECT_EQ(UIManager::CountdownText(0, 5), "Game Starting in 5");
    EXPECT_EQ(UIManager::CountdownText(3, 5), "Next Game Starting in 5");
    EXPECT_EQ(UIManager::CountdownText(1, 4.2f), "Next Game Starting in 5");
    EXPECT_EQ(UIManager::CountdownText(1, 0.3f), "Next Game Starting in 1");
    EXPECT_EQ(UIManager::PotText(1500), "Pot: $1500");
    EXPECT_EQ(UIManager::PotText(0), "Pot: $0");
}

}  // namespace
