#pragma once
// The single-player table dealt on this device, with no table service: the human (played by the
// computer opponent in headless runs) against four computer opponents, game after game. The
// headless `simulate`, its golden run and the engine agreement replay a seed's games through it;
// a table service's own randomness could not replay them.
#include "session/level_manager.h"
#include "session/single_player/level_manager.h"

namespace ZidoDizi::SinglePlayer {

class DeviceLevelManager : public ZidoDizi::LevelManager {
  public:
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
