/*
 * Admits clients by token, names their seats and passes frames between them and the table service.
 * Open registers a client's callbacks under a new id, Receive hands its frames in, and Deliver
 * routes the service's frames back by id. Open, Close and Receive call Tick before they touch the
 * service, so it acts at the clock's current time.
 */
#include "platform/local/local_tables.h"

#include <chrono>

#include "platform/local/local_table_client.h"

namespace platform::local {

namespace tables = services::tables;

// The options are moved into _options first; the initializers after it must read the member, not
// the emptied parameter.
LocalTables::LocalTables(LocalTablesOptions options)
    : _options(std::move(options)),
      _verifier(_options.tokenSecret),
      _service(
          _options.config, _decks, _chance,
          [this](tables::ClientId to, const std::string& frame) { Deliver(to, frame); }, _bank) {
    // Both sources are needed: with just one set, neither is passed on.
    if (_options.privateDecks && _options.privateChance)
        _service.DealPrivateTablesFrom(*_options.privateDecks, *_options.privateChance);
}

LocalTables::~LocalTables() = default;

// Looked up again for each call, so the bank may change or disappear between two calls of the
// service.
tables::Bank* LocalTables::ChosenBank::Chosen() const {
    return _options.bank ? _options.bank() : nullptr;
}

std::optional<std::string> LocalTables::ChosenBank::BuyIn(const tables::SeatStay& stay,
                                                          tables::Chips chips) {
    auto* bank = Chosen();
    return bank ? bank->BuyIn(stay, chips) : std::nullopt;
}

void LocalTables::ChosenBank::CashOut(const tables::SeatClosed& closed) {
    if (auto* bank = Chosen()) bank->CashOut(closed);
}

void LocalTables::ChosenBank::HandSettled(const std::string& table,
                                          const std::vector<tables::SettledSeat>& seats) {
    if (auto* bank = Chosen()) bank->HandSettled(table, seats);
}

void LocalTables::ChosenBank::HandPlayed(const tables::PlayedHand& hand) {
    if (auto* bank = Chosen()) bank->HandPlayed(hand);
}

std::unique_ptr<TableClient> LocalTables::MakeClient(engine::World& world) {
    return std::make_unique<LocalTableClient>(*this, world);
}

void LocalTables::Tick() {
    const tables::Micros now = _options.clock();
    // With _ticked at 5000, a clock reading of 5000 or 4990 does nothing and 5010 ticks the
    // service.
    if (now <= _ticked) return;
    _ticked = now;
    _service.Tick(now);
}

void LocalTables::EndSession(const std::string& sessionId) {
    // An empty id would match the connections that were stored with no session id.
    if (sessionId.empty()) return;
    // Ids are gathered first because Close erases from the map being walked.
    std::vector<tables::ClientId> ended;
    for (const auto& [id, connection] : _connections)
        if (connection.sessionId == sessionId) ended.push_back(id);
    for (tables::ClientId id : ended) {
        // Taken out before Close destroys the link, then called once the connection is gone.
        auto closed = std::move(_connections[id].link.closed);
        Close(id);
        if (closed) closed(std::string(services::rooms::REASON_SIGNED_OUT));
    }
}

std::variant<tables::ClientId, std::string> LocalTables::Open(const std::string& userId,
                                                              const std::string& token, Link link,
                                                              const std::string& nickname) {
    std::string sessionId;
    const auto status = _verifier.Verify(userId, token, UnixNow(), _options.sessions, &sessionId);
    if (status != services::rooms::TokenStatus::Valid)
        return "sign-in refused: " + std::string(services::rooms::TokenStatusText(status));
    tables::Account account{userId, {}, {}};
    if (auto profile = _options.profile ? _options.profile(userId) : std::nullopt) {
        account.name = std::move(profile->name);
        account.avatarUrl = std::move(profile->avatarUrl);
    }
    // As the relayed tables seat a player who has no name yet: its nickname, else a guest.
    if (account.name.empty()) account.name = nickname.substr(0, MAX_NICKNAME_BYTES);
    if (account.name.empty()) account.name = NAMELESS;
    Tick();
    const tables::ClientId id = _nextId++;
    // Called before the link is moved into the map and before Connect can send a frame.
    if (link.opened) link.opened();
    // Registered before Connect, or Deliver would drop the frames sent during it.
    _connections.emplace(id, Connection{std::move(link), std::move(sessionId)});
    _service.Connect(id, std::move(account));
    return id;
}

void LocalTables::Close(tables::ClientId client) {
    // Erasing first makes a repeated Close harmless and keeps frames sent during the Tick or
    // Disconnect from this client.
    if (_connections.erase(client) == 0) return;
    Tick();
    _service.Disconnect(client);
}

void LocalTables::Receive(tables::ClientId client, std::string_view frame) {
    if (!_connections.contains(client)) return;
    Tick();
    _service.Receive(client, frame);
}

void LocalTables::Deliver(tables::ClientId to, const std::string& frame) {
    auto it = _connections.find(to);
    if (it != _connections.end() && it->second.link.frame) it->second.link.frame(frame);
}

std::int64_t LocalTables::UnixNow() const {
    if (_options.unixSeconds) return _options.unixSeconds();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace platform::local
