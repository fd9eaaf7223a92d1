// Load on the room relay of the shortstud-server binary, on ONE server thread, over loopback
// WebSocket: tables of five headless clients, each table with a table's traffic. The master writes
// a room property every frame (the turn clock, at --fps), and every two seconds a turn goes
// round: the acting player's bet call on its seat (buffered) and the master's chip properties.
// Reported: the delivery latency of the master's writes to the other four (send to receipt,
// p50/p99/max), messages per second through the server, and the server's resident memory per
// client (VmRSS before the clients and with them all seated).
//
//   relay_load [--tables N] [--seconds S] [--fps F] [--send-rate R] [--threads T]
//
// The server runs as a child process with its own data folder; the load generator runs on T
// threads of this process. Both need a descriptor per client: the limit is raised to its hard
// maximum here (`ulimit -Hn` bounds the table count).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/rooms/token_verifier.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Made fresh per run and handed to the child only through its environment.
std::string RandomSecret() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[32];
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::string hex;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

class ChildServer {
  public:
    explicit ChildServer(const std::string& secret) {
        _data = std::filesystem::temp_directory_path() /
                ("shortstud-relay-load-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_data);
        std::filesystem::create_directories(_data);
        auto portFile = (_data / "port").string();
        std::vector<std::string> args = {SHORTSTUD_SERVER_BINARY,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--data",
                                         _data.string(),
                                         "--threads",
                                         "1",
                                         "--port-file",
                                         portFile};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("SHORTSTUD_REALTIME_SECRET=" + secret);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        auto log = (_data / "server.log").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start the server");
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 1000 && _port == 0; ++i) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port)
                _port = static_cast<unsigned short>(port);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (_port == 0) throw std::runtime_error("the server did not say its port");
    }
    ~ChildServer() {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        std::filesystem::remove_all(_data);
    }
    unsigned short Port() const { return _port; }
    pid_t Pid() const { return _pid; }
    long ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return -1;
    }
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        std::vector<std::string> fields;
        std::string field;
        for (char c : text.substr(close + 2)) {
            if (c == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
        return (std::stod(fields.at(11)) + std::stod(fields.at(12))) /
               static_cast<double>(sysconf(_SC_CLK_TCK));
    }

  private:
    std::filesystem::path _data;
    pid_t _pid = -1;
    unsigned short _port = 0;
};

struct Settings {
    int tables = 2000;
    int seconds = 20;
    int fps = 60;
    // The network client's send rate (NetRoomOptions::sendRate): the per-frame writes of the
    // frames in between merge into one message per tick.
    int sendRate = 30;
    int threads = 8;
};

// Latencies in microseconds, bucketed by 50 us up to 1 s.
class Latencies {
  public:
    void Add(std::int64_t micros) {
        std::size_t bucket =
            static_cast<std::size_t>(std::clamp<std::int64_t>(micros / 50, 0, 20000));
        std::lock_guard lock(_mutex);
        ++_buckets[bucket];
        ++_count;
        _max = std::max(_max, micros);
    }
    double Quantile(double q) const {
        std::uint64_t want = static_cast<std::uint64_t>(q * static_cast<double>(_count));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < _buckets.size(); ++i) {
            seen += _buckets[i];
            if (seen > want) return static_cast<double>(i + 1) * 0.05;
        }
        return 1000;
    }
    std::uint64_t Count() const { return _count; }
    double MaxMs() const { return static_cast<double>(_max) / 1000.0; }

  private:
    std::mutex _mutex;
    std::vector<std::uint64_t> _buckets = std::vector<std::uint64_t>(20001);
    std::uint64_t _count = 0;
    std::int64_t _max = 0;
};

struct Table;

struct Shared {
    Settings settings;
    unsigned short port = 0;
    const services::rooms::TokenVerifier* issuer = nullptr;
    Latencies latencies;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> seated{0};
    std::atomic<int> failed{0};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> sent{0};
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
    void Send(std::string text);
    void StartTicking();

  private:
    void OnOpen();
    void Read();
    void OnFrame(std::string_view frame);
    void Write();
    void Tick();

    Shared& _shared;
    Table& _table;
    int _seat;
    websocket::stream<beast::tcp_stream> _ws;
    asio::steady_timer _timer;
    beast::flat_buffer _in;
    std::deque<std::string> _out;
    std::string _frame;
    bool _writing = false;
    bool _inRoom = false;
    int _actor = 0;
    std::int64_t _frameNo = 0;
    std::uint64_t _propertyChanges = 0;  // RoomPropertiesChanged heard so far
};

struct Table {
    int index = 0;
    std::vector<std::shared_ptr<Bot>> bots;
    // When the master sent its n-th room property write (microseconds since the epoch of
    // steady_clock), for the receivers' latency; a ring big enough for the run.
    std::vector<std::atomic<std::int64_t>> sentAt;
    std::atomic<std::uint64_t> writes{0};
    std::atomic<int> joined{0};
    explicit Table(std::size_t ring) : sentAt(ring) {}
};

std::int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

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
    std::string user = "bot-" + std::to_string(_table.index) + "-" + std::to_string(_seat);
    auto token = _shared.issuer->Issue(user, 4'000'000'000);
    Send(R"({"type":"Connect","appVersion":"2.0","nickname":")" + user + R"(","auth":{"userId":")" +
         user + R"(","username":")" + user + R"(","token":")" + token + R"("}})");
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

void Bot::OnFrame(std::string_view frame) {
    static constexpr std::string_view CHANGED = R"({"type":"RoomPropertiesChanged")";
    static constexpr std::string_view JOINED = R"({"type":"JoinedRoom")";
    std::int64_t now = NowMicros();
    while (!frame.empty()) {
        auto end = frame.find('\n');
        std::string_view line = frame.substr(0, end);
        frame = end == std::string_view::npos ? std::string_view{} : frame.substr(end + 1);
        ++_shared.received;
        if (line.starts_with(CHANGED)) {
            std::uint64_t n = _propertyChanges++;
            auto sent = _table.sentAt[n % _table.sentAt.size()].load(std::memory_order_acquire);
            if (_shared.measuring && sent > 0) _shared.latencies.Add(now - sent);
        } else if (line.starts_with(JOINED)) {
            auto at = line.find(R"("actorNumber":)");
            _actor = std::atoi(std::string(line.substr(at + 14, 8)).c_str());
            _inRoom = true;
            // Its own seat, as every player makes one.
            Send(R"({"type":"Instantiate","viewId":)" + std::to_string(_actor * 100000 + 1) +
                 R"(,"templateName":"Seat","roomObject":false})");
            if (++_table.joined == 5) ++_shared.seated;
        }
    }
}

void Bot::StartTicking() {
    asio::dispatch(_ws.get_executor(), [self = shared_from_this()] {
        self->_timer.expires_after(std::chrono::milliseconds(self->_table.index % 17));
        self->_timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    });
}

// One send tick of this client: the master's per-frame writes of the frames since the last tick,
// merged as the network client merges them; every two seconds one turn.
void Bot::Tick() {
    if (_shared.stopping) return;
    const int fps = std::min(_shared.settings.fps, _shared.settings.sendRate);
    ++_frameNo;
    char text[256];
    if (_seat == 0) {
        std::snprintf(text, sizeof text,
                      R"({"type":"SetRoomProperties","properties":{"TurnTimeElapsed":%.4f}})",
                      static_cast<double>(_frameNo % (2 * fps)) / fps);
        auto n = _table.writes.fetch_add(1);
        _table.sentAt[n % _table.sentAt.size()].store(NowMicros(), std::memory_order_release);
        Send(text);
    }
    std::int64_t turn = _frameNo / (2 * fps);
    if (_frameNo % (2 * fps) == 0) {
        if (turn % 5 == _actor - 1) {
            std::snprintf(
                text, sizeof text,
                R"({"type":"RemoteCall","viewId":%d,"method":"BetRPC","args":[%d],"target":"AllBuffered"})",
                _actor * 100000 + 1, static_cast<int>(100 + turn % 7 * 50));
            Send(text);
        }
        if (_seat == 0) {
            std::snprintf(
                text, sizeof text,
                R"({"type":"SetRoomProperties","properties":{"TotalBet":%d.0,"CurrentBet":%d,"CurrentPlayerIndex":%d,"Round":%d}})",
                static_cast<int>(turn * 150 % 100000), static_cast<int>(100 + turn % 7 * 50),
                static_cast<int>(turn % 5), static_cast<int>(turn % 4));
            auto n = _table.writes.fetch_add(1);
            _table.sentAt[n % _table.sentAt.size()].store(NowMicros(), std::memory_order_release);
            Send(text);
        }
    }
    _timer.expires_at(_timer.expiry() + std::chrono::microseconds(1'000'000 / fps));
    _timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Tick();
    });
}

// The relay's lines of the server's /metrics.
std::string RelayMetrics(unsigned short port) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    beast::http::request<beast::http::string_body> request{beast::http::verb::get, "/metrics", 11};
    request.set(beast::http::field::host, "127.0.0.1");
    beast::http::write(socket, request);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(socket, buffer, response);
    std::string out;
    std::size_t start = 0;
    const std::string& body = response.body();
    while (start < body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        auto line = body.substr(start, end - start);
        if (line.starts_with("shortstud_relay_")) out += "  " + line + "\n";
        start = end + 1;
    }
    return out;
}

void RaiseFdLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        int value = std::atoi(argv[i + 1]);
        if (key == "--tables") settings.tables = value;
        if (key == "--seconds") settings.seconds = value;
        if (key == "--fps") settings.fps = value;
        if (key == "--threads") settings.threads = value;
        if (key == "--send-rate") settings.sendRate = value;
    }
    RaiseFdLimit();
    std::string secret = RandomSecret();
    services::rooms::TokenVerifier issuer(secret);
    ChildServer server(secret);
    // The server's own start-up (backend, SQLite) settles first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long before = server.ResidentKiB();
    std::printf("server pid %d\n", static_cast<int>(server.Pid()));
    std::fflush(stdout);

    Shared shared;
    shared.settings = settings;
    shared.port = server.Port();
    shared.issuer = &issuer;
    asio::io_context io(settings.threads);
    auto guard = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < settings.threads; ++i) threads.emplace_back([&] { io.run(); });

    std::size_t ring = static_cast<std::size_t>(settings.fps) * (settings.seconds + 30) + 64;
    std::vector<std::unique_ptr<Table>> tables;
    auto seatStart = Clock::now();
    for (int t = 0; t < settings.tables; ++t) {
        auto table = std::make_unique<Table>(ring);
        table->index = t;
        for (int s = 0; s < 5; ++s)
            table->bots.push_back(std::make_shared<Bot>(io, shared, *table, s));
        table->bots[0]->Start();
        tables.push_back(std::move(table));
        // Masters first, so that rooms exist before their players ask; a few hundred
        // handshakes at a time keep the listen queue from overflowing.
        if (t % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int t = 0; t < settings.tables; ++t) {
        for (int s = 1; s < 5; ++s) tables[t]->bots[s]->Start();
        if (t % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    while (shared.seated < settings.tables && shared.failed == 0 &&
           Clock::now() - seatStart < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double seatSeconds = std::chrono::duration<double>(Clock::now() - seatStart).count();
    long seatedRss = server.ResidentKiB();
    std::printf("tables seated: %d of %d (%d failed connections) in %.1f s\n", shared.seated.load(),
                settings.tables, shared.failed.load(), seatSeconds);

    for (auto& table : tables)
        for (auto& bot : table->bots) bot->StartTicking();
    // A few seconds to settle, then measure.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    shared.measuring = true;
    auto sent0 = shared.sent.load();
    auto received0 = shared.received.load();
    double cpu0 = server.CpuSeconds();
    auto measureStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    double elapsed = std::chrono::duration<double>(Clock::now() - measureStart).count();
    double cpu = server.CpuSeconds() - cpu0;
    shared.measuring = false;
    long loadedRss = server.ResidentKiB();
    auto sent = shared.sent.load() - sent0;
    auto received = shared.received.load() - received0;
    shared.stopping = true;

    int clients = shared.seated * 5;
    std::printf("clients: %d, fps %d, send rate %d, measured %.1f s\n", clients, settings.fps,
                std::min(settings.fps, settings.sendRate), elapsed);
    std::printf("messages/s into the server: %.0f, out of it: %.0f; server CPU %.0f%% of a core\n",
                static_cast<double>(sent) / elapsed, static_cast<double>(received) / elapsed,
                100.0 * cpu / elapsed);
    std::printf(
        "delivery latency of the master's writes (%llu): p50 %.2f ms, p99 %.2f ms, max %.1f ms\n",
        static_cast<unsigned long long>(shared.latencies.Count()), shared.latencies.Quantile(0.50),
        shared.latencies.Quantile(0.99), shared.latencies.MaxMs());
    std::printf(
        "server memory: %ld KiB before, %ld KiB seated, %ld KiB under load: %.1f KiB per client\n",
        before, seatedRss, loadedRss,
        clients ? static_cast<double>(loadedRss - before) / clients : 0.0);
    std::printf("server metrics:\n%s", RelayMetrics(server.Port()).c_str());
    std::fflush(stdout);
    // Stopping the server closes every connection; then the generator winds down.
    guard.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
    return 0;
}
