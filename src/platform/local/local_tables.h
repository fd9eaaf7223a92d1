#pragma once
// The table service of this process, for the table clients of this process: the embedded game's
// online tables (dealt the way the server deals them), and the tests that seat several Worlds at
// one table. A client gets in with a realtime token the embedded backend signed, checked as the
// embedded relay checks it, and sits under its account's display name from the backend's
// profile; an account with no display name (a guest that never set one) sits under the nickname
// of its World's room client, else as a guest.
//
// The service reads no clock: it is ticked with the monotonic clock given here, from the frames
// of the clients' Worlds and before each frame it is handed, so that a table runs as fast as
// the clock goes (the game's own clock in the game, a clock the tests advance by hand).
//
// One thread drives it and every client on it. It outlives its clients.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/table_client.h"
#include "services/rooms/token_verifier.h"
#include "services/tables/randomness.h"
#include "services/tables/table_service.h"

namespace platform::local {

struct LocalTablesOptions {
    // The embedded backend's realtime secret (at least TokenVerifier::MIN_SECRET_BYTES).
    std::string tokenSecret;
    // Monotonic microseconds.
    std::function<services::tables::Micros()> clock;
    // Whether a token's sign-in session still holds; none: every well-signed token does.
    services::rooms::SessionCheck sessions = {};
    // The account's display name and picture as the backend's profile has them; none, or an
    // empty name: the client's nickname, else NAMELESS.
    std::function<std::optional<services::tables::Account>(const std::string& userId)> profile = {};
    // Where the seats' chips come from and go back to now (it outlives the tables). None, or
    // null (a game with no backend to keep chips in, tests whose accounts hold none): every
    // buy-in is taken and nothing is kept.
    std::function<services::tables::Bank*()> bank = {};
    // Unix seconds, for the tokens' expiry; none: the system clock.
    std::function<std::int64_t()> unixSeconds = {};
    services::tables::TableServiceConfig config = {};
    // Where a single player's own tables draw their decks and opponents' chance from; none: the
    // operating system's random source, as every other table.
    std::shared_ptr<services::tables::DeckSource> privateDecks = {};
    std::shared_ptr<ZidoDizi::Rules::Chance> privateChance = {};
};

class LocalTables {
  public:
    // The name of a player whose account has none yet.
    static constexpr const char* NAMELESS = "Guest";
    static constexpr std::size_t MAX_NICKNAME_BYTES = 64;
    explicit LocalTables(LocalTablesOptions options);
    ~LocalTables();
    LocalTables(const LocalTables&) = delete;
    LocalTables& operator=(const LocalTables&) = delete;

    std::unique_ptr<TableClient> MakeClient(engine::World& world);

    // Brings the service up to the clock's time; nothing happens for a time already reached.
    void Tick();
    // Closes the connections signed in with tokens of that session (a sign-out).
    void EndSession(const std::string& sessionId);

    const services::tables::TableService& Service() const { return _service; }

    // What a client's connection hears; called on the thread that drives the service.
    struct Link {
        std::function<void()> opened;
        std::function<void(const std::string& frame)> frame;
        std::function<void(const std::string& reason)> closed;
    };
    // Checks the token; the connection is then open (opened is called before the service sends
    // anything) and its id returned, else the reason it was refused. The seat is named from the
    // backend's profile; an account without a name there sits under `nickname` (the name this
    // process's own room client goes by), else as a guest.
    std::variant<services::tables::ClientId, std::string> Open(const std::string& userId,
                                                               const std::string& token, Link link,
                                                               const std::string& nickname = {});
    // The connection is gone (its seat is held); hears nothing more. Any id, once or more.
    void Close(services::tables::ClientId client);
    void Receive(services::tables::ClientId client, std::string_view frame);

  private:
    struct Connection {
        Link link;
        std::string sessionId;
    };

    void Deliver(services::tables::ClientId to, const std::string& frame);
    std::int64_t UnixNow() const;

    // The options' bank of the moment, or none.
    struct ChosenBank final : services::tables::Bank {
        explicit ChosenBank(const LocalTablesOptions& options) : _options(options) {}
        std::optional<std::string> BuyIn(const services::tables::SeatStay& stay,
                                         services::tables::Chips chips) override;
        void CashOut(const services::tables::SeatClosed& closed) override;
        void HandSettled(const std::string& table,
                         const std::vector<services::tables::SettledSeat>& seats) override;
        void HandPlayed(const services::tables::PlayedHand& hand) override;

      private:
        services::tables::Bank* Chosen() const;
        const LocalTablesOptions& _options;
    };

    LocalTablesOptions _options;
    ChosenBank _bank{_options};
    services::rooms::TokenVerifier _verifier;
    services::tables::SodiumDeck _decks;
    services::tables::SodiumChance _chance;
    std::map<services::tables::ClientId, Connection> _connections;
    services::tables::ClientId _nextId = 1;
    services::tables::Micros _ticked = 0;
    services::tables::TableService _service;  // last: its outputs reach the members above
};

}  // namespace platform::local
