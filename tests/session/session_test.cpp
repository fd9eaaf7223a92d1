/*
 * Checks how loading a scene picks the table's driver, how the countdown to a game runs and stops,
 * and a few constants. The fixture registers a menu and a table scene in a world of its own, and
 * TestDriver takes the place of the real drivers and counts game starts. A request goes through
 * GameManager, which loads the table scene, where the provider chooses between two drivers. Each
 * load is followed by a world step before its result is read.
 */
#include <gtest/gtest.h>

#include "engine/world.h"
#include "session/connection_state.h"
#include "session/game_constants.h"
#include "session/game_manager.h"
#include "session/level_manager.h"

using namespace ZidoDizi;
using engine::World;

namespace {

class TestDriver : public LevelManager {
  public:
    bool multi = false;
    int starts = 0;
    State stateAtStart = State::None;
    int sideSteps = 0;

    void StartTheGame() override {
        ++starts;
        // Recorded before OnGameStarted, which may move the state on.
        stateAtStart = CurrentState();
        OnGameStarted();
    }
    // Does not end by itself, so a count that stands still means the routine was stopped.
    engine::Routine Side() {
        while (true) {
            co_await engine::NextFrame{};
            ++sideSteps;
        }
    }
};

struct Session : ::testing::Test {
    World world;
    // Declared after world, so it is built after it and released before it.
    World::Scope scope{world};

    void SetUp() override {
        world.RegisterScene(MAIN_MENU_SCENE, [](World& w) {
            w.CreateObject("GameManager")->AddComponent<GameManager>();
        });
        world.RegisterScene(TABLE_SCENE, [](World& w) {
            engine::GameObject* single = w.CreateObject("SinglePlayer");
            // Both drivers start inactive, which leaves it to the provider to decide which one
            // becomes the LevelManager instance.
            single->SetActive(false);
            single->AddComponent<TestDriver>()->multi = false;
            engine::GameObject* multi = w.CreateObject("MultiPlayer");
            multi->SetActive(false);
            multi->AddComponent<TestDriver>()->multi = true;
            w.CreateObject("Provider")->AddComponent<LevelManagerProvider>()->Wire(single, multi);
        });
        world.LoadScene(MAIN_MENU_SCENE);
        world.Step(0.01);
    }
    // Null when there is no table driver; fetch it again after each load, as a reload replaces the
    // drivers.
    TestDriver* Driver() { return dynamic_cast<TestDriver*>(LevelManager::Instance()); }
};

TEST_F(Session, LoadingTheTableChoosesTheDriverAndKeepsTheRequest) {
    EXPECT_TRUE(world.App().ScreenNeverSleeps());
    EXPECT_FALSE(GameManager::PlayingGame());
    EXPECT_EQ(GameManager::GetLoadGameData(), LoadGameData{});

    const LoadGameData invite{true, "room-2", std::string("Table 7"), 3};
    GameManager::LoadTheGame(invite);
    world.Step(0.01);
    ASSERT_TRUE(GameManager::PlayingGame());
    EXPECT_TRUE(Driver()->multi);
    EXPECT_EQ(Driver()->MyPlayer(), nullptr);
    EXPECT_EQ(GameManager::RoomInfo(), "room-2");

    // Restart reloads the table with exactly the same request.
    GameManager::LoadTheGame(GameManager::GetLoadGameData());
    world.Step(0.01);
    EXPECT_EQ(GameManager::GetLoadGameData(), invite);
    // Counting inactive objects too, a reload leaves one pair of drivers, not the four of two
    // loads.
    EXPECT_EQ(world.FindObjectsOfType<TestDriver>(true).size(), 2u);

    GameManager::LoadTheMainMenu();
    world.Step(0.01);
    EXPECT_FALSE(GameManager::PlayingGame());
    EXPECT_TRUE(GameManager::MultiPlayer());  // the last request stays

    GameManager::LoadTheGame("room-1");
    world.Step(0.01);
    EXPECT_EQ(GameManager::GetLoadGameData(),
              (LoadGameData{false, "room-1", std::nullopt, std::nullopt}));
    EXPECT_FALSE(Driver()->multi);
    // The menu scene, which creates a GameManager, has been loaded twice by now, yet one remains.
    EXPECT_EQ(world.FindObjectsOfType<GameManager>().size(), 1u);
}

TEST_F(Session, CountdownStartsTheGameOnceTheTimeHasRunOut) {
    GameManager::LoadTheGame("room-1");
    world.Step(0.01);
    TestDriver* d = Driver();

    // With no time to wait, the game starts inside the call, before any world step.
    d->StartGameStarterCounter(0);
    EXPECT_EQ(d->starts, 1);
    EXPECT_EQ(d->stateAtStart, LevelManager::State::None);  // before Starting is set
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Starting);

    d->StartGameStarterCounter(0.5f);
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Starting);
    // Starts above the 0.5 s countdown, so the minimum comes from the values seen.
    float lowest = 1;
    int frames = 0;
    while (d->starts == 1 && frames < 100) {
        world.Step(0.2);
        lowest = std::min(lowest, d->TimeLeftToRestart());
        ++frames;
    }
    EXPECT_EQ(d->starts, 2);
    EXPECT_EQ(lowest, 0);  // clamped, never below
    // At the call 0.5 - 0.01 (the frame before), then 0.29, 0.09, 0, and the frame after that
    // sees nothing left and starts.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Playing);
}

TEST_F(Session, StoppingTheCountdownStopsEveryRoutineOfTheDriver) {
    GameManager::LoadTheGame("room-1");
    world.Step(0.01);
    TestDriver* d = Driver();
    d->StartRoutine(d->Side());
    d->StartGameStarterCounter(5);
    world.RunFor(1, 0.1);
    const int steps = d->sideSteps;
    EXPECT_GT(steps, 0);
    d->StopGameStarterCounter();
    EXPECT_EQ(d->CurrentState(), LevelManager::State::Waiting);
    // About 4 s were left, so ten more seconds would have started the game had the countdown
    // survived.
    world.RunFor(10, 0.1);
    EXPECT_EQ(d->starts, 0);
    EXPECT_EQ(d->sideSteps, steps);
}

TEST(GameConstants, Values) {
    EXPECT_EQ(GameConstants::MIN_BUY_IN, 3000);
    EXPECT_EQ(GameConstants::BUY_IN_AMOUNT, 0);
    EXPECT_STREQ(GameConstants::GAME_VERSION, "2.0");
    EXPECT_FALSE(GameConstants::DEBUG);
    EXPECT_EQ(static_cast<int>(ConnectionState::DisConnected), 3);
}

}  // namespace
