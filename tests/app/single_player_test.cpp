// The single-player table as the game plays it: a private table of the table service in this
// process (the one the game uses when it is not signed in to a server), on the tests' own clock,
// the human's seat played by the computer opponent's rules.
#include <gtest/gtest.h>

#include <set>

#include "../services/tables/table_harness.h"
#include "account/pref_manager.h"
#include "account/resource_manager.h"
#include "app/scenes.h"
#include "menu/shared_ui_manager.h"
#include "platform/local/local_tables.h"
#include "platform/realtime_auth.h"
#include "services/rooms/token_verifier.h"
#include "session/game_manager.h"
#include "session/single_player/level_manager.h"
#include "table/game_dealer.h"
#include "table/player_adapter.h"
#include "table_ui/table_menu_panels.h"
#include "table_ui/ui_manager.h"

namespace {

using namespace ZidoDizi;
using Driver = ZidoDizi::SinglePlayer::LevelManager;

constexpr double DT = 1.0 / 30.0;
constexpr const char* SECRET = "the secret of this test's tables, long enough";
constexpr std::int64_t NOW_UNIX = 1'700'000'000;
constexpr std::uint64_t SEED = 5;

struct SinglePlayerTable : ::testing::Test {
    // The service outlives the World, whose table client leaves its table as the World ends.
    Rules::Micros now = 0;
    std::unique_ptr<platform::local::LocalTables> tables;
    engine::World world{11};
    engine::World::Scope scope{world};
    int completed = 0;

    // `chips`: what a seat sits down with at the first stake level, when not its usual.
    void Open(std::optional<Rules::Chips> chips = std::nullopt) {
        app::RegisterScenes(world, {.autoplay = true});
        PrefManager::SetBool(PrefKeys::FIRST_TIME, false);
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(DT);
        services::tables::TableServiceConfig config;
        // The opponents' pictures are the game's own.
        config.fillers.clear();
        for (const auto& url : ResourceManager::AvatarUrls()) config.fillers.push_back({"f", url});
        const std::string stake = ResourceManager::RoomInfos().front().Id();
        for (auto& s : config.stakes)
            if (s.id == stake && chips) s.chips = *chips;
        tables = std::make_unique<platform::local::LocalTables>(platform::local::LocalTablesOptions{
            .tokenSecret = SECRET,
            .clock = [this] { return now; },
            // The account's picture is the one the player chose on this device.
            .profile = [](const std::string& user) -> std::optional<services::tables::Account> {
                return services::tables::Account{user, "Ann", ResourceManager::AvatarUrl()};
            },
            .unixSeconds = [] { return NOW_UNIX; },
            .config = config,
            // Seeded, so that every run plays the same games (a table of the system's chance can
            // go on for hours between two even stacks).
            .privateDecks = std::make_shared<services::tables::test::StackedDecks>(SEED),
            .privateChance = std::make_shared<services::tables::test::FixedChance>(SEED)});
        platform::TableClient::Install(world, tables->MakeClient(world));
        services::rooms::TokenVerifier issuer{SECRET};
        platform::SetRealtimeAuth(world, {"ann", "ann", issuer.Issue("ann", NOW_UNIX + 3600)});
    }
    void Frame() {
        now += static_cast<Rules::Micros>(DT * Rules::SECOND);
        tables->Tick();
        world.Step(DT);
    }
    template <class F>
    bool Run(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / DT); ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void RunFor(double seconds) {
        Run([] { return false; }, seconds);
    }
    Driver* Load() {
        GameManager::LoadTheGame(ResourceManager::RoomInfos().front().Id());
        // Signing in to the service and sitting down take a frame each way.
        Run([] { return LevelManager::Instance() && LevelManager::Instance()->GameCount() > 0; },
            1);
        auto* driver = dynamic_cast<Driver*>(LevelManager::Instance());
        if (auto* dealer = GameDealer::Instance())
            dealer->GameCompleted.Subscribe([this] { ++completed; });
        return driver;
    }
    bool UntilSettled() {
        const int before = completed;
        return Run([&] { return completed > before; }, 600);
    }
    std::vector<Player*> Seats(Driver* d) {
        std::vector<Player*> out;
        for (auto& p : d->Players()) out.push_back(p.Get());
        return out;
    }
    ShowHidable* GameOverPanel() {
        auto* o = world.Find("GameOverPanel", true);
        return o ? o->GetComponent<ShowHidable>() : nullptr;
    }
};

TEST_F(SinglePlayerTable, SeatsTheHumanAndFourOpponentsAndStartsAtOnce) {
    Open();
    const std::string own = ResourceManager::AvatarUrl();
    Driver* d = Load();
    ASSERT_NE(d, nullptr);
    const auto seats = Seats(d);
    ASSERT_EQ(seats.size(), 5u);
    std::set<std::string> avatars;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        ASSERT_NE(seats[i], nullptr) << i;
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
    EXPECT_EQ(d->InvitationTable(), "") << "nobody is invited to a private table";
    EXPECT_TRUE(tables->Service().Table(d->TableId())->Kind().singlePlayer);
}

TEST_F(SinglePlayerTable, AfterAGameThreeSecondsThenTheFiveSecondBanner) {
    Open();
    Driver* d = Load();
    ASSERT_TRUE(UntilSettled());
    RunFor(2.8);
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Playing);
    ASSERT_TRUE(Run([&] { return d->CurrentState() == LevelManager::State::Starting; }, 0.5));
    EXPECT_GT(d->TimeLeftToRestart(), 4.8f);
    EXPECT_LE(d->TimeLeftToRestart(), 5.0f);
    auto* banner = world.Find("Banner");
    ASSERT_TRUE(banner && banner->ActiveSelf());
    ASSERT_TRUE(Run([&] { return d->GameCount() == 2; }, 5.5));
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Playing);
}

// At a short stake the table ends in a few games: the service decides who is out, the screen
// shows the game-over panel, and no countdown or game comes after it.
TEST_F(SinglePlayerTable, AGamePlaysThroughToGameOver) {
    Open(300);
    Driver* d = Load();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Run([&] { return GameOverPanel() && GameOverPanel()->Showing(); }, 3600));
    const int games = d->GameCount();
    Player* human = d->MyPlayer();
    int left = 0;
    for (auto* s : Seats(d)) left += s && s->Status() != PlayerStatus::GameOver;
    EXPECT_TRUE(human->Status() == PlayerStatus::GameOver || left <= 1);
    EXPECT_EQ(tables->Service().TableCount(), 0u) << "the table ended with its player's seat";
    RunFor(15);
    EXPECT_EQ(d->GameCount(), games);
    EXPECT_FALSE(d->CurrentState() == LevelManager::State::Starting && d->TimeLeftToRestart() > 0);
}

TEST_F(SinglePlayerTable, TheMenuAsksBeforeLeavingOrRestarting) {
    Open();
    Load();
    struct Case {
        void (*click)(SinglePlayer::MainMenuPanel&);
        std::string message;
    };
    const Case cases[] = {
        {[](SinglePlayer::MainMenuPanel& m) { m.OnClickMenu(); }, "You want to Leave the Game?"},
        {[](SinglePlayer::MainMenuPanel& m) { m.OnClickRestart(); },
         "You want to restart the game?"},
    };
    auto* menu = world.CreateObject("Menu")->AddComponent<SinglePlayer::MainMenuPanel>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.click(*menu);
        auto* popUp = Menu::SharedUIManager::PopUpPanel();
        ASSERT_TRUE(popUp && popUp->Showing());
        EXPECT_EQ(popUp->MViewModel().Title, "Are you Sure?");
        EXPECT_EQ(popUp->MViewModel().Message, c.message);
        popUp->MViewModel().Buttons[0].Action();  // "No": nothing happens
        Frame();
        EXPECT_EQ(world.ActiveScene(), TABLE_SCENE);
    }
}

TEST_F(SinglePlayerTable, RestartAfterConfirmationDealsAFreshTableAtTheSameStake) {
    Open();
    Driver* d = Load();
    ASSERT_TRUE(UntilSettled());
    const std::string first = d->TableId();
    const std::string stake = GameManager::RoomInfo();
    world.CreateObject("Menu")
        ->AddComponent<ZidoDizi::SinglePlayer::MainMenuPanel>()
        ->OnClickRestart();
    auto* popUp = Menu::SharedUIManager::PopUpPanel();
    ASSERT_TRUE(popUp && popUp->Showing());
    popUp->MViewModel().Buttons[1].Action();  // "Yes"
    Run([&] { return LevelManager::Instance() != d && LevelManager::Instance()->GameCount() > 0; },
        1);
    Driver* fresh = dynamic_cast<Driver*>(LevelManager::Instance());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, d);
    EXPECT_EQ(GameManager::RoomInfo(), stake);
    EXPECT_NE(fresh->TableId(), first);
    EXPECT_EQ(tables->Service().TableCount(), 1u) << "the first table ended with the restart";
    for (auto* s : Seats(fresh)) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->PlayerBalance(), 5000);
    }
}

}  // namespace
