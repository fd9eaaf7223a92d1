// A person's game, headless: the menu, a click on single player, then a whole table played by
// clicking the controls the turn offers, with the pot, the balances, the coin wallet and the banner
// followed along the way. The window draws off-screen, so the moments a player would look at are
// kept as pictures in build/screenshots/ (named play_*, apart from the other screenshot tests,
// which run at the same time).
#include <gtest/gtest.h>

#include <filesystem>

#include "account/resource_manager.h"
#include "app/game_start.h"
#include "engine/button.h"
#include "engine/log.h"
#include "engine/rect_transform.h"
#include "engine/slider.h"
#include "engine/ui_events.h"
#include "platform/sdl/game_window.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "table/game_dealer.h"
#include "table_ui/game_player_controller.h"
#include "table_ui/ui_manager.h"
#include "window_fixture.h"

namespace {

using namespace ZidoDizi;
using window_test::DT;

class Play : public window_test::WindowTest<> {
  protected:
    void SetUp() override {
        OpenWindow();
        if (HasFatalFailure()) return;
        app::PrepareWorld(world, *window, MAIN_MENU_SCENE);
        Frames(3);
    }

    engine::GameObject* Control(const char* name) {
        auto* controls = GamePlayerController::Instance();
        if (!controls) return nullptr;
        auto* o = controls->GetGameObject().FindChild(name);
        return o && o->ActiveInHierarchy() ? o : nullptr;
    }
    Player* Me() {
        auto* driver = LevelManager::Instance();
        return driver ? driver->MyPlayer() : nullptr;
    }
    std::string Banner() {
        auto* banner = Named("Banner");
        if (!banner || !banner->ActiveInHierarchy()) return "";
        return banner->GetComponent<engine::Text>()->GetText();
    }
};

// A pointer held down over several frames, as a hand on a mouse does, rather than a tap.
TEST_F(Play, RaisingWithTheMouseNeverFoldsTheSeat) {
    Tap(Named("LogInGroupPanel")->FindChild("Box")->FindChild("X"));
    Frames(10);
    Tap(Named("MainMenuPanel")->FindChild("Single Player"));
    ASSERT_TRUE(Until([&] { return Me() != nullptr; }, 2));
    auto centre = [](engine::GameObject* o) {
        return o->GetComponent<engine::RectTransform>()->WorldRect().Center();
    };
    auto press = [&](engine::Vec2 from, engine::Vec2 to, int frames) {
        world.GetInput().QueuePointerDown(from);
        Frames(1);
        for (int i = 1; i <= frames; ++i) {
            const float t = static_cast<float>(i) / frames;
            world.GetInput().QueuePointerMove(
                {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            Frames(1);
        }
        world.GetInput().QueuePointerUp(to);
        Frames(1);
    };
    // Ways a hand goes about a raise: a slow click, a double click, a drag of the slider that
    // ends over Fold, a drag past the slider's end, a press on the slider while it still opens.
    enum class Way { SlowClick, DoubleClick, DragOntoFold, DragPastTheEnd, PressWhileOpening };
    int turns = 0;
    // The drag past the end bets every chip: it comes last, as the seat may be out after it.
    for (Way way : {Way::SlowClick, Way::DoubleClick, Way::DragOntoFold, Way::PressWhileOpening,
                    Way::DragPastTheEnd}) {
        SCOPED_TRACE(static_cast<int>(way));
        ASSERT_TRUE(Until(
            [&] {
                return Control("Fold") && (Control("Rise") || Control("Raise")) &&
                       Me()->RoundStatus() != PlayerRoundStatus::Folded;
            },
            900));
        ++turns;
        engine::GameObject* raise = Control("Rise") ? Control("Rise") : Control("Raise");
        const engine::Vec2 at = centre(raise);
        const float started = GameDealer::Instance()->TurnTimeElapsed();
        engine::GameObject* group = Control("SliderGroup");
        ASSERT_NE(group, nullptr);
        auto slider = [&] { return group->FindChild("Slider"); };
        if (way == Way::PressWhileOpening) {
            world.GetInput().QueueClick(at);
            Frames(1);  // the group has only begun to grow
            press(centre(slider()), centre(slider()), 2);
        } else {
            press(at, at, way == Way::SlowClick ? 8 : 1);
        }
        ASSERT_TRUE(Until([&] { return slider()->ActiveInHierarchy(); }, 1));
        const engine::Rect track = slider()->GetComponent<engine::RectTransform>()->WorldRect();
        const engine::Vec2 knob{track.x + 2, track.y + track.height / 2};
        if (way == Way::DoubleClick) press(at, at, 1);  // the second click confirms
        if (way == Way::DragOntoFold) press(knob, centre(Control("Fold")), 10);
        if (way == Way::DragPastTheEnd) press(knob, {track.x + track.width + 60, knob.y}, 10);
        if (Control("Fold")) {
            EXPECT_EQ(Me()->RoundStatus(), PlayerRoundStatus::Playing);
            EXPECT_TRUE(Me()->Turning());
            press(at, at, 3);  // "Confirm"
        }
        // The move goes to the table service and back before the turn ends.
        EXPECT_TRUE(Until([&] { return !Control("Fold"); }, 1));
        ASSERT_TRUE(Me()->LastTurnAction().has_value());
        EXPECT_NE(Me()->LastTurnAction()->type, TurnActionType::Fold);
        EXPECT_NE(Me()->RoundStatus(), PlayerRoundStatus::Folded);
        EXPECT_LT(GameDealer::Instance()->TurnTimeElapsed() - started, 3.0f);
        // Fold the rest of this game, so that the next way starts a fresh one.
        while (Me()->Status() == PlayerStatus::Playing &&
               Me()->RoundStatus() != PlayerRoundStatus::Folded &&
               !GameDealer::Instance()->WinnerList()) {
            if (Control("Fold")) Tap(Control("Fold"));
            Frames(1);
        }
    }
    EXPECT_EQ(turns, 5);
}

TEST_F(Play, AWholeTableFromTheMenuByTapping) {
    // A first launch: the sign-in choice is up; close it and start single player.
    Picture("play_menu_first_launch.png");
    Tap(Named("LogInGroupPanel")->FindChild("Box")->FindChild("X"));
    Frames(10);
    Picture("play_menu.png");
    const int wallet = [] { return ResourceManager::Coins(); }();
    Tap(Named("MainMenuPanel")->FindChild("Single Player"));
    ASSERT_TRUE(Until([&] { return Me() != nullptr; }, 2));
    EXPECT_EQ(world.ActiveScene(), TABLE_SCENE);

    int myTurns = 0, pictures = 0;
    int completed = 0;
    {
        GameDealer::Instance()->GameCompleted.Subscribe([&] { ++completed; });
    }
    bool sawCountdown = false, showdownShot = false;
    for (int game = 0; game < 6 && Me()->Status() != PlayerStatus::GameOver; ++game) {
        const int before = completed;
        ASSERT_TRUE(Until(
            [&] {
                if (Banner().find("Game Starting in") != std::string::npos) sawCountdown = true;
                if (completed > before) return true;
                return Control("Fold") != nullptr;
            },
            600));
        while (completed == before) {
            if (!Control("Fold")) {
                ASSERT_TRUE(Until([&] { return completed > before || Control("Fold"); }, 600));
                continue;
            }
            ++myTurns;
            auto* dealer = GameDealer::Instance();
            const float pot = dealer->TotalBet();
            const int balance = Me()->PlayerBalance();
            int paid = 0;
            const char* slid = Control("Rise") ? "Rise" : Control("Raise") ? "Raise" : nullptr;
            if (slid && pictures == 0) {
                // Open the slider, move it, confirm: a bet (or raise) of the chosen amount.
                Tap(Control(slid));
                ASSERT_TRUE(Until(
                    [&] {
                        return Control("SliderGroup") &&
                               Control("SliderGroup")->FindChild("Slider")->ActiveInHierarchy();
                    },
                    2));
                auto* slider =
                    Control("SliderGroup")->FindChild("Slider")->GetComponent<engine::Slider>();
                const engine::Rect r = slider->GetComponent<engine::RectTransform>()->WorldRect();
                world.GetInput().QueuePointerDown({r.x + 2, r.y + r.height / 2});
                world.GetInput().QueuePointerMove({r.x + r.width * 0.25f, r.y + r.height / 2});
                world.GetInput().QueuePointerUp({r.x + r.width * 0.25f, r.y + r.height / 2});
                Frames(1);
                Picture("play_table_betting.png");
                ++pictures;
                paid = GamePlayerController::Instance()->CurrentBet();
                EXPECT_GT(paid, dealer->MinBet());
                Tap(Control(slid));  // now "Confirm"
            } else if (Control("Bet")) {
                paid = dealer->MinBet();
                Tap(Control("Bet"));
            } else if (Control("Call")) {
                paid = dealer->CurrentBet();
                Tap(Control("Call"));
            } else {
                paid = balance;
                Tap(Control("All In"));
            }
            // The turn is over once the table service has the move.
            EXPECT_TRUE(Until([&] { return !Control("Fold"); }, 1));
            EXPECT_EQ(Me()->PlayerBalance(), balance - paid);
            EXPECT_EQ(dealer->TotalBet(), pot + static_cast<float>(paid));
            EXPECT_EQ(ResourceManager::Coins(), wallet + Me()->PlayerBalance() - 5000);
        }
        // A showdown: the winner's hand name under its seat.
        Frames(5);
        const auto& winners = GameDealer::Instance()->WinnerList();
        if (!showdownShot && winners && winners->winType != Model::HandType::None) {
            Picture("play_table_showdown.png");
            showdownShot = true;
        }
        EXPECT_EQ(ResourceManager::Coins(), wallet + Me()->PlayerBalance() - 5000);
        auto* pot = Named("Pot")->GetComponent<engine::Text>();
        EXPECT_EQ(pot->GetText(), UIManager::PotText(GameDealer::Instance()->TotalBet()));
    }
    EXPECT_GT(myTurns, 0);
    EXPECT_GE(pictures, 1);
    EXPECT_TRUE(sawCountdown);

    // Never folding, until the table is over (out of chips, or nobody left to play against):
    // the game-over panel, and its button back to the menu.
    ASSERT_TRUE(Until(
        [&] {
            for (const char* move : {"All In", "Call", "Bet"})
                if (auto* control = Control(move)) {
                    Tap(control);
                    break;
                }
            return Named("GameOverPanel") && Named("GameOverPanel")->ActiveSelf();
        },
        20000));
    Frames(15);
    Picture("play_table_game_over.png");
    Tap(Named("GameOverPanel")->FindChild("Box")->FindChild("Back to Menu"));
    Frames(2);
    EXPECT_EQ(world.ActiveScene(), MAIN_MENU_SCENE);
}

}  // namespace

// A player who walks away is folded turn after turn by the timer and stays at the table; with no
// ante the stored wallet is what it was.
TEST_F(Play, AnIdlePlayerStaysSeatedAndKeepsTheStoredBalance) {
    Tap(Named("LogInGroupPanel")->FindChild("Box")->FindChild("X"));
    Frames(10);
    const int wallet = ResourceManager::Coins();
    Tap(Named("MainMenuPanel")->FindChild("Single Player"));
    ASSERT_TRUE(Until([&] { return Me() != nullptr; }, 2));
    int completed = 0;
    {
        GameDealer::Instance()->GameCompleted.Subscribe([&] { ++completed; });
    }
    const double idleSeconds = 300;  // a game with the computer seats thinking lasts about 90 s
    Until([] { return false; }, idleSeconds);
    EXPECT_EQ(world.ActiveScene(), TABLE_SCENE);
    EXPECT_GE(completed, 2);
    EXPECT_EQ(ResourceManager::Coins(), wallet);
}
