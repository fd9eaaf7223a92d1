#pragma once
// The single-player table: the human against four computer opponents, game after game, until the
// human is out of chips or nobody is left to play against.
#include "session/level_manager.h"

namespace ZidoDizi::SinglePlayer {

class LevelManager : public ZidoDizi::LevelManager {
  public:
    static constexpr const char* HUMAN_NAME = "You";
    static constexpr const char* AI_NAME_PREFIX = "AI - ";
    static constexpr float NEXT_GAME_WAIT = 3;
    static constexpr float COUNTDOWN = 5;

    void SetUpPlayers();
    void StartTheGame() override;
    void GameDealerOnGameCompleted();

  protected:
    void Start() override;

  private:
    engine::Routine StartUp();
    engine::Routine GameDealerOnGameCompletedCor();
    int StakeChips() const;
};

}  // namespace ZidoDizi::SinglePlayer
