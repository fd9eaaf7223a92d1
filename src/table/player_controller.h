#pragma once
// Who decides a seat's actions: the local player's controls or the computer opponent.
#include "engine/component.h"
#include "engine/routine.h"

namespace ZidoDizi {

class GameDealer;
class Player;

class PlayerController : public engine::Component {
  public:
    Player* GetPlayer() const { return _player.Get(); }
    void SetPlayer(Player* player) { _player = player; }
    // True while the seat is on turn.
    virtual bool Active() const { return _active; }
    virtual void SetActive(bool active) { _active = active; }
    GameDealer* Dealer() const;

  private:
    engine::Ref<Player> _player;
    bool _active = false;
};

// The computer opponent: thinks for a while when its turn starts, then calls, bets or folds from
// the face-up cards alone, as the table rules' computer opponent decides (both rule sets): from
// what the rules let the seat see where they run here, else from the table as this client shows
// it to the seat.
class AIPlayerController : public PlayerController {
  public:
    bool Active() const override { return _active; }
    void SetActive(bool active) override;
    // The seat's move in this betting round.
    void MakeAIMove(int round);

  private:
    engine::Routine StartPlay();

    bool _active = false;
};

namespace PlayerExtensions {
void SetAsAIPlayer(Player& player);
void SetAsLocalPlayer(Player& player);
}  // namespace PlayerExtensions

// Forwards betting to the seat on its own object, for controls bound in the scene.
class PokerAI : public engine::Component {
  public:
    void Bet(int val);
    void Call();
    void Fold();

  protected:
    void OnEnable() override;

  private:
    engine::Ref<GameDealer> _dealer;
    engine::Ref<Player> _player;
};

}  // namespace ZidoDizi
