/*
 * Switches between the table and menu scenes, keeping the load request in the current world's
 * static storage so that the static methods need no GameManager object.
 */
#include "session/game_manager.h"

#include "session/level_manager.h"

namespace ZidoDizi {
namespace {
struct Request {
    LoadGameData data;
};
LoadGameData& Current() {
    return engine::World::Current().Static<Request>().data;
}
}  // namespace

LoadGameData GameManager::GetLoadGameData() {
    return Current();
}
bool GameManager::MultiPlayer() {
    return Current().MultiPlayer;
}
std::string GameManager::RoomInfo() {
    return Current().RoomInfoId;
}
bool GameManager::PlayingGame() {
    return LevelManager::Instance() != nullptr;
}

void GameManager::LoadTheGame(const LoadGameData& data) {
    // Stored before the scene is loaded, because LevelManagerProvider reads MultiPlayer from it
    // when it wakes.
    Current() = data;
    engine::World::Current().LoadScene(TABLE_SCENE);
}

void GameManager::LoadTheGame(const std::string& roomInfoId) {
    LoadTheGame(LoadGameData{false, roomInfoId, std::nullopt, std::nullopt});
}

void GameManager::LoadTheMainMenu() {
    engine::World::Current().LoadScene(MAIN_MENU_SCENE);
}

void GameManager::OnInit() {
    GetWorld().App().SetScreenNeverSleeps(true);
}

}  // namespace ZidoDizi
