#pragma once
// The common base of the single-player and multiplayer session drivers: the session state, the
// game counter and the countdown to the next game, and what the table screen asks of whichever
// driver runs the table.
#include <optional>
#include <string>
#include <vector>

#include "account/title_models.h"
#include "engine/event.h"
#include "engine/routine.h"
#include "session/connection_state.h"
#include "ui/singleton.h"

namespace ZidoDizi {

class Player;

class LevelManager : public RoomSingletonInScene<LevelManager> {
  public:
    enum class State : int { None = 0, Waiting = 1, Starting = 2, Playing = 3, Over = 4 };

    // Raised when the table's connection state changes, with the new state. Only an online
    // table connects; the table screen listens while it is enabled.
    static engine::Event<ConnectionState>& ConnectionStateChanged();
    // Raised when this client cannot sit at a table (an invitation's room is full or closed, the
    // table has no free seat, or the account sits there on another device), with what to tell
    // the player.
    static engine::Event<const std::string&>& TableUnavailable();

    virtual State CurrentState() const { return _currentState; }
    virtual void SetCurrentState(State state) { _currentState = state; }
    virtual float TimeLeftToRestart() const { return _timeLeftToRestart; }
    virtual void SetTimeLeftToRestart(float seconds) { _timeLeftToRestart = seconds; }
    virtual int GameCount() const { return _gameCount; }
    virtual void SetGameCount(int count) { _gameCount = count; }

    // A table that needs no room service never leaves None.
    virtual ConnectionState GetConnectionState() const { return ConnectionState::None; }
    // The real seat shown in seat view `index`: the same where the local player sits in seat 0.
    virtual int ThisIndexToRealIndex(int index) const { return index; }
    // Where a friend is invited to: this online table's name; empty at no online table.
    virtual std::string InvitationTable() const { return {}; }
    // Whether the account sits at this table already (nobody invites it then).
    virtual bool SeatsAccount(const std::string&) const { return false; }

    // The local player's seat: slot 0, or none before the seats exist.
    virtual Player* MyPlayer() const;
    std::vector<engine::Ref<Player>> Players() const { return players; }
    // The stake level of this table (the load request's), or none when it names no level.
    std::optional<Model::RoomInfo> RoomInfo() const;

    void OnGameStarted() { SetCurrentState(State::Playing); }
    void OnGameFinished() { SetCurrentState(State::Over); }
    virtual void StartTheGame() = 0;

    // Counts down and starts the next game when the time has run out.
    virtual void StartGameStarterCounter(float time);
    // Stops every routine of this driver, the countdown among them.
    virtual void StopGameStarterCounter();

  protected:
    // Seat slots as this client sees the table, in seat-view order; slot 0 is the local player.
    std::vector<engine::Ref<Player>> players;

    engine::Routine RestartCounter(float time);

  private:
    State _currentState = State::None;
    float _timeLeftToRestart = 0;
    int _gameCount = 0;
};

// Chooses the driver that the load request asks for: only that one wakes.
class LevelManagerProvider : public engine::Component {
  public:
    void Wire(engine::GameObject* singlePlayer, engine::GameObject* multiPlayer) {
        _singlePlayer = singlePlayer;
        _multiPlayer = multiPlayer;
    }

  protected:
    void Awake() override;

  private:
    engine::Ref<engine::GameObject> _singlePlayer;
    engine::Ref<engine::GameObject> _multiPlayer;
};

}  // namespace ZidoDizi
