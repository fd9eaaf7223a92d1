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
// the face-up cards alone. Where the table's rules run here it asks their computer opponent,
// which knows both rule sets; the dealer's own course (the seed's betting) it plays itself.
class AIPlayerController : public PlayerController {
  public:
    static constexpr int MARGIN_START = 2000;

    bool Active() const override { return _active; }
    void SetActive(bool active) override;
    // The dealer's own course: the move from the seats as the table shows them.
    void MakeAIMove(int round);
    // What the seat shows in this round: the first face-up cards, three at most.
    static int VisibleValue(const Player& seat, int round);

  private:
    engine::Routine StartPlay();
    // The rules' course: the move from what the rules let this seat see.
    void AskTheRules(GameDealer& dealer, const Player& seat);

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
