#pragma once
// The online table: connects to the room service, finds or creates a room of the chosen stake
// level (or joins the invited one), seats everybody so that each client sees itself in seat view
// 0, fills empty seats with filler players, starts and restarts games, and takes the table over
// when the master client leaves.
//
// Only the master client decides: who sits where, fillers, the countdown and the games. Every
// client places the seats it is told about.
#include <map>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/routine.h"
#include "session/connection_state.h"
#include "session/level_manager.h"

namespace platform {
class RoomService;
}

namespace ZidoDizi {
class Player;
class PlayerAdapter;
}  // namespace ZidoDizi

namespace ZidoDizi::MultiPlayer {

class LevelManager : public ZidoDizi::LevelManager {
  public:
    static constexpr const char* ON_JOINED_PLAYER_IN = "OnJoinedPlayerIn";
    // The driver's remote calls travel on this scene view.
    static constexpr int VIEW_ID = 2;
    // An "OnJoinedPlayerIn" with this seat tells the player that the table had no seat for it.
    static constexpr int NO_SEAT = -1;
    static constexpr int MAX_PLAYERS = 5;
    static constexpr float FILLER_WAIT = 3;
    static constexpr float COUNTDOWN = 5;
    static constexpr float NEXT_GAME_WAIT = 3;
    static constexpr float RESET_WAIT = 0.5f;
    static constexpr float HANDOVER_WAIT = 0.5f;
    static constexpr float FILLER_REMOVE_DELAY = 5;
    // How long a newly seated client waits for the seats of the players already in the room
    // before it places what has arrived; later seats are placed as they come.
    static constexpr float SEATS_ARRIVAL_WAIT = 2;
    static constexpr const char* GUEST_NAME = "Guest";
    static constexpr const char* TABLE_FULL_MESSAGE = "This table is full.";
    static constexpr const char* ROOM_GONE_MESSAGE =
        "The table you were invited to is no longer open.";
    static constexpr const char* NO_TABLE_MESSAGE = "No table could be opened.";
    static constexpr const char* ALREADY_SEATED_MESSAGE =
        "You already sit at this table on another device.";

    // Raised with true when this client opens an online table and with false when it leaves
    // it: friends see the player at a table meanwhile (the game wires it to the presence).
    static engine::Event<bool>& AtTableChanged();

    // Kept in the room, written by the master client only: a copy written elsewhere would
    // differ from everybody else's.
    State CurrentState() const override;
    void SetCurrentState(State state) override;
    float TimeLeftToRestart() const override;
    void SetTimeLeftToRestart(float seconds) override;
    int GameCount() const override;
    void SetGameCount(int count) override;

    Player* MyPlayer() const override;
    int MyOffset() const { return _myOffset; }
    ConnectionState GetConnectionState() const override { return _connectionState; }
    const std::string& UnavailableMessage() const { return _unavailableMessage; }
    // The fillers this client plays as the master.
    std::vector<Player*> FakePlayers() const;
    std::vector<Player*> Seats() const;
    // Placement routines still looking for another player's seat object.
    int WaitingPlacements() const { return _waitingPlacements; }

    int RealIndexToThisIndex(int index) const;
    int ThisIndexToRealIndex(int index) const override;
    std::string InvitationTable() const override;
    bool SeatsAccount(const std::string& accountId) const override;

    void AssignSeat(int id, int expectedIndex);
    void OnJoinedPlayerIn(int playerId, int index);
    void CreateFakePlayer();
    void CheckPlayersAndStartGameIfCan();
    void StartTheGame() override;
    void CreateRoom();

    // Room service events.
    void OnCreatedRoom() override;
    void OnJoinRandomFailed(int code, const std::string& reason) override;
    void OnJoinRoomFailed(int code, const std::string& reason) override;
    void OnCreateRoomFailed(int code, const std::string& reason) override;
    void OnPlayerEnteredRoom(int actorNumber) override;
    void OnPlayerLeftRoom(int actorNumber) override;
    void OnDisconnected(const std::string& cause) override;
    void OnMasterClientSwitched(int newMasterActorNumber) override;

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    platform::RoomService& Rooms() const;
    bool IsMaster() const;
    void SetConnectionState(ConnectionState state);
    void Unavailable(const std::string& message);
    int EmptyViews() const;
    int AvailableSeats() const;
    int LowestFreeView() const;
    bool SeatFree(int realIndex) const;
    void Place(Player* seat, int view);
    void PlaceEverySeat();
    void PlaceStraySeats();
    void TakeRoomSettings();
    void AdoptFillers();
    bool GameSettled() const;
    std::vector<Player*> SeatList() const;

    engine::Routine StartUp();
    engine::Routine ConnectTheGame();
    engine::Routine OnJoinedPlayerInEnumerator(int playerId, int index);
    engine::Routine StartTheGameEnumerator();
    engine::Routine GameDealerOnGameCompletedCor();
    engine::Routine OnMasterClientSwitchEnumerator();
    engine::Routine DeletePlayer(engine::Ref<Player> seat, float delay);

    ConnectionState _connectionState = ConnectionState::None;
    std::vector<engine::Ref<Player>> _fakePlayers;
    float _waitingElapsedForPlayers = 0;
    int _myOffset = 0;
    // Seats the master has promised (real index to player id) whose objects have not been
    // placed yet: nobody else is given them meanwhile.
    std::map<int, int> _promised;
    std::string _unavailableMessage;
    bool _leftTheRoom = false;
    int _waitingPlacements = 0;
    // The master has told this client its seat.
    bool _toldMySeat = false;
    // Placement and filler removal run here, so that a stopped countdown (which stops every
    // routine of the driver) does not strand a seat half placed or a filler never removed.
    engine::Ref<engine::Component> _seatRoutines;
};

}  // namespace ZidoDizi::MultiPlayer
