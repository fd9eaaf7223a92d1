// Load on the room relay of the shortstud-server binary, on ONE server thread, over loopback
// WebSocket: tables of five headless clients, each table with an online table's traffic.
//
// What one table sends, as the game's network client puts it on the wire (NetRoomClient: at most
// --send-rate frames a second, consecutive property writes merged into one):
//   - before joining, every player writes its two player properties; once seated it makes its
//     seat object and replicates the seat's fields (buffered calls);
//   - the master writes the turn clock (a room property) every game frame at --fps; the frames
//     between two send ticks merge, so the wire carries min(fps, send rate) writes a second;
//   - every --turn-seconds a turn: the master starts it on the next seat (StartTurnRPC, with the
//     round's chips in the same tick's property write), half a turn later that seat's client bets:
//     its seat's chips (SetPlayerTotalBet, SetPlayerBalance, buffered) and BetRPC.
// Every client reads everything it is sent.
//
// Reported: the delivery latency, send to receipt, of the master's property writes and of the
// bets to the other four clients (p50/p99/max), messages per second into and out of the server,
// the server's CPU, and its resident memory per client (VmRSS before the clients and with them
// all seated and playing).
//
//   relay_load [--tables N] [--seconds S] [--fps F] [--send-rate R] [--turn-seconds T]
//              [--threads N] [--server-binary PATH] [--server-threads N]
//
// The server runs as a child process (bench/child_server.h) on one thread; the clients run on
// --threads threads of this process, each a guest account signed up over HTTP first
// (bench/bot_accounts.h), since the relay takes tokens of live sessions only. Each side needs a descriptor per client: both raise their
// limit to the hard maximum (`ulimit -Hn` bounds the table count).
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bot_accounts.h"
#include "child_server.h"
#include "load_report.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int SEATS = 5;

struct Settings {
    int tables = 2000;
    int seconds = 20;
    // The game's frame rate: the master's dealer writes the turn clock once a frame.
    int fps = 60;
    // The network client's send rate (NetRoomOptions::sendRate).
    int sendRate = 30;
    int turnSeconds = 2;
    int threads = 8;
    std::string serverBinary;  // empty: the server of this build
    int serverThreads = 1;     // the target is one; more shows how the relay scales
};

struct Shared {
    Settings settings;
    unsigned short port = 0;
    const std::vector<bench::BotAccount>* accounts = nullptr;  // five per table, seat by seat
    bench::Latencies writes;                                   // the master's property writes
    bench::Latencies bets;                                     // a seat's bet, to the other four
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> seated{0};
    std::atomic<int> failed{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> sent{0};
};

std::int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// When a sender sent its n-th timed message (microseconds of steady_clock), for the receivers'
// latency. The relay keeps each sender's order, so a receiver's n-th receipt of the kind from
// that sender is the n-th send. A ring big enough for the run.
class SendTimes {
  public:
    explicit SendTimes(std::size_t ring) : _at(ring) {}
    void Sent() {
        auto n = _count.fetch_add(1, std::memory_order_relaxed);
        _at[n % _at.size()].store(NowMicros(), std::memory_order_release);
    }
    std::int64_t At(std::uint64_t n) const {
        return _at[n % _at.size()].load(std::memory_order_acquire);
    }

  private:
    std::vector<std::atomic<std::int64_t>> _at;
    std::atomic<std::uint64_t> _count{0};
};

class Bot;

struct Table {
    Table(int index, std::size_t writeRing, std::size_t betRing) : index(index), writes(writeRing) {
        for (int s = 0; s < SEATS; ++s) bets.push_back(std::make_unique<SendTimes>(betRing));
    }
    int index;
    std::vector<std::shared_ptr<Bot>> bots;
    SendTimes writes;                              // the master's room property writes
    std::vector<std::unique_ptr<SendTimes>> bets;  // by seat: actor number - 1
    std::atomic<int> joined{0};
};

// One headless client: speaks the wire form directly (no World), reads everything.
class Bot : public std::enable_shared_from_this<Bot> {
  public:
    Bot(asio::io_context& io, Shared& shared, Table& table, int seat)
        : _shared(shared),
          _table(table),
          _seat(seat),
          _ws(asio::make_strand(io)),
          _timer(_ws.get_executor()) {}

    void Start();
    void StartPlaying();

  private:
    void OnOpen();
    void Send(std::string text);
    void Read();
    void OnFrame(std::string_view frame);
    void OnJoined(std::string_view line);
    void Write();
    void Tick();
    int ViewOf(int actor) const { return actor * 100000 + 1; }

    Shared& _shared;
    Table& _table;
    int _seat;  // 0 is the master, which creates the room
    websocket::stream<beast::tcp_stream> _ws;
    asio::steady_timer _timer;
    beast::flat_buffer _in;
    std::deque<std::string> _out;
    std::string _frame;
    bool _writing = false;
    int _actor = 0;
    std::int64_t _tick = 0;
    std::uint64_t _writesHeard = 0;
    std::uint64_t _betsHeard[SEATS] = {};
};

void Bot::Start() {
    asio::dispatch(_ws.get_executor(), [self = shared_from_this()] {
        auto& lowest = beast::get_lowest_layer(self->_ws);
        lowest.expires_after(std::chrono::seconds(30));
        lowest.async_connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), self->_shared.port),
            [self](beast::error_code ec) {
                if (ec) {
                    ++self->_shared.failed;
                    return;
                }
                beast::get_lowest_layer(self->_ws).expires_never();
                beast::error_code ignored;
                beast::get_lowest_layer(self->_ws).socket().set_option(tcp::no_delay(true),
                                                                       ignored);
                self->_ws.set_option(
                    websocket::stream_base::timeout::suggested(beast::role_type::client));
                self->_ws.async_handshake("127.0.0.1", "/rooms", [self](beast::error_code ec2) {
                    if (ec2) {
                        ++self->_shared.failed;
                        return;
                    }
                    self->OnOpen();
                });
            });
    });
}

void Bot::OnOpen() {
    _ws.binary(true);
    const auto& account =
        (*_shared.accounts)[static_cast<std::size_t>(_table.index * SEATS + _seat)];
    const std::string& user = account.user;
    const std::string& token = account.token;
    Send(R"({"type":"Connect","appVersion":"2.0","nickname":")" + user + R"(","auth":{"userId":")" +
         user + R"(","username":")" + user + R"(","token":")" + token + R"("}})");
    Send(R"({"type":"SetPlayerProperties","actorNumber":0,"properties":{"PlayFabId":")" + user +
         R"(","ExpectedIndex":-1}})");
    std::string room = "table-" + std::to_string(_table.index);
    if (_seat == 0)
        Send(
            R"({"type":"CreateRoom","name":")" + room +
            R"(","options":{"maxPlayers":5,"customProperties":{"IncludeEight":true,"RoomInfo":"r1"},"listedProperties":["IncludeEight","RoomInfo"]}})");
    else
        Send(R"({"type":"JoinRoom","name":")" + room + R"("})");
    Read();
}

void Bot::Send(std::string text) {
    _out.push_back(std::move(text));
    ++_shared.sent;
    if (!_writing) Write();
}

// What was queued while the last frame was on its way goes in one frame, as the game's client
// batches.
void Bot::Write() {
    _frame.clear();
    while (!_out.empty()) {
        if (!_frame.empty()) _frame.push_back('\n');
        _frame += _out.front();
        _out.pop_front();
    }
    _writing = true;
    _ws.async_write(asio::buffer(_frame),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->_writing = false;
                        if (ec) return;
                        if (!self->_out.empty()) self->Write();
                    });
}

void Bot::Read() {
    _ws.async_read(_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            if (!self->_shared.stopping) ++self->_shared.failed;
            return;
        }
        auto data = self->_in.cdata();
        self->OnFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        self->_in.consume(self->_in.size());
        self->Read();
    });
}

int IntAfter(std::string_view line, std::string_view key) {
    auto at = line.find(key);
    if (at == std::string_view::npos) return -1;
    return std::atoi(std::string(line.substr(at + key.size(), 12)).c_str());
}

void Bot::OnFrame(std::string_view frame) {
    static constexpr std::string_view CHANGED = R"({"type":"RoomPropertiesChanged")";
    static constexpr std::string_view CALLED = R"({"type":"RemoteCalled")";
    static constexpr std::string_view BET = R"("method":"BetRPC")";
    static constexpr std::string_view JOINED = R"({"type":"JoinedRoom")";
    std::int64_t now = NowMicros();
    const bool measuring = _shared.measuring.load(std::memory_order_relaxed);
    while (!frame.empty()) {
        auto end = frame.find('\n');
        std::string_view line = frame.substr(0, end);
        frame = end == std::string_view::npos ? std::string_view{} : frame.substr(end + 1);
        _shared.received.fetch_add(1, std::memory_order_relaxed);
        if (line.starts_with(CHANGED)) {
            auto sent = _table.writes.At(_writesHeard++);
            if (measuring && sent > 0) _shared.writes.Add(now - sent);
        } else if (line.starts_with(CALLED) && line.find(BET) != std::string_view::npos) {
            int sender = IntAfter(line, R"("sender":)");
            if (sender < 1 || sender > SEATS) continue;
            auto sent = _table.bets[sender - 1]->At(_betsHeard[sender - 1]++);
            if (measuring && sent > 0) _shared.bets.Add(now - sent);
        } else if (line.starts_with(JOINED)) {
            OnJoined(line);
        }
    }
}

// Its own seat, as every player makes one, with the seat's replicated fields.
void Bot::OnJoined(std::string_view line) {
    _actor = IntAfter(line, R"("actorNumber":)");
    const int view = ViewOf(_actor);
    Send(R"({"type":"Instantiate","viewId":)" + std::to_string(view) +
         R"(,"templateName":"Player","roomObject":false})");
    auto call = [&](const char* method, const std::string& arg) {
        Send(R"({"type":"RemoteCall","viewId":)" + std::to_string(view) + R"(,"method":")" +
             method + R"(","args":[)" + arg + R"(],"target":"AllBuffered"})");
    };
    call("SetIndex", std::to_string(_seat));
    call("SetId", std::to_string(_actor));
    call("SetStatus", "1");
    call("SetPlayerName",
         "\"bot-" + std::to_string(_table.index) + "-" + std::to_string(_seat) + "\"");
    call("SetPlayerBalance", "10000");
    if (++_table.joined == SEATS) ++_shared.seated;
}

void Bot::StartPlaying() {
    asio::dispatch(_ws.get_executor(), [self = shared_from_this()] {
        // Tables spread over a tick, as real ones would be.
        self->_timer.expires_after(std::chrono::microseconds(
            (self->_table.index * 7919) % (1'000'000 / self->_shared.settings.sendRate)));
        self->_timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    });
}

// One send tick of this client.
void Bot::Tick() {
    if (_shared.stopping) return;
    const auto& settings = _shared.settings;
    const int rate = std::min(settings.fps, settings.sendRate);
    const int framesPerTick = std::max(1, settings.fps / rate);
    const std::int64_t ticksPerTurn = static_cast<std::int64_t>(rate) * settings.turnSeconds;
    // Tables are at different points of their turns, as real ones would be.
    const std::int64_t tick = _tick + _table.index % ticksPerTurn;
    const std::int64_t turn = tick / ticksPerTurn;
    const std::int64_t inTurn = tick % ticksPerTurn;
    const int actor = static_cast<int>(turn % SEATS) + 1;  // whose turn: actors are 1 to 5
    char text[320];
    if (_seat == 0) {
        const float elapsed = static_cast<float>(inTurn * framesPerTick) / settings.fps;
        if (inTurn == 0) {
            std::snprintf(
                text, sizeof text,
                R"({"type":"SetRoomProperties","properties":{"TurnTimeElapsed":%.4f,"TotalBet":%d.0,"CurrentBet":%d,"CurrentPlayerIndex":%d,"Round":%d}})",
                elapsed, static_cast<int>(turn * 150 % 100000),
                static_cast<int>(100 + turn % 7 * 50), actor - 1, static_cast<int>(turn / 5 % 4));
            _table.writes.Sent();
            Send(text);
            std::snprintf(
                text, sizeof text,
                R"({"type":"RemoteCall","viewId":%d,"method":"StartTurnRPC","args":[],"target":"All"})",
                ViewOf(actor));
            Send(text);
        } else {
            std::snprintf(text, sizeof text,
                          R"({"type":"SetRoomProperties","properties":{"TurnTimeElapsed":%.4f}})",
                          elapsed);
            _table.writes.Sent();
            Send(text);
        }
    }
    if (inTurn == ticksPerTurn / 2 && actor == _actor) {
        const int bet = static_cast<int>(100 + turn % 7 * 50);
        const int view = ViewOf(_actor);
        std::snprintf(
            text, sizeof text,
            R"({"type":"RemoteCall","viewId":%d,"method":"SetPlayerTotalBet","args":[%d],"target":"AllBuffered"})",
            view, static_cast<int>(bet * (turn / SEATS + 1)));
        Send(text);
        std::snprintf(
            text, sizeof text,
            R"({"type":"RemoteCall","viewId":%d,"method":"SetPlayerBalance","args":[%d],"target":"AllBuffered"})",
            view, static_cast<int>(10000 - turn % 50 * 100));
        Send(text);
        std::snprintf(
            text, sizeof text,
            R"({"type":"RemoteCall","viewId":%d,"method":"BetRPC","args":[%d],"target":"All"})",
            view, bet);
        _table.bets[_actor - 1]->Sent();
        Send(text);
    }
    ++_tick;
    _timer.expires_at(_timer.expiry() + std::chrono::microseconds(1'000'000 / rate));
    _timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Tick();
    });
}

void PrintLatency(const char* what, const bench::Latencies& l) {
    std::printf("delivery latency of %s (%llu): p50 %.2f ms, p99 %.2f ms, max %.1f ms\n", what,
                static_cast<unsigned long long>(l.Count()), l.QuantileMs(0.50), l.QuantileMs(0.99),
                l.MaxMs());
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--server-binary") settings.serverBinary = argv[i + 1];
        int value = std::atoi(argv[i + 1]);
        if (key == "--tables") settings.tables = value;
        if (key == "--seconds") settings.seconds = value;
        if (key == "--fps") settings.fps = std::max(1, value);
        if (key == "--threads") settings.threads = std::max(1, value);
        if (key == "--send-rate") settings.sendRate = std::max(1, value);
        if (key == "--turn-seconds") settings.turnSeconds = std::max(1, value);
        if (key == "--server-threads") settings.serverThreads = std::max(1, value);
    }
    // The child inherits the raised limit.
    bench::RaiseDescriptorLimit();
    // The masters open their connections a few hundred at a time: more than the per-address
    // limit on connections not signed in yet, raised for this run only.
    bench::ChildServer server("relay-load", {"SHORTSTUD_MAX_UNAUTHENTICATED_PER_ADDRESS=100000"},
                              settings.serverBinary, settings.serverThreads);
    if (!bench::WaitUntilServing(server.Port(), 60)) {
        std::fprintf(stderr, "the server did not open its database\n");
        return 1;
    }
    // The relay takes tokens of live sessions only: each bot is a guest account of its own.
    auto signUpStart = Clock::now();
    const auto accounts = bench::SignUpBots(server.Port(), settings.tables * SEATS, 16,
                                            "relay-load-" + std::to_string(::getpid()) + "-");
    std::printf("accounts: %d guests signed up in %.1f s\n", settings.tables * SEATS,
                std::chrono::duration<double>(Clock::now() - signUpStart).count());
    long before = server.ResidentKiB();
    std::printf("server pid %d\n", static_cast<int>(server.Pid()));
    std::fflush(stdout);

    Shared shared;
    shared.settings = settings;
    shared.port = server.Port();
    shared.accounts = &accounts;
    asio::io_context io(settings.threads);
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < settings.threads; ++i) threads.emplace_back([&] { io.run(); });

    const int rate = std::min(settings.fps, settings.sendRate);
    const auto runTicks = static_cast<std::size_t>(rate) * (settings.seconds + 60);
    std::vector<std::unique_ptr<Table>> tables;
    auto seatStart = Clock::now();
    for (int t = 0; t < settings.tables; ++t) {
        auto table = std::make_unique<Table>(
            t, runTicks + 64,
            runTicks / (static_cast<std::size_t>(rate) * settings.turnSeconds) + 64);
        for (int s = 0; s < SEATS; ++s)
            table->bots.push_back(std::make_shared<Bot>(io, shared, *table, s));
        table->bots[0]->Start();
        tables.push_back(std::move(table));
        // Masters first, so that rooms exist before their players ask; a few hundred
        // handshakes at a time keep the listen queue from overflowing.
        if (t % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int t = 0; t < settings.tables; ++t) {
        for (int s = 1; s < SEATS; ++s) tables[t]->bots[s]->Start();
        if (t % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (shared.seated < settings.tables && shared.failed == 0 &&
           Clock::now() - seatStart < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double seatSeconds = std::chrono::duration<double>(Clock::now() - seatStart).count();
    long seatedRss = server.ResidentKiB();
    std::printf("tables seated: %d of %d (%d failed connections) in %.1f s\n", shared.seated.load(),
                settings.tables, shared.failed.load(), seatSeconds);
    std::fflush(stdout);

    for (auto& table : tables)
        for (auto& bot : table->bots) bot->StartPlaying();
    // A few seconds to settle, then measure.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shared.measuring = true;
    auto sent0 = shared.sent.load();
    auto received0 = shared.received.load();
    double cpu0 = server.CpuSeconds();
    double ownCpu0 = bench::OwnCpuSeconds();
    auto measureStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    double elapsed = std::chrono::duration<double>(Clock::now() - measureStart).count();
    double cpu = server.CpuSeconds() - cpu0;
    double ownCpu = bench::OwnCpuSeconds() - ownCpu0;
    shared.measuring = false;
    long loadedRss = server.ResidentKiB();
    auto sent = shared.sent.load() - sent0;
    auto received = shared.received.load() - received0;
    shared.stopping = true;

    int clients = shared.seated * SEATS;
    std::printf(
        "clients: %d, fps %d, send rate %d, a turn every %d s, measured %.1f s (%d failed), "
        "server threads %d\n",
        clients, settings.fps, rate, settings.turnSeconds, elapsed, shared.failed.load(),
        settings.serverThreads);
    std::printf("messages/s into the server: %.0f, out of it: %.0f; server CPU %.0f%% of a core\n",
                static_cast<double>(sent) / elapsed, static_cast<double>(received) / elapsed,
                100.0 * cpu / elapsed);
    std::printf("the clients' CPU: %.0f%% of a core on %d threads\n", 100.0 * ownCpu / elapsed,
                settings.threads);
    PrintLatency("the master's writes", shared.writes);
    PrintLatency("the bets", shared.bets);
    std::printf(
        "server memory: %ld KiB before, %ld KiB seated, %ld KiB under load: %.1f KiB per client\n",
        before, seatedRss, loadedRss,
        clients ? static_cast<double>(loadedRss - before) / clients : 0.0);
    std::printf("server metrics:\n%s",
                bench::MetricsLines(server.Port(), "shortstud_relay_").c_str());
    std::fflush(stdout);
    // Stopping the server closes every connection; then the generator winds down.
    guard.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
    return 0;
}
