#include <gtest/gtest.h>

#include <set>

#include "account/resource_manager.h"
#include "app/scenes.h"
#include "engine/rect_transform.h"
#include "menu/shared_ui_manager.h"
#include "session/game_manager.h"
#include "session/single_player/level_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table_ui/table_menu_panels.h"

namespace {

using namespace ZidoDizi;
using Driver = ZidoDizi::SinglePlayer::LevelManager;

struct SinglePlayerTable : ::testing::Test {
    static constexpr double DT = 1.0 / 30.0;
    engine::World world{11};
    engine::World::Scope scope{world};
    int completed = 0;

    void SetUp() override {
        app::RegisterScenes(world, {.autoplay = true});
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(DT);
    }
    Driver* Load() {
        GameManager::LoadTheGame(ResourceManager::RoomInfos().front().Id());
        world.Step(DT);
        world.Step(DT);
        auto* driver = dynamic_cast<Driver*>(LevelManager::Instance());
        GameDealer::Instance()->GameCompleted.Subscribe([this] { ++completed; });
        return driver;
    }
    bool UntilSettled() {
        const int before = completed;
        return world.RunUntil([&] { return completed > before; }, 600, DT);
    }
    std::vector<Player*> Seats(Driver* d) {
        std::vector<Player*> out;
        for (auto& p : d->Players()) out.push_back(p.Get());
        return out;
    }
};

TEST_F(SinglePlayerTable, SeatsTheHumanAndFourOpponentsAndStartsAtOnce) {
    const std::string own = ResourceManager::AvatarUrl();
    Driver* d = Load();
    ASSERT_NE(d, nullptr);
    const auto seats = Seats(d);
    ASSERT_EQ(seats.size(), 5u);
    std::set<std::string> avatars;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        EXPECT_EQ(seats[i]->PlayerName(), i == 0 ? "You" : "AI - " + std::to_string(i));
        EXPECT_EQ(seats[i]->Index(), static_cast<int>(i));
        EXPECT_EQ(seats[i]->PlayerBalance(), 5000);
        EXPECT_TRUE(seats[i]->GetPlayerAdapter()->Active());
        avatars.insert(seats[i]->AvatarUrl());
    }
    EXPECT_EQ(avatars.size(), 5u);
    EXPECT_EQ(seats[0]->AvatarUrl(), own);
    EXPECT_TRUE(seats[0]->LocalPlayer());
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Playing);  // no countdown before game one
    EXPECT_EQ(d->GameCount(), 1);
}

TEST_F(SinglePlayerTable, WithFewerAvatarsThanSeatsTheRestDrawFromAll) {
    ResourceManager::Instance()->SetAvatars({nullptr, nullptr});
    Driver* d = Load();
    for (auto* s : Seats(d)) {
        EXPECT_TRUE(s->AvatarUrl() == "local/0" || s->AvatarUrl() == "local/1") << s->AvatarUrl();
    }
}

TEST_F(SinglePlayerTable, ASeatBelowTheMinimumBetSitsOutTheNextGame) {
    Driver* d = Load();
    ASSERT_TRUE(UntilSettled());
    Player* short_ = Seats(d)[2];
    short_->SetPlayerBalance(50);
    world.RunFor(Driver::NEXT_GAME_WAIT + 0.1, DT);
    EXPECT_EQ(short_->Status(), PlayerStatus::Available);
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Starting);
    ASSERT_TRUE(world.RunUntil([&] { return d->GameCount() == 2; }, 10, DT));
    EXPECT_EQ(short_->Status(), PlayerStatus::GameOver);
    world.RunFor(4, DT);
    EXPECT_TRUE(short_->Cards().empty());
    EXPECT_FALSE(Seats(d)[1]->Cards().empty());
}

TEST_F(SinglePlayerTable, NoCountdownWhenTheHumanOrAllOpponentsAreOut) {
    for (bool humanOut : {true, false}) {
        SCOPED_TRACE(humanOut ? "human out" : "opponents out");
        Driver* d = Load();
        ASSERT_TRUE(UntilSettled());
        const auto seats = Seats(d);
        if (humanOut) {
            seats[0]->SetPlayerBalance(0);
        } else {
            for (std::size_t i = 1; i < seats.size(); ++i) seats[i]->SetPlayerBalance(0);
        }
        world.RunFor(Driver::NEXT_GAME_WAIT + 10, DT);
        EXPECT_EQ(d->CurrentState(), LevelManager::State::Playing);
        EXPECT_EQ(d->GameCount(), 1);
        EXPECT_EQ(seats[0]->Status(), humanOut ? PlayerStatus::GameOver : PlayerStatus::Available);
    }
}

TEST_F(SinglePlayerTable, RestartAfterConfirmationDealsAFreshTableAtTheSameStake) {
    Driver* d = Load();
    ASSERT_TRUE(UntilSettled());
    const std::string stake = GameManager::RoomInfo();
    world.CreateObject("Menu")
        ->AddComponent<ZidoDizi::SinglePlayer::MainMenuPanel>()
        ->OnClickRestart();
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    ASSERT_TRUE(popUp && popUp->Showing());
    EXPECT_EQ(popUp->MViewModel().Message, "You want to restart the game?");
    popUp->MViewModel().Buttons[1].Action();  // "Yes"
    world.Step(DT);
    world.Step(DT);
    Driver* fresh = dynamic_cast<Driver*>(LevelManager::Instance());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, d);
    EXPECT_EQ(GameManager::RoomInfo(), stake);
    for (auto* s : Seats(fresh)) EXPECT_EQ(s->PlayerBalance(), 5000);
}

}  // namespace
