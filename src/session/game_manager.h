#pragma once
// Loads the table and the menu, and keeps the current load request for the table scene.
#include <string>

#include "session/load_game_data.h"
#include "ui/singleton.h"

namespace ZidoDizi {

inline constexpr const char* MAIN_MENU_SCENE = "MainMenu";
inline constexpr const char* TABLE_SCENE = "Main";

class GameManager : public Singleton<GameManager> {
  public:
    static LoadGameData GetLoadGameData();
    static bool MultiPlayer();
    // The stake level's id.
    static std::string RoomInfo();
    // True while a session driver exists, that is while the table scene is loaded.
    static bool PlayingGame();
    // The online table asked for is dealt by a table service (the server's, or the one in the
    // game) rather than run by its master client on the relay: one answered here and the server
    // said so when the table was asked for.
    static bool DealtTables();

    // Stores the request, then loads the table scene.
    static void LoadTheGame(const LoadGameData& data);
    // A single-player table at this stake level.
    static void LoadTheGame(const std::string& roomInfoId);
    // Leaves the request as it is: MultiPlayer keeps its last value.
    static void LoadTheMainMenu();

  protected:
    void OnInit() override;
};

}  // namespace ZidoDizi
