/*
 * Runs the dealt tables behind one WebSocket path. An accepted upgrade moves to the endpoint's
 * strand and becomes a TableSession; its first frame signs it in, and later frames go to the table
 * service. What the service answers comes back through Send into that session's queue, which the
 * socket's write loop empties. A timer on the same strand moves the game time on. The sessions,
 * their queues and the service carry no locks, so work on them has to run on that strand; the
 * metrics read only atomics that Report fills.
 */
#include "server/tables_endpoint.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <nlohmann/json.hpp>

#include "server/table_settings.h"
#include "server/text_socket.h"
#include "services/tables/randomness.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using services::tables::ClientId;

namespace {

// A name for an account that has not picked one yet: the table shows somebody, never an id.
constexpr const char* NAMELESS = "Guest";
// Counted in bytes, not characters: an id of 128 bytes passes and one of 129 is refused before its
// token is checked.
constexpr std::size_t MAX_USER_BYTES = 128;

// The real time between two steps of the game time: shorter on a faster table, never under 1 ms.
std::chrono::microseconds TickStep(std::chrono::milliseconds tick, double pace) {
    // A 20 ms tick gives 20000 us at pace 1 and 5000 us at pace 4. A pace below 1 counts as 1
    // here, so a slowed table still ticks every 20 ms and nothing is divided by zero.
    const auto step = std::chrono::microseconds(
        static_cast<long long>(static_cast<double>(tick.count()) * 1000 / std::max(pace, 1.0)));
    // At pace 50 the 20 ms tick would come to 400 us, which is raised to 1000.
    return std::max(step, std::chrono::microseconds(1000));
}

// Runs in the constructor's initialiser list, so a missing bank throws before any metric, route or
// hook is registered on the app.
services::tables::Bank& RequiredBank(services::tables::Bank* bank) {
    if (!bank) throw std::invalid_argument("the dealt tables need a bank");
    return *bank;
}

}  // namespace

// A dropped player's connection ends within the socket's idle time, and its seat is held from
// then.
class TableSession : public TextSocket {
  public:
    TableSession(TablesEndpoint& endpoint, ClientId id, beast::tcp_stream&& stream,
                 std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated)
        : TextSocket(std::move(stream), std::move(unauthenticated)), _endpoint(endpoint), _id(id) {}

    // Empty until a sign-in has filled it in; EndSession skips sessions whose id is empty.
    const std::string& SessionId() const { return _session; }

    // Must run on the strand. Frames for a connection that is closing are dropped, so anything a
    // client should still hear has to be queued before its close is asked for.
    void Queue(std::string frame) {
        if (Gone() || Closing()) return;
        _queuedBytes += frame.size();
        // The new frame is counted before the check: with a limit of 262144 bytes, 262000 waiting
        // and 200 more close the connection, while a total of exactly 262144 stays.
        if (_queuedBytes > _endpoint._options.maxQueuedBytes) {
            _endpoint._slowClosed.Add();
            _queue.clear();
            _queuedBytes = 0;
            // CloseAfterWrites would wait for the very writes this client is not reading, so the
            // queue is dropped and the close starts at once.
            return CloseNow(websocket::close_code::policy_error, "too slow to read the table");
        }
        _queue.push_back(std::make_shared<const std::string>(std::move(frame)));
        Pump();
    }

  private:
    bool OnFrame(std::string text) override {
        _endpoint._framesIn.Add();
        // A refused sign-in returns false, which ends the read loop: a connection gets one try.
        if (!IsSignedIn()) return TrySignIn(text);
        _endpoint._service.Receive(_id, text);
        _endpoint.Report(false);
        return true;
    }

    bool TrySignIn(std::string_view frame) {
        auto outcome = _endpoint.SignIn(frame, _session);
        if (auto* why = std::get_if<std::string>(&outcome)) {
            _endpoint._refused.Add();
            CloseAfterWrites(websocket::close_code::policy_error, *why);
            return false;
        }
        // From here the sign-in holds. SignedIn comes before Connect, because OnGone tells the
        // service of a lost client only when the socket counts as signed in.
        auto account = std::get<services::tables::Account>(std::move(outcome));
        // Twice the service's limit: it refuses what is over its limit with a reason, and what is
        // far over ends the connection here.
        SignedIn(_endpoint._options.service.maxFrameBytes * 2);
        // Queued before Connect, so that whatever the service sends on connecting follows this
        // reply. The account is also moved away by that call.
        Queue(nlohmann::json{{"type", "signedIn"}, {"user", account.id}, {"name", account.name}}
                  .dump());
        _endpoint._service.Connect(_id, std::move(account));
        _endpoint.Report();
        return true;
    }

    // Called by Pump when no write is running. The bytes leave the count as the frame is handed
    // over, so the limit covers what waits and not the frame being written.
    std::shared_ptr<const std::string> NextFrame() override {
        if (_queue.empty()) return nullptr;
        auto frame = std::move(_queue.front());
        _queue.pop_front();
        _queuedBytes -= frame->size();
        _endpoint._framesOut.Add();
        return frame;
    }

    // Called once, from End. The session leaves the map first, so a frame the service sends this
    // client while disconnecting it finds nobody in Send. The object itself outlives the erase,
    // because the handler that called End holds a pointer to it.
    void OnGone() override {
        _endpoint._sessions.erase(_id);
        // The seat stays held for the account to come back.
        if (IsSignedIn()) _endpoint._service.Disconnect(_id);
        _endpoint.Report();
    }

    TablesEndpoint& _endpoint;
    ClientId _id;
    std::string _session;
    std::deque<std::shared_ptr<const std::string>> _queue;
    // The sum of the sizes in _queue; both change together.
    std::size_t _queuedBytes = 0;
};

// Members initialise in the order the class declares them, and later ones lean on earlier ones:
// _options comes first, and _ownDecks and _ownChance must exist before _service takes references
// to them. Moving those fields would break this.
TablesEndpoint::TablesEndpoint(ServerApp& app, TablesEndpointOptions options)
    : _options(std::move(options)),
      _strand(asio::make_strand(app.Io())),
      _verifier(_options.tokenSecret),
      _ownDecks(_options.decks ? nullptr : std::make_unique<services::tables::SodiumDeck>()),
      _ownChance(_options.chance ? nullptr : std::make_unique<services::tables::SodiumChance>()),
      _service(
          _options.service, _options.decks ? *_options.decks : *_ownDecks,
          _options.chance ? *_options.chance : *_ownChance,
          [this](ClientId client, const std::string& frame) { Send(client, frame); },
          RequiredBank(_options.bank)),
      _tickTimer(_strand),
      _step(TickStep(_options.tick, _options.pace)),
      _framesIn(
          app.Metrics()
              .AddCounter("shortstud_tables_frames_received_total", "Frames table clients sent")
              .With({})),
      _framesOut(
          app.Metrics()
              .AddCounter("shortstud_tables_frames_sent_total", "Frames sent to table clients")
              .With({})),
      _refused(app.Metrics()
                   .AddCounter("shortstud_tables_refused_total",
                               "Table sign-ins and frames refused (error frames, closes)")
                   .With({})),
      _slowClosed(app.Metrics()
                      .AddCounter("shortstud_tables_slow_clients_closed_total",
                                  "Table connections closed for not keeping up")
                      .With({})) {
    // The verifier has been built from the secret by now, so the options need it no longer.
    // clear() alone only resets the length, so the bytes are overwritten first.
    std::fill(_options.tokenSecret.begin(), _options.tokenSecret.end(), '\0');
    _options.tokenSecret.clear();
    // The readers return stored values, so reading a metric never touches _sessions or the service
    // outside the strand.
    app.Metrics().AddGaugeReader("shortstud_tables_clients", "Table connections open",
                                 [this] { return _connected.load(); });
    app.Metrics().AddGaugeReader("shortstud_tables_open", "Dealt tables open",
                                 [this] { return _tablesOpen.load(); });
    app.Metrics().AddGaugeReader("shortstud_tables_seats_held",
                                 "Seats held for a player whose connection dropped",
                                 [this] { return _seatsHeld.load(); });
    app.Routes().AddUpgrade(PATH, "tables",
                            [this](beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                                   Request&& request, const RequestContext& context) {
                                Accept(std::move(stream), std::move(buffer), std::move(request),
                                       context.unauthenticated);
                            });
    app.OnStop([this] { asio::post(_strand, [this] { StopAll(); }); });
    app.OnSessionEnded([this](const std::string& sessionId) {
        // The id is copied into the handler, since the reference need not outlive this call.
        asio::post(_strand, [this, sessionId] { EndSession(sessionId); });
    });
    asio::post(_strand, [this] { ScheduleTick(); });
}

TablesEndpoint::~TablesEndpoint() = default;

// Real time since the endpoint was made, times the pace: 3 s at pace 10 is 30,000,000 us of game
// time. The steady clock keeps a change of the system's time from moving the turns.
ZidoDizi::Rules::Micros TablesEndpoint::Now() const {
    const auto real = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - _started)
                          .count();
    return static_cast<ZidoDizi::Rules::Micros>(static_cast<double>(real) * _options.pace);
}

void TablesEndpoint::Accept(beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                            Request&& request,
                            std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated) {
    ToStrand(std::move(stream), _strand,
             [this, buffer = std::move(buffer), request = std::move(request),
              unauthenticated = std::move(unauthenticated)](beast::tcp_stream&& onStrand) mutable {
                 // Checked on the strand, where StopAll sets it: a connection that arrives after
                 // the stop is dropped with its stream.
                 if (_stopping) return;
                 // Ids only count up, so a late frame for a client that has gone cannot reach a
                 // newer one.
                 auto id = _nextId++;
                 auto session = std::make_shared<TableSession>(*this, id, std::move(onStrand),
                                                               std::move(unauthenticated));
                 _sessions[id] = session;
                 Report();
                 session->Start(std::move(buffer), std::move(request), _options.signInTime);
             });
}

std::variant<services::tables::Account, std::string> TablesEndpoint::SignIn(
    std::string_view frame, std::string& sessionId) {
    // Parsing without exceptions: broken JSON gives a value that is not an object, so each lookup
    // below returns null.
    auto json = nlohmann::json::parse(frame, nullptr, false);
    auto text = [&](const char* key) -> const std::string* {
        if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return nullptr;
        return json[key].get_ptr<const std::string*>();
    };
    const std::string* type = text("type");
    const std::string* user = text("user");
    const std::string* token = text("token");
    // Exactly three members are allowed. A frame without a token has two and is answered here; "no
    // token" below is for a token that is there but not a string, such as 5.
    if (!type || *type != "signIn" || !user || json.size() != 3)
        return std::string("the first frame must be {\"type\":\"signIn\",\"user\",\"token\"}");
    if (!token) return std::string("no token");
    if (user->empty() || user->size() > MAX_USER_BYTES) return std::string("bad user id");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Wall-clock seconds, unlike the game time of Now(). The call also fills in the session id
    // that EndSession later matches.
    const auto status = _verifier.Verify(*user, *token, now, _options.sessions, &sessionId);
    if (status != services::rooms::TokenStatus::Valid)
        return std::string(services::rooms::TokenStatusText(status));
    // Looked up only once the token has proved valid. Without a playerProfile function every
    // sign-in ends as an unknown account.
    auto profile = _options.playerProfile ? _options.playerProfile(*user) : std::nullopt;
    if (!profile) return std::string("unknown account");
    return services::tables::Account{*user, profile->name.empty() ? NAMELESS : profile->name,
                                     profile->avatarUrl};
}

void TablesEndpoint::Send(ClientId client, const std::string& frame) {
    auto it = _sessions.find(client);
    if (it == _sessions.end()) return;
    it->second->Queue(frame);
}

// Arms one wait at a time, the next only after Tick is done. Late ticks do not add up to an error,
// because Tick reads the clock instead of counting steps.
void TablesEndpoint::ScheduleTick() {
    if (_stopping) return;
    _tickTimer.expires_after(_step);
    _tickTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        Tick();
        ScheduleTick();
    });
}

void TablesEndpoint::Tick() {
    _service.Tick(Now());
    Report();
}

void TablesEndpoint::Report(bool heldSeats) {
    _connected.store(static_cast<double>(_sessions.size()));
    _tablesOpen.store(static_cast<double>(_service.TableCount()));
    if (heldSeats) _seatsHeld.store(static_cast<double>(_service.HeldSeats()));
    // Refusals() is a running total and the counter takes increments: at 7 with 5 reported, 2 are
    // added. Refused sign-ins are counted in TrySignIn instead.
    _refused.Add(_service.Refusals() - _refusalsReported);
    _refusalsReported = _service.Refusals();
}

void TablesEndpoint::EndSession(const std::string& sessionId) {
    // A copy keeps the loop valid and each session alive should one leave _sessions meanwhile. One
    // sign-in session may have several connections, and all of them are closed.
    auto sessions = _sessions;
    for (auto& [id, session] : sessions)
        if (!session->SessionId().empty() && session->SessionId() == sessionId)
            session->CloseAfterWrites(websocket::close_code::policy_error,
                                      std::string(services::rooms::REASON_SIGNED_OUT));
}

// The order matters: _stopping first, so no new session or tick starts; then CancelAll, whose
// frames are queued while the sessions still take them; the closes last, as they follow what is
// queued.
void TablesEndpoint::StopAll() {
    _stopping = true;
    _tickTimer.cancel();
    // Each client hears what its seat left with before the close.
    _service.CancelAll("the server is stopping");
    Report();
    auto sessions = _sessions;
    for (auto& [id, session] : sessions)
        session->CloseAfterWrites(websocket::close_code::going_away, "server stopping");
}

std::unique_ptr<TablesEndpoint> ServeTables(ServerApp& app, const ServerConfig& config,
                                            TablesEndpointOptions options) {
    if (config.tables != "dealt") return nullptr;
    // The settings go into the options before the endpoint is built, because its constructor hands
    // them to the service. If they are wrong this throws and no endpoint exists.
    ApplyTableSettings(config, options.service);
    options.pace = config.tablePace;
    return std::make_unique<TablesEndpoint>(app, std::move(options));
}

}  // namespace server
