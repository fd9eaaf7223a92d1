#include "table_load_bots.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <vector>

namespace bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int SEATS = 5;
// The name the server gives an account that has not picked one: every bot's. A filler sits
// under a name of its own.
constexpr std::string_view BOT_NAME = "Guest";
// How a bot plays its turn; the rest is a call.
constexpr double FOLD_SHARE = 0.03;
constexpr double BET_SHARE = 0.12;
// The reasons of the first refusals each worker prints, to say why.
constexpr int REFUSALS_PRINTED = 5;
// How often a worker looks at the ramp, its turn to seat and the stop, and how late its loop runs.
constexpr auto POLL = std::chrono::milliseconds(10);

class Worker;
class Bot;

struct BotTable {
    std::array<std::unique_ptr<Bot>, SEATS> bots;
    int opened = 0;       // bots whose connection signed in or failed
    bool broken = false;  // a bot of it could not connect: it is not seated
    int snapshots = 0;
    bool dealing = false;
    // The action on its way: when it was sent, by which seat, how many of the five have it.
    std::int64_t sentAt = 0;
    bool sentInWindow = false;
    int actor = -1;
    int seen = 0;
};

long long NumberAfter(std::string_view frame, std::string_view key) {
    const auto at = frame.find(key);
    if (at == std::string_view::npos) return -1;
    return std::atoll(std::string(frame.substr(at + key.size(), 20)).c_str());
}

class Bot {
  public:
    Bot(Worker& worker, BotTable& table, int slot, const BotAccount& account, asio::io_context& io)
        : _worker(worker), _table(table), _slot(slot), _account(account), _ws(io), _think(io) {}

    void Connect();
    void Sit();
    const std::string& TableId() const { return _tableId; }

  private:
    void Open();
    void Read();
    void OnFrame(std::string_view frame, std::int64_t now);
    void OnSnapshot(std::string_view frame);
    void OnTurn(std::string_view frame);
    void OnAction(std::string_view frame, std::int64_t now);
    void OnRefused(std::string_view frame);
    void Act();
    void Send(std::string frame);
    void Write();
    void Lost();

    Worker& _worker;
    BotTable& _table;
    int _slot;
    const BotAccount& _account;
    websocket::stream<beast::tcp_stream> _ws;
    asio::steady_timer _think;
    beast::flat_buffer _in;
    std::deque<std::string> _out;
    std::string _writing;
    bool _signedIn = false;
    bool _gone = false;
    std::string _tableId;
    int _seat = -1;
    long long _minBet = 0;
    long long _balance = 0;
    long long _toCall = 0;
    long long _minRaise = 0;
};

class Worker {
  public:
    Worker(const WorkerPlan& plan, TableLoadState& state)
        : _plan(plan), _state(state), _rng(plan.seed), _poll(_io) {
        for (int t = 0; t < plan.tables; ++t) {
            auto& table = *_tables.emplace_back(std::make_unique<BotTable>());
            for (int s = 0; s < SEATS; ++s)
                table.bots[s] =
                    std::make_unique<Bot>(*this, table, s, plan.accounts[t * SEATS + s], _io);
        }
    }

    int Run() {
        _rampStart = std::chrono::steady_clock::now();
        ConnectDue();
        _poll.expires_after(POLL);
        _poll.async_wait([this](beast::error_code ec) { Poll(ec); });
        _io.run();
        return 0;
    }

    const WorkerPlan& Plan() const { return _plan; }
    TableLoadState& State() { return _state; }
    int ThinkMs() {
        return std::uniform_int_distribution<int>(_plan.thinkMinMs, _plan.thinkMaxMs)(_rng);
    }
    double Draw() { return std::uniform_real_distribution<double>(0, 1)(_rng); }
    const std::string& SitFrame() const { return _sit; }
    tcp::endpoint Server() const { return {asio::ip::make_address("127.0.0.1"), _plan.port}; }

    // The connection of a bot signed in, or could not.
    void Opened(BotTable& table, bool ok) {
        if (ok) {
            ++_state.signedIn;
        } else {
            ++_state.connectFailed;
            table.broken = true;
        }
        ++table.opened;
        --_opening;
        ConnectDue();
        SeatNext();
    }
    void Seated(BotTable& table) {
        if (++table.snapshots < SEATS) return;
        for (const auto& bot : table.bots)
            if (bot->TableId() != table.bots[0]->TableId()) {
                ++_state.misSeated;
                break;
            }
        ++_state.tablesSeated;
        _sitting = false;
        ++_seating;
        SeatNext();
    }
    void Dealt(BotTable& table) {
        if (table.dealing) return;
        table.dealing = true;
        ++_state.tablesDealing;
    }
    void HeardPing() {
        if (!_state.measuring.load(std::memory_order_relaxed)) return;
        const auto second = (SteadyMicros() - _state.windowStart.load()) / 1'000'000;
        if (second >= 0 && second < TableLoadState::MAX_WINDOW_SECONDS)
            _state.pings[static_cast<std::size_t>(second)].fetch_add(1, std::memory_order_relaxed);
    }
    void Refused(std::string_view reason) {
        ++_state.refused;
        if (_refusalsPrinted++ < REFUSALS_PRINTED)
            std::fprintf(stderr, "worker %d: refused: %.*s\n", _plan.worker,
                         static_cast<int>(reason.size()), reason.data());
    }

  private:
    // The run's tables connect one after another over the ramp, this worker's at their places in
    // it, a bounded number at a time.
    void ConnectDue() {
        const auto total = _tables.size() * SEATS;
        const auto now = std::chrono::steady_clock::now();
        const double step = _plan.rampSeconds / std::max(1, _plan.allTables);
        while (_connecting < total && _opening < _plan.connectingAtOnce) {
            const auto table = _plan.firstTable + static_cast<int>(_connecting / SEATS);
            const auto due =
                _rampStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(step * table));
            if (due > now) break;
            ++_opening;
            const auto i = _connecting++;
            _tables[i / SEATS]->bots[i % SEATS]->Connect();
        }
    }

    void Poll(beast::error_code ec) {
        if (ec) return;
        if (_state.stopping) return _io.stop();
        if (_state.measuring.load(std::memory_order_relaxed))
            _state.NoteLag(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - _poll.expiry())
                               .count());
        ConnectDue();
        if (_seating < 0 && _state.seatTurn.load() == _plan.worker) {
            _seating = 0;
            SeatNext();
        }
        _poll.expires_at(_poll.expiry() + POLL);
        _poll.async_wait([this](beast::error_code e) { Poll(e); });
    }

    // Tables one at a time, each once its five bots have signed in: the five sits of one reach
    // the server before any of the next. Then the next worker's turn.
    void SeatNext() {
        if (_seating < 0 || _sitting || _passedOn) return;
        const int count = static_cast<int>(_tables.size());
        while (_seating < count && _tables[_seating]->opened == SEATS && _tables[_seating]->broken)
            ++_seating;
        if (_seating == count) {
            _passedOn = true;
            ++_state.seatTurn;
            return;
        }
        auto& table = *_tables[_seating];
        if (table.opened < SEATS) return;
        _sitting = true;
        for (auto& bot : table.bots) bot->Sit();
    }

    const WorkerPlan& _plan;
    TableLoadState& _state;
    asio::io_context _io{1};
    std::mt19937 _rng;
    asio::steady_timer _poll;
    std::vector<std::unique_ptr<BotTable>> _tables;
    std::chrono::steady_clock::time_point _rampStart;
    std::size_t _connecting = 0;  // bots whose connection has started
    int _opening = 0;             // of them, not signed in yet
    int _seating = -1;            // the table being seated; -1: not this worker's turn yet
    bool _sitting = false;        // its sits are out, its snapshots not all back
    bool _passedOn = false;
    int _refusalsPrinted = 0;
    std::string _sit = nlohmann::json{{"type", "sit"},
                                      {"stake", _plan.stake},
                                      {"eights", true},
                                      {"rules", _plan.standardRules ? "standard" : "seed"}}
                           .dump();
};

void Bot::Connect() {
    auto& lowest = beast::get_lowest_layer(_ws);
    lowest.expires_after(std::chrono::seconds(30));
    lowest.async_connect(_worker.Server(), [this](beast::error_code ec) {
        if (ec) return Lost();
        auto& connected = beast::get_lowest_layer(_ws);
        connected.expires_never();
        beast::error_code ignored;
        connected.socket().set_option(tcp::no_delay(true), ignored);
        // As the game's table client: 30 s to open, dropped after 30 s of silence, pings at 15.
        _ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(30),
                                                       std::chrono::seconds(30), true});
        _ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping) _worker.HeardPing();
        });
        _ws.async_handshake("127.0.0.1", "/tables", [this](beast::error_code ec2) {
            if (ec2) return Lost();
            Open();
        });
    });
}

void Bot::Open() {
    _ws.text(true);
    Send(nlohmann::json{{"type", "signIn"}, {"user", _account.user}, {"token", _account.token}}
             .dump());
    Read();
}

void Bot::Sit() {
    Send(_worker.SitFrame());
}

void Bot::Send(std::string frame) {
    _out.push_back(std::move(frame));
    if (_writing.empty()) Write();
}

void Bot::Write() {
    _writing = std::move(_out.front());
    _out.pop_front();
    _ws.async_write(asio::buffer(_writing), [this](beast::error_code ec, std::size_t) {
        _writing.clear();
        if (ec) return Lost();
        if (!_out.empty()) Write();
    });
}

void Bot::Read() {
    _ws.async_read(_in, [this](beast::error_code ec, std::size_t) {
        if (ec) return Lost();
        const auto data = _in.cdata();
        OnFrame(std::string_view(static_cast<const char*>(data.data()), data.size()),
                SteadyMicros());
        _in.consume(_in.size());
        Read();
    });
}

void Bot::Lost() {
    if (_gone) return;
    _gone = true;
    _think.cancel();
    if (!_signedIn) return _worker.Opened(_table, false);
    if (!_worker.State().stopping) ++_worker.State().dropped;
}

void Bot::OnFrame(std::string_view frame, std::int64_t now) {
    // The events put their kind first; the sign-in's answer has its members in name order. A
    // text member cannot hold the unescaped quotes of "type":" either way.
    constexpr std::string_view TYPE = R"("type":")";
    const auto at = frame.find(TYPE);
    if (at == std::string_view::npos) return;
    const auto rest = frame.substr(at + TYPE.size());
    const auto kind = rest.substr(0, rest.find('"'));
    auto is = [&](std::string_view k) { return kind == k; };
    auto& state = _worker.State();
    if (is("actionTaken")) return OnAction(frame, now);
    if (is("turnStarted")) return OnTurn(frame);
    if (is("pot")) {
        if (NumberAfter(frame, R"("seat":)") == _seat)
            _balance = NumberAfter(frame, R"("balance":)");
    } else if (is("gameStarted")) {
        _worker.Dealt(_table);
    } else if (is("seatJoined")) {
        // A sitter's snapshot may come before its own seat's arrival.
        if (NumberAfter(frame, R"("seat":)") == _seat)
            _balance = NumberAfter(frame, R"("balance":)");
        // Told to each of the five: one of them counts.
        if (_slot == 0 &&
            frame.find(R"("name":")" + std::string(BOT_NAME) + "\"") == std::string_view::npos)
            ++state.strangers;
    } else if (is("snapshot")) {
        OnSnapshot(frame);
    } else if (is("signedIn")) {
        _signedIn = true;
        _worker.Opened(_table, true);
    } else if (is("error")) {
        OnRefused(frame);
    } else if (is("tableClosed")) {
        if (!state.stopping) ++state.dropped;
    }
}

void Bot::OnSnapshot(std::string_view frame) {
    const auto snapshot = nlohmann::json::parse(frame, nullptr, false);
    if (!snapshot.is_object()) return;
    _tableId = snapshot.value("table", "");
    _seat = snapshot.value("you", -1);
    _minBet = snapshot.value("minBet", 0LL);
    for (const auto& seat : snapshot.value("seats", nlohmann::json::array())) {
        if (seat.value("seat", -1) == _seat) _balance = seat.value("balance", 0LL);
    }
    _worker.Seated(_table);
}

void Bot::OnTurn(std::string_view frame) {
    if (NumberAfter(frame, R"("seat":)") != _seat) return;
    _toCall = NumberAfter(frame, R"("toCall":)");
    _minRaise = NumberAfter(frame, R"("minRaise":)");
    _think.expires_after(std::chrono::milliseconds(_worker.ThinkMs()));
    _think.async_wait([this](beast::error_code ec) {
        if (!ec) Act();
    });
}

void Bot::Act() {
    const auto& plan = _worker.Plan();
    const double draw = _worker.Draw();
    auto& state = _worker.State();
    std::string frame = R"({"type":"call"})";
    auto* chosen = &state.calls;
    if (draw < FOLD_SHARE) {
        frame = R"({"type":"fold"})";
        chosen = &state.folds;
    } else if (draw < FOLD_SHARE + BET_SHARE) {
        // The seed rules take any bet up to the balance; the standard ones open a round with a
        // bet and lift it with a raise of at least the least raise.
        const bool open = !plan.standardRules || _toCall == 0;
        const long long amount = !plan.standardRules ? std::max(_toCall, _minBet) + _minBet
                                 : open              ? _minBet
                                                     : _toCall + std::max(_minRaise, _minBet);
        // What would take the whole balance stays a call: an all-in seat has no turns left.
        if (amount < _balance) {
            frame = nlohmann::json{{"type", open ? "bet" : "rise"}, {"amount", amount}}.dump();
            chosen = &state.bets;
        }
    }
    _table.sentAt = SteadyMicros();
    _table.sentInWindow = state.measuring.load(std::memory_order_relaxed);
    _table.actor = _seat;
    _table.seen = 0;
    if (_table.sentInWindow) ++*chosen;
    Send(std::move(frame));
}

void Bot::OnAction(std::string_view frame, std::int64_t now) {
    const auto seat = NumberAfter(frame, R"("seat":)");
    const bool timedOut = frame.find(R"("timedOut":true)") != std::string_view::npos;
    auto& state = _worker.State();
    if (seat == _seat && timedOut) {
        _think.cancel();
        ++state.timedOut;
    }
    if (_table.sentAt == 0 || seat != _table.actor || timedOut) return;
    if (++_table.seen < SEATS) return;
    if (_table.sentInWindow && state.measuring.load(std::memory_order_relaxed))
        state.latency.Add(now - _table.sentAt);
    _table.sentAt = 0;
}

void Bot::OnRefused(std::string_view frame) {
    const auto error = nlohmann::json::parse(frame, nullptr, false);
    const std::string reason =
        error.is_object() ? error.value("request", "") + ": " + error.value("reason", "") : "?";
    if (_table.actor == _seat) _table.sentAt = 0;
    _worker.Refused(reason);
}

}  // namespace

int RunBotWorker(const WorkerPlan& plan, TableLoadState& state) {
    Worker worker(plan, state);
    return worker.Run();
}

}  // namespace bench
