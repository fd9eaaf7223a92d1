/*
 * Holds what the session drivers share: the table events, the next game's countdown and the choice
 * of driver. The events live in the current World's statics, so a listener needs no driver to
 * reach them. The countdown works through the virtual time and state accessors, so a driver can
 * keep those values elsewhere by overriding them.
 */
#include "session/level_manager.h"

#include <algorithm>

#include "account/resource_manager.h"
#include "engine/world.h"
#include "session/game_manager.h"

namespace ZidoDizi {
namespace {

struct TableEvents {
    engine::Event<ConnectionState> connectionStateChanged;
    engine::Event<const std::string&> tableUnavailable;
};

}  // namespace

engine::Event<ConnectionState>& LevelManager::ConnectionStateChanged() {
    return engine::World::Current().Static<TableEvents>().connectionStateChanged;
}

engine::Event<const std::string&>& LevelManager::TableUnavailable() {
    return engine::World::Current().Static<TableEvents>().tableUnavailable;
}

Player* LevelManager::MyPlayer() const {
    return players.empty() ? nullptr : players.front().Get();
}

std::optional<Model::RoomInfo> LevelManager::RoomInfo() const {
    return ResourceManager::GetRoomInfoById(GameManager::RoomInfo());
}

void LevelManager::StartGameStarterCounter(float time) {
    StartRoutine(RestartCounter(time));
    SetCurrentState(State::Starting);
}

void LevelManager::StopGameStarterCounter() {
    StopAllRoutines();
    SetCurrentState(State::Waiting);
}

// Each pass tests the time before it takes off the frame's delta, so a start value of 0 or less
// starts the game without a wait. The clamp keeps the shown time from going below 0.
engine::Routine LevelManager::RestartCounter(float time) {
    SetTimeLeftToRestart(time);
    while (true) {
        if (!(TimeLeftToRestart() > 0)) {
            StartTheGame();
            co_return;
        }
        SetTimeLeftToRestart(std::max(0.0f, TimeLeftToRestart() - GetWorld().DeltaTime()));
        co_await engine::NextFrame{};
    }
}

void LevelManagerProvider::Awake() {
    const bool multi = GameManager::MultiPlayer();
    if (_singlePlayer) _singlePlayer->SetActive(!multi);
    if (_multiPlayer) _multiPlayer->SetActive(multi);
}

}  // namespace ZidoDizi
