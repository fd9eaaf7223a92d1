/*
 * Routes client frames to the tables, and owns both the connections and the open tables. Receive
 * charges the sender's token bucket, decodes the frame and hands the message to Handle, which
 * either seats the client or passes a command to the table where it sits. A client entry remembers
 * its table by id, not by pointer, so an id whose table is gone simply finds nothing. Tick moves
 * the shared clock, advances the tables and then removes the abandoned ones.
 */
#include "services/tables/table_service.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace services::tables {
namespace {

using namespace ZidoDizi::Rules;

std::string TableId(std::uint64_t number) {
    return "t" + std::to_string(number);
}

// The inverse of TableId: "t12" gives 12. The whole rest must be digits that fit 64 bits, so "t",
// "t12x" and "t-1" give nothing. Leading zeros pass, so "t007" also means table 7.
std::optional<std::uint64_t> TableNumber(std::string_view id) {
    if (id.size() < 2 || id[0] != 't') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return number;
}

// The rules' command for a seat's message; nothing for the messages that are not seat commands.
std::optional<CommandBody> SeatCommand(int seat, const ClientMessage& message) {
    return std::visit(
        [seat](const auto& m) -> std::optional<CommandBody> {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, BetChips>)
                return Bet{seat, m.amount};
            else if constexpr (std::is_same_v<M, CallBet>)
                return Call{seat};
            else if constexpr (std::is_same_v<M, RiseBet>)
                return Rise{seat, m.amount};
            else if constexpr (std::is_same_v<M, GoAllIn>)
                return AllIn{seat};
            else if constexpr (std::is_same_v<M, FoldHand>)
                return Fold{seat};
            else if constexpr (std::is_same_v<M, ChatLine>)
                return Chat{seat, m.text};
            else
                return std::nullopt;
        },
        message);
}

}  // namespace

TableService::TableService(TableServiceConfig config, DeckSource& decks, Chance& chance,
                           Output output, Bank& bank)
    : _config(std::move(config)), _decks(decks), _chance(chance), _output(std::move(output)) {
    // These callbacks capture `this` and are handed to every table opened, so the service must
    // stay at one address while tables exist.
    _tableOutputs.send = [this](ClientId id, const std::string& frame) { _output(id, frame); };
    _tableOutputs.bank = &bank;
    // One counter serves all tables, so no stay id repeats within a service: "t7:12" may be
    // followed by "t3:13".
    _tableOutputs.stayId = [this](const std::string& table) {
        return table + ":" + std::to_string(_nextStay++);
    };
    _tableOutputs.detached = [this](ClientId id) {
        if (auto it = _clients.find(id); it != _clients.end()) {
            it->second.table.clear();
            it->second.seat = NO_SEAT;
        }
    };
}

void TableService::Connect(ClientId id, Account account) {
    // Connecting again under a known id first drops the old entry's seat; the search below can
    // give it back if the account is the same.
    if (_clients.contains(id)) Disconnect(id);
    Client& client = _clients[id];
    client.account = std::move(account);
    client.tokens = _config.frameBurst;
    client.refilled = _now;
    for (auto& [number, table] : _tables) {
        const int seat = table->SeatOf(client.account.id);
        if (seat == NO_SEAT) continue;
        // The newest connection of an account is the one its player looks at.
        if (const ClientId older = table->ClientAt(seat); older != 0) {
            // Clearing the older client's table matters beyond the notice: when that connection
            // closes later, Disconnect finds no table for it and cannot drop the seat that has
            // moved here.
            _tableOutputs.detached(older);
            _output(older, ErrorFrame("", "your seat moved to a newer connection"));
        }
        client.table = table->Id();
        client.seat = seat;
        table->Attach(seat, id, _now);
        return;
    }
}

void TableService::Disconnect(ClientId id) {
    const auto it = _clients.find(id);
    if (it == _clients.end()) return;
    if (auto* table = Find(it->second.table)) table->Drop(it->second.seat, _now);
    _clients.erase(it);
}

void TableService::Tick(Micros now) {
    // Time never runs backwards, so a late tick cannot make the token refill negative.
    _now = std::max(_now, now);
    for (auto& [number, table] : _tables) table->Advance(_now);
    CloseAbandoned();
}

// A token bucket: at 10 frames per second and a burst of 20, an empty bucket holds 5 tokens after
// half a second. Frames between two ticks see the same time and earn nothing. Fractions are kept,
// and a refused frame costs no token.
bool TableService::TakeToken(Client& client) {
    const double earned =
        static_cast<double>(_now - client.refilled) * _config.framesPerSecond / SECOND;
    client.tokens = std::min(_config.frameBurst, client.tokens + earned);
    client.refilled = _now;
    if (client.tokens < 1) return false;
    client.tokens -= 1;
    return true;
}

void TableService::Receive(ClientId id, std::string_view frame) {
    const auto it = _clients.find(id);
    if (it == _clients.end()) return;
    if (!TakeToken(it->second)) return Refuse(id, "", "too many frames; slow down");
    // Copied, because handling the frame may change the client's table.
    const std::string before = it->second.table;  // empty: at no table
    auto decoded = DecodeClientMessage(frame, _config.maxFrameBytes);
    if (const auto* error = std::get_if<DecodeError>(&decoded))
        return Refuse(id, error->request, error->reason);
    Handle(id, it->second, std::get<ClientMessage>(decoded));
    // Only the table the sender sat at can have lost its last person to this frame (a table it
    // sits down at has one more); a walk over every table for each frame would cost a busy
    // server more than its tables do.
    if (OnlineTable* table = Find(before)) CloseIfAbandoned(*table);
}

void TableService::Handle(ClientId id, Client& client, const ClientMessage& message) {
    const std::string_view kind = KindName(message);
    OnlineTable* at = Find(client.table);
    if (const auto* sit = std::get_if<Sit>(&message)) {
        if (at) return Refuse(id, kind, "you already sit at a table; leave it first");
        const auto stake = std::find_if(_config.stakes.begin(), _config.stakes.end(),
                                        [&](const StakeLevel& s) { return s.id == sit->stake; });
        if (stake == _config.stakes.end()) return Refuse(id, kind, "unknown stake level");
        // Points into the configured stakes, so that list must not change while tables use it.
        const TableKind want{&*stake, sit->eights, sit->rules, sit->single};
        // A single player's own table is opened for it alone, each time.
        OnlineTable* table = sit->single ? nullptr : FindTable(want, client.account.id);
        if (!table) {
            if (_tables.size() >= _config.maxTables)
                return Refuse(id, kind, "no table can be opened now");
            // Numbers are not reused, so an old invitation cannot lead to a newer table.
            const std::uint64_t number = _nextTable++;
            // DealPrivateTablesFrom sets both private sources together, so testing one is enough.
            const bool own = sit->single && _privateDecks;
            table = _tables
                        .emplace(number,
                                 std::make_unique<OnlineTable>(
                                     TableId(number), want, _config, own ? *_privateDecks : _decks,
                                     own ? *_privateChance : _chance, _tableOutputs, _now))
                        .first->second.get();
        }
        // If a newly opened table refuses the sit, it stays in the map. Receive does not look at
        // it, as the sender had no table before; the sweep in Tick does.
        if (auto why = SitAt(id, client, *table)) Refuse(id, kind, *why);
        return;
    }
    if (const auto* join = std::get_if<JoinTable>(&message)) {
        if (at) return Refuse(id, kind, "you already sit at a table; leave it first");
        const auto number = TableNumber(join->table);
        const auto found = number ? _tables.find(*number) : _tables.end();
        if (found == _tables.end()) return Refuse(id, kind, "no such table");
        OnlineTable& table = *found->second;
        if (table.Kind().singlePlayer) return Refuse(id, kind, "the table is private");
        // A client at no table can still have its account seated here: its seat may have moved to
        // a newer connection.
        if (table.SeatOf(client.account.id) != NO_SEAT)
            return Refuse(id, kind, "you already sit at this table");
        if (!table.HasFreeSeat()) return Refuse(id, kind, "the table is full");
        if (auto why = SitAt(id, client, table, join->seat)) Refuse(id, kind, *why);
        return;
    }
    if (!at) return Refuse(id, kind, "you do not sit at a table");
    if (std::holds_alternative<LeaveTable>(message)) {
        at->StandUp(client.seat, _now);
        return;
    }
    // SeatCommand is empty only for sit, join and leave, which have all returned above. A new
    // message kind that is no seat command needs its own branch before this line.
    if (auto why = at->Act(client.seat, *SeatCommand(client.seat, message), _now))
        Refuse(id, kind, *why);
}

std::optional<std::string> TableService::SitAt(ClientId id, Client& client, OnlineTable& table,
                                               int preferred) {
    // The client entry changes only once a seat is given, so a refusal leaves it at no table. A
    // join without a seat passes -1, which equals NO_SEAT: no preference.
    auto seat = table.SitPerson(id, client.account, _now, preferred);
    if (const auto* why = std::get_if<std::string>(&seat)) return *why;
    // The table's own id, not the text sent: a join to "t007" is remembered as "t7".
    client.table = table.Id();
    client.seat = std::get<int>(seat);
    return std::nullopt;
}

OnlineTable* TableService::FindTable(const TableKind& kind, const std::string& account) {
    for (auto& [number, table] : _tables)
        if (table->Kind() == kind && table->HasFreeSeat() && table->SeatOf(account) == NO_SEAT)
            return table.get();
    return nullptr;
}

void TableService::Refuse(ClientId id, std::string_view request, std::string_view reason) {
    ++_refusals;
    _output(id, ErrorFrame(request, reason));
}

// The reference is dead once this erases the table, so callers must not use it afterwards. The
// number is read while the table still exists.
void TableService::CloseIfAbandoned(OnlineTable& table) {
    if (!table.Abandoned()) return;
    const auto number = TableNumber(table.Id());
    table.Close(_now);
    _tables.erase(*number);
}

void TableService::CloseAbandoned() {
    // Past each table before it may be erased: erasing one leaves the others' places valid.
    for (auto it = _tables.begin(); it != _tables.end();) CloseIfAbandoned(*(it++)->second);
}

// Clients stay connected; only the tables go.
void TableService::CancelAll(std::string_view reason) {
    for (auto& [number, table] : _tables) table->Cancel(reason);
    _tables.clear();
}

int TableService::HeldSeats() const {
    int held = 0;
    for (const auto& [number, table] : _tables) held += table->HeldSeats();
    return held;
}

std::optional<std::string> TableService::TableOf(ClientId id) const {
    const auto it = _clients.find(id);
    if (it == _clients.end() || it->second.table.empty()) return std::nullopt;
    return it->second.table;
}

const OnlineTable* TableService::Table(const std::string& id) const {
    const auto number = TableNumber(id);
    const auto it = number ? _tables.find(*number) : _tables.end();
    return it == _tables.end() ? nullptr : it->second.get();
}

OnlineTable* TableService::Find(const std::string& id) {
    // Casting const away is sound because the map owns non-const tables; the lookup is shared with
    // the public Table.
    return const_cast<OnlineTable*>(std::as_const(*this).Table(id));
}

Chips TableService::ChipsOnTables() const {
    Chips chips = 0;
    for (const auto& [number, table] : _tables) chips += table->ChipsHeld();
    return chips;
}

}  // namespace services::tables
