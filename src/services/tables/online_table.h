#pragma once
// One online table: the rules' state, the seats' people and fillers, the pace between games, and
// the events on their way out. The rules run ahead of what the clients have seen (a deal holds
// the cards of rounds still to come), so events wait here until they are due and only then reach
// the clients, each written for its viewer.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/tables/bank.h"
#include "services/tables/randomness.h"
#include "services/tables/shown_table.h"
#include "services/tables/table_frames.h"
#include "services/tables/table_service_config.h"
#include "table/rules/table_rules.h"
#include "table/rules/table_state.h"

namespace services::tables {

using ClientId = std::uint64_t;

// A verified account, as the caller knows it after the token check.
struct Account {
    std::string id;
    std::string name;
    std::string avatarUrl;  // empty: none
};

struct TableOutputs {
    std::function<void(ClientId, const std::string&)> send;
    Bank* bank = nullptr;
    // A new stay's id, unique over the service's tables.
    std::function<std::string(const std::string& table)> stayId;
    // The table no longer holds a seat for this client (it stood up or its hold ran out).
    std::function<void(ClientId)> detached;
};

struct TableKind {
    const StakeLevel* stake = nullptr;
    bool eights = true;
    ZidoDizi::Rules::RuleSet rules = ZidoDizi::Rules::RuleSet::Seed;
    // A single player's own table: one person and the computer opponents, never matched.
    bool singlePlayer = false;
    bool operator==(const TableKind& o) const {
        return stake->id == o.stake->id && eights == o.eights && rules == o.rules &&
               singlePlayer == o.singlePlayer;
    }
};

// Who sits at a single player's own table: the person, and the computer opponents numbered
// from 1 after the prefix.
inline constexpr std::string_view PRIVATE_PERSON_NAME = "You";
inline constexpr std::string_view PRIVATE_OPPONENT_PREFIX = "AI - ";

class OnlineTable {
  public:
    OnlineTable(std::string id, TableKind kind, const TableServiceConfig& config, DeckSource& decks,
                ZidoDizi::Rules::Chance& chance, const TableOutputs& out, Micros now);

    const std::string& Id() const { return _facts.id; }
    const TableKind& Kind() const { return _kind; }
    bool HasFreeSeat() const;
    // The seat this account holds here, or NO_SEAT.
    int SeatOf(const std::string& account) const;
    ClientId ClientAt(int seat) const;

    // Seats a person at the lowest free seat and sends the snapshot; the seat, or why not.
    // At the preferred seat when it is free (an invitation's offer), else the lowest free one.
    // The bank takes the buy-in first: refused, nobody sits.
    std::variant<int, std::string> SitPerson(ClientId client, const Account& account, Micros now,
                                             int preferred = NO_SEAT);
    // The account's client came back (or moved to a new connection): snapshot, then events.
    void Attach(int seat, ClientId client, Micros now);
    // The connection dropped: the seat is held, its turns time out as any other's.
    void Drop(int seat, Micros now);
    void StandUp(int seat, Micros now);
    // A seat's own command at `now`; why not when refused.
    std::optional<std::string> Act(int seat, const ZidoDizi::Rules::CommandBody& command,
                                   Micros now);

    // Runs everything due up to `now`, each at its own time.
    void Advance(Micros now);
    // No person sits here any more and no game runs: the table may close.
    bool Abandoned() const;
    // The fillers stand up; the table is empty afterwards.
    void Close(Micros now);
    // Ends the table at once, a game in progress with it: every seat stands up with its balance
    // and what it put in the running pot, and so does the pot share of each seat that stood up
    // during that game. Nothing is dealt or paid afterwards; the table is empty.
    void Cancel(std::string_view reason);
    // People's seats kept for a dropped connection.
    int HeldSeats() const;

    const ZidoDizi::Rules::TableState& Rules() const { return _rules; }
    // Every chip the table holds: the seats' balances, the pot of a running game and what the
    // seats that stood up during it left with (theirs once the game is over).
    Chips ChipsHeld() const;

  private:
    // Over: a single player's table whose person cannot go on; it only waits to be closed.
    enum class Phase { Waiting, Starting, Dealing, Playing, AfterGame, Cooling, Over };
    struct Sitter {
        bool filler = false;
        std::string account;
        ClientId client = 0;  // 0: no connection (held, or a filler)
        Micros heldUntil = 0;
        std::optional<Micros> leaveAt;  // a broke filler's
        SeatStay stay;                  // a person's
        // Stood up during a running game: its balance then, and its bets in that game's pot.
        Chips leftWith = 0;
        Chips leftBets = 0;
        std::string leftCards;  // and the cards it held, for its history
    };

    void Apply(const ZidoDizi::Rules::Command& command);
    // The rules' answer to a command, the events kept for delivery; a game it settles is banked.
    std::optional<ZidoDizi::Rules::Refusal> Run(const ZidoDizi::Rules::Command& command);
    void Settled();
    void CashOut(const Sitter& sitter, Chips chips);
    void Deliver(Micros until, Micros now);
    void Step(Micros t, Micros now);
    std::optional<Micros> NextDue() const;
    int Able() const;
    int People() const;
    void AddFiller(Micros t);
    void ResetSeats(Micros t);
    void FillerMove(Micros t);
    void DealNext(Micros t, Micros now);
    // The running hand's record (played_hand.cpp): begun at its deal, handed on at its end.
    void BeginRecord(const ZidoDizi::Rules::Deck& deck, Micros t);
    void HandOver(bool cancelled);
    // A single player's own table (private_table.cpp).
    void SeatOpponents(Micros t, const std::string& personsPicture);
    void PrivatePace(Micros t, Micros now);
    bool PersonGoesOn() const;
    void EndPrivateTable(Micros t);
    void SetPhase(Phase phase, Micros t, Micros length);
    TablePhase ClientPhase() const;
    void SendAll(const std::string& frame, int except = NO_SEAT);
    void SendSnapshot(int seat, ClientId client, Micros now);

    TableFacts _facts;
    TableKind _kind;
    const TableServiceConfig& _config;
    DeckSource& _decks;
    ZidoDizi::Rules::Chance& _chance;
    const TableOutputs& _out;

    ZidoDizi::Rules::TableState _rules;
    std::deque<ZidoDizi::Rules::Event> _pending;
    ShownTable _shown;
    std::array<std::optional<Sitter>, ZidoDizi::Rules::MAX_SEATS> _sitters;
    Phase _phase = Phase::Waiting;
    Micros _phaseSince = 0;
    Micros _phaseUntil = 0;
    Micros _time = 0;  // the latest moment the table has run to
    std::optional<Micros> _fillerMoveAt;
    int _nextId = 1;
    std::vector<std::size_t> _usedFillers;  // indexes into the config's fillers
    // The pictures of joins on their way to the clients, by the rules' seat id.
    std::map<int, std::string> _avatars;
    // Who stood up from each seat during the running game: their bets are still in its pot, and
    // their stay ends with that game (settled, what they left with; cancelled, their bets too),
    // so that a crash before it returns their bets with everybody else's.
    std::array<std::optional<Sitter>, ZidoDizi::Rules::MAX_SEATS> _leftDuringGame;
    // The running hand as it is played: its deal and every command after it but chat.
    std::optional<ZidoDizi::Rules::GameRecord> _record;
};

}  // namespace services::tables
