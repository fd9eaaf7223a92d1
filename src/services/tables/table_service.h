#pragma once
// The online tables, dealt by the server. Transport-free and driven by its caller: connections
// come and go with Connect and Disconnect, their frames arrive through Receive, game time arrives
// through Tick (the service never reads a clock), and frames leave through the output. Everything
// it does follows from those inputs and its two sources of chance (the deck and the fillers').
//
// - Matchmaking: a sit finds a table of the same stake level, eights and rule set with a free
//   seat, or opens one; an invitation sits at a table by its id. One account, one seat per table.
// - Each client is sent what it may see: a face-down card only to its own seat until the
//   showdown shows the hands still in; a folded seat's face-down card never.
// - A dropped connection's seat is held; the account connecting again within the hold gets it
//   back with a snapshot. After the hold it stands up.
// - Chips: a person's seat is bought in through the bank before it is given, its balances are
//   banked after each settled hand, and its chips go back through the bank when it stands up.
//   Only play moves them: no client frame names an amount that reaches the bank.
// - Bad input is refused with an error frame to its sender only; the table does not notice.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/tables/online_table.h"
#include "services/tables/table_messages.h"

namespace services::tables {

class TableService {
  public:
    using Output = std::function<void(ClientId, const std::string&)>;

    TableService(TableServiceConfig config, DeckSource& decks, ZidoDizi::Rules::Chance& chance,
                 Output output, Bank& bank);
    TableService(const TableService&) = delete;
    TableService& operator=(const TableService&) = delete;

    // The caller has checked the account's token. A seat the account holds (dropped, or on an
    // older connection) comes back to this connection at once.
    void Connect(ClientId client, Account account);
    void Receive(ClientId client, std::string_view frame);
    void Disconnect(ClientId client);
    void Tick(Micros now);

    // Where a single player's own tables draw their decks and their opponents' chance from; until
    // this is called, where the others do. The game's own service deals them from the device's
    // seeded game stream, as the device dealt them; a server never calls it.
    void DealPrivateTablesFrom(DeckSource& decks, ZidoDizi::Rules::Chance& chance) {
        _privateDecks = &decks;
        _privateChance = &chance;
    }

    // Ends every table at once (the server stops): each seat leaves with its balance and its
    // bets in a running game, cashed out through the bank; its client gets "tableClosed".
    void CancelAll(std::string_view reason);

    // The table this client sits at, if any.
    std::optional<std::string> TableOf(ClientId client) const;
    const OnlineTable* Table(const std::string& id) const;
    std::size_t TableCount() const { return _tables.size(); }
    // Every chip on every table, in balances and running pots.
    Chips ChipsOnTables() const;
    // People's seats kept for a dropped connection, over every table.
    int HeldSeats() const;
    // Frames refused with an error to their sender, since the start.
    std::uint64_t Refusals() const { return _refusals; }

  private:
    struct Client {
        Account account;
        std::string table;  // empty: at no table
        int seat = NO_SEAT;
        double tokens = 0;
        Micros refilled = 0;
    };

    bool TakeToken(Client& client);
    void Handle(ClientId id, Client& client, const ClientMessage& message);
    std::optional<std::string> SitAt(ClientId id, Client& client, OnlineTable& table,
                                     int preferred = NO_SEAT);
    OnlineTable* Find(const std::string& id);
    OnlineTable* FindTable(const TableKind& kind, const std::string& account);
    void Refuse(ClientId id, std::string_view request, std::string_view reason);
    void CloseIfAbandoned(OnlineTable& table);
    void CloseAbandoned();

    TableServiceConfig _config;
    DeckSource& _decks;
    ZidoDizi::Rules::Chance& _chance;
    DeckSource* _privateDecks = nullptr;
    ZidoDizi::Rules::Chance* _privateChance = nullptr;
    Output _output;
    TableOutputs _tableOutputs;
    std::map<ClientId, Client> _clients;
    // In the order opened, so matchmaking fills the oldest table first.
    std::map<std::uint64_t, std::unique_ptr<OnlineTable>> _tables;
    std::uint64_t _nextTable = 1;
    std::uint64_t _nextStay = 1;
    Micros _now = 0;
    std::uint64_t _refusals = 0;
};

}  // namespace services::tables
