// What a person sees when a game is settled, at the window sizes the screenshots cover: a line in
// the middle of the table naming each winner, the chips and the hand, no bet left lying on the
// felt, and the line gone once the next game deals.
#include <gtest/gtest.h>

#include "app/game_start.h"
#include "engine/image.h"
#include "engine/text.h"
#include "session/game_manager.h"
#include "session/level_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table_ui/game_player_controller.h"
#include "table_ui/game_result_text.h"
#include "window_fixture.h"

namespace {

using namespace ZidoDizi;

struct Size {
    int width, height;
};

class Settlement : public window_test::WindowTest<::testing::TestWithParam<Size>> {
  protected:
    void SetUp() override {
        OpenWindow(GetParam().width, GetParam().height);
        if (HasFatalFailure()) return;
        app::PrepareWorld(world, *window, MAIN_MENU_SCENE);
        Frames(3);
    }
    std::string SizeName() const {
        return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);
    }
    engine::GameObject* Control(const char* name) {
        auto* controls = GamePlayerController::Instance();
        auto* o = controls ? controls->GetGameObject().FindChild(name) : nullptr;
        return o && o->ActiveInHierarchy() ? o : nullptr;
    }
    std::vector<Player*> Seats() {
        std::vector<Player*> seats;
        if (auto* driver = LevelManager::Instance())
            for (const auto& p : driver->Players())
                if (p) seats.push_back(p.Get());
        return seats;
    }
    engine::GameObject* Result() { return Named("GameResult"); }
};

TEST_P(Settlement, TheWinnersAreNamedAndNoBetIsLeftOnTheFelt) {
    Tap(Named("LogInGroupPanel")->FindChild("Box")->FindChild("X"));
    Frames(10);
    Tap(Named("MainMenuPanel")->FindChild("Single Player"));
    ASSERT_TRUE(Until([&] { return LevelManager::Instance() != nullptr; }, 2));
    int completed = 0;
    GameDealer::Instance()->GameCompleted.Subscribe([&] { ++completed; });
    ASSERT_FALSE(Result()->ActiveSelf());

    bool showdown = false, uncontested = false;
    for (int game = 0; game < 12 && !(showdown && uncontested); ++game) {
        SCOPED_TRACE("game " + std::to_string(game + 1));
        const int before = completed;
        // The human seat stays in the game to the end now and then, so that showdowns come.
        ASSERT_TRUE(Until(
            [&] {
                if (auto* call = Control(game % 2 ? "Call" : "Fold")) Tap(call);
                return completed > before;
            },
            600));
        Frames(2);  // every seat display has drawn the settlement
        const auto seats = Seats();
        const auto winners = WinnersOf({seats.begin(), seats.end()});
        ASSERT_FALSE(winners.empty());
        ASSERT_TRUE(Result()->ActiveSelf());
        // Who won, how much and how, on two lines that fit between the cards at the sides.
        const std::string text = Result()->GetComponent<engine::Text>()->GetText();
        EXPECT_EQ(text, GameResultText(winners, "\n"));
        const bool shown = winners.front().handType != Model::HandType::None;
        EXPECT_NE(text.find(shown ? "\nwith " + HandInWords(*winners.front().hand)
                                  : ",\neverybody else folded"),
                  std::string::npos)
            << text;
        // The pot is paid: a seat's place shows its winning hand's name or nothing, never a bet.
        for (Player* seat : seats) {
            auto* backing = seat->GetPlayerAdapter()->GetGameObject().FindChild("BetBacking");
            auto* bet = backing->FindChild("Bet")->GetComponent<engine::Text>();
            const bool visible =
                bet->GetGameObject().ActiveInHierarchy() && !bet->GetText().empty();
            const auto& result = seat->PlayerGameResult();
            const bool named = result && result->isWin && shown;
            EXPECT_EQ(visible, named) << seat->PlayerName() << ": " << bet->GetText();
            if (named) {
                EXPECT_EQ(bet->GetText(), Model::HandTypeName(result->handType));
            }
            EXPECT_EQ(backing->GetComponent<engine::Image>()->Enabled(), named)
                << seat->PlayerName();
        }
        if (shown && !showdown) Picture("settlement_showdown_" + SizeName() + ".png");
        if (!shown && !uncontested) Picture("settlement_uncontested_" + SizeName() + ".png");
        (shown ? showdown : uncontested) = true;
        // Gone once the next game deals its cards.
        ASSERT_TRUE(Until([&] { return GameDealer::Instance()->Playing(); }, 30));
        EXPECT_FALSE(Result()->ActiveSelf());
    }
    EXPECT_TRUE(showdown);
    EXPECT_TRUE(uncontested);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Settlement,
                         ::testing::Values(Size{1280, 720}, Size{960, 540}), [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
