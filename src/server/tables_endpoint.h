#pragma once
// The dealt tables (services/tables) on the server's listener: WebSocket connections at /tables,
// one JSON text frame per message, the service and every connection on one strand. The first
// frame signs in with the realtime token the relay takes ({"type":"signIn","user","token"}); the
// seat's name and picture are the account's at the backend, never what the client says. Then
// frames go to the service, and what it sends each client goes out through a bounded queue: a
// client that does not read is closed. A steady timer gives the service its game time. A closed
// connection leaves its seat held; a signed-out session's connections are closed; a stopping
// server cancels every table with every bet returned (TableService::CancelAll).
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/server_app.h"
#include "server/strand_socket.h"
#include "services/backend/api.h"
#include "services/rooms/token_verifier.h"
#include "services/tables/table_service.h"

namespace server {

class TableSession;

struct TablesEndpointOptions {
    services::tables::TableServiceConfig service;
    // The realtime tokens' secret (at least 32 bytes) and the backend's check of their sessions.
    std::string tokenSecret;
    services::rooms::SessionCheck sessions;
    // The account's name and picture at the backend (empty: none yet), nothing for an unknown
    // account.
    std::function<std::optional<services::backend::PublicProfile>(const std::string& accountId)>
        playerProfile;
    // Where the seats' chips come from and go back to; it outlives the endpoint. Required.
    services::tables::Bank* bank = nullptr;
    LogSink log = LogToStderr;
    // The service's game time advances at this step. The dealer's pace is half-second deals and
    // 20-second turns, so 20 ms keeps every frame within one step of its moment.
    std::chrono::milliseconds tick{20};
    // The game time against real time (the table_pace setting): above 1 the tables run faster, for
    // tests and load runs. The step shrinks with it (to 1 ms at most) to keep frames near their
    // moments.
    double pace = 1;
    // From the upgrade to the sign-in frame.
    std::chrono::milliseconds signInTime{10'000};
    // Bytes waiting to be written to one client; past it the client is closed as too slow.
    std::size_t maxQueuedBytes = 256 * 1024;
    // The chance a table runs on: libsodium's unless a test stacks it.
    services::tables::DeckSource* decks = nullptr;
    ZidoDizi::Rules::Chance* chance = nullptr;
};

class TablesEndpoint {
  public:
    static constexpr const char* PATH = "/tables";

    // Registers the path, the metrics, the stop hook and the signed-out hook on app; call before
    // app.Start(). Throws std::invalid_argument when the token secret is too short.
    TablesEndpoint(ServerApp& app, TablesEndpointOptions options);
    ~TablesEndpoint();
    TablesEndpoint(const TablesEndpoint&) = delete;
    TablesEndpoint& operator=(const TablesEndpoint&) = delete;

  private:
    friend class TableSession;
    void Accept(boost::beast::tcp_stream&& stream, boost::beast::flat_buffer&& buffer,
                Request&& request,
                std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated);
    // On the strand: the sign-in frame's account, or why not.
    std::variant<services::tables::Account, std::string> SignIn(std::string_view frame,
                                                                std::string& sessionId);
    void Send(services::tables::ClientId client, const std::string& frame);
    void Tick();
    void ScheduleTick();
    void StopAll();
    void EndSession(const std::string& sessionId);
    // The gauges and the refusals. Counting the held seats walks every table, and a frame holds
    // or gives back no seat itself (connections coming and going do, and holds running out, which
    // the ticks count): after a frame that count waits for the next tick, 20 ms at most.
    void Report(bool heldSeats = true);
    ZidoDizi::Rules::Micros Now() const;

    TablesEndpointOptions _options;
    Strand _strand;
    services::rooms::TokenVerifier _verifier;
    std::unique_ptr<services::tables::DeckSource> _ownDecks;
    std::unique_ptr<ZidoDizi::Rules::Chance> _ownChance;
    services::tables::TableService _service;
    boost::asio::steady_timer _tickTimer;
    std::chrono::microseconds _step;
    std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
    std::unordered_map<services::tables::ClientId, std::shared_ptr<TableSession>> _sessions;
    services::tables::ClientId _nextId = 1;
    bool _stopping = false;
    std::uint64_t _refusalsReported = 0;

    std::atomic<double> _connected{0};
    std::atomic<double> _tablesOpen{0};
    std::atomic<double> _seatsHeld{0};
    Counter& _framesIn;
    Counter& _framesOut;
    Counter& _refused;
    Counter& _slowClosed;
};

// The endpoint when the configuration has the server deal (tables = dealt), else nothing: /tables
// then answers 404 and online games go through the room relay.
std::unique_ptr<TablesEndpoint> ServeTables(ServerApp& app, const ServerConfig& config,
                                            TablesEndpointOptions options);

}  // namespace server
