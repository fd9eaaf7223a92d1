#pragma once
// An online table dealt by the server's table service. This client sits down at a table of its
// stake level, eights and rules (or at the invited one), shows every seat as the service tells it
// (its own seat in seat view 0), plays the service's events through the dealer and sends its
// seat's moves. The service decides everything else: who sits where, fillers, the countdown, the
// games, the turns' time. No client here holds a card it may not see.
#include <string>

#include "platform/table_client.h"
#include "session/connection_state.h"
#include "session/level_manager.h"
#include "table/dealt_frames.h"
#include "table/table_link.h"

namespace ZidoDizi {
class PlayerAdapter;
}  // namespace ZidoDizi

namespace ZidoDizi::MultiPlayer {

class DealtLevelManager : public ZidoDizi::LevelManager,
                          private platform::TableClientListener,
                          private TableLink {
  public:
    static constexpr int MAX_PLAYERS = 5;
    // What the seat of a player whose connection dropped shows while the service holds it.
    static constexpr const char* DISCONNECTED_TEXT = "Disconnected";
    static constexpr const char* NO_TABLE_MESSAGE = "No table could be opened.";
    // The server took the account's chips as the game showed them, and found fewer (another
    // install spent them meanwhile).
    static constexpr const char* NOT_ENOUGH_CHIPS_MESSAGE = "You don't have enough chips.";

    ConnectionState GetConnectionState() const override { return _connectionState; }
    int ThisIndexToRealIndex(int index) const override;
    int RealIndexToThisIndex(int index) const;
    // The service starts the games.
    void StartTheGame() override {}
    // The table's id at the service, for invitations; empty before sitting.
    const std::string& TableId() const { return _tableId; }
    std::string InvitationTable() const override { return _tableId; }

  protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // What this client asks for once signed in: a seat at a shared table of the stake level, or
    // at the invited one.
    virtual std::string SitRequest() const;
    // The picture this client's own seat shows until the account's is known; empty: none.
    virtual std::string OwnAvatarUrl() const { return {}; }
    // Whether sitting here counts as being at an online table (for the friends to see).
    virtual bool AtOnlineTable() const { return true; }
    // The table is over for this seat: it stood up with `balance`.
    virtual void TableOver(Rules::Chips balance);

  private:
    void OnTableOpened() override;
    void OnTableFrame(const std::string& frame) override;
    void OnTableClosed(const std::string& reason) override;
    void Ask(const Rules::CommandBody& move) override;

    void Show(const Dealt::Snapshot& snapshot);
    void Show(const Dealt::Phase& phase);
    void Show(const Dealt::SeatStatus& status);
    void Show(const Dealt::Joined& joined);
    void Show(const Dealt::Refused& refused);
    void Show(const Rules::Event& event);
    void Show(const Dealt::SignedIn&) {}
    void Show(const Dealt::TableClosed& closed);
    void Show(const Dealt::GameOver& over) { TableOver(over.balance); }

    Player* SeatAt(int seat) const;
    Player* MakeSeat(int seat, const std::string& name, const std::string& avatarUrl,
                     Rules::Chips balance);
    void RemoveSeat(int seat);
    void FollowTheSeats();
    void ReadTheWalletBack() const;
    void SetConnectionState(ConnectionState state);
    platform::TableClient& Client() const;

    ConnectionState _connectionState = ConnectionState::None;
    std::string _tableId;
    int _you = 0;
    Rules::Micros _countdownEnds = 0;
    bool _left = false;
};

}  // namespace ZidoDizi::MultiPlayer
