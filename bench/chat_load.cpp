// Presence fan-out: 10,000 signed-in users with 50 friends each on one thread of the chat
// service. Every round one user changes status; the 50 friends who watch it each get a frame,
// which the benchmark takes as their transport would. Reported: frames delivered per second and
// the 99th percentile of the time from the status change until its last friend's frame is taken
// (the in-service part of delivery; the socket adds its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "services/chat/chat_service.h"

namespace {

using namespace services::chat;

// Both benchmarks sign their tokens with it and configure the verifying side with the same value.
constexpr const char* SECRET = "a benchmark secret that is long enough to sign";
constexpr int USERS = 10'000;
// Used by both rings, which place half of it on each side, so it has to be even.
constexpr int FRIENDS = 50;

std::string Name(int i) {
    return "u" + std::to_string(i);
}

// Each user's friends are the 25 before and the 25 after it on a ring: symmetric, 50 each.
struct Ring final : FriendsSource {
    // The index is read back from the name, so Name and this parse belong together. User 0 gets u1
    // and u9999 first; adding USERS before the remainder keeps the left side from going negative.
    std::vector<std::string> FriendsOf(const std::string& id) override {
        int me = std::stoi(id.substr(1));
        std::vector<std::string> out;
        for (int d = 1; d <= FRIENDS / 2; ++d) {
            out.push_back(Name((me + d) % USERS));
            out.push_back(Name((me - d + USERS) % USERS));
        }
        return out;
    }
};

// Takes the place of a socket layer: it only notes which connections have something to send, and
// drain collects it later. Everything runs on one thread, so the vector needs no lock.
struct Woken final : ChatTransport {
    void Wake(ConnectionId c) override { woken.push_back(c); }
    void Close(ConnectionId, std::string_view) override {}
    std::vector<ConnectionId> woken;
};

// Signs in all users and links them before the timed loop, then times one status change per
// iteration together with collecting its frames.
void PresenceFanOut(benchmark::State& state) {
    Ring ring;
    Woken transport;
    ChatConfig config;
    config.tokenSecret = SECRET;
    config.log = [](std::string_view) {};
    // Limits high enough that one thread sending for all users does not run into them.
    config.limits.requestsPerSecond = 1e9;
    config.limits.requestBurst = 1e9;
    ChatService service(config, ring, transport);
    services::rooms::TokenVerifier issuer(SECRET);
    auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() +
                  3600;
    for (int i = 0; i < USERS; ++i) {
        // Connection ids are the user index plus 1. The timed loop addresses users by the same
        // formula.
        auto id = static_cast<ConnectionId>(i + 1);
        service.Handle(id,
                       Connect{"chat", "2.0", Name(i), {{"token", issuer.Issue(Name(i), expiry)}}});
        auto ids = ring.FriendsOf(Name(i));
        service.Handle(id, AddFriends{ids});
    }
    // Empties the queue of each woken connection and counts the frames. A connection may be listed
    // more than once; the first visit takes all its frames and later ones find none.
    auto drain = [&] {
        std::size_t frames = 0;
        for (auto c : transport.woken)
            while (service.TakeOutgoing(c)) ++frames;
        transport.woken.clear();
        return frames;
    };
    // Throws away the frames caused by signing in and adding friends, which would otherwise count
    // towards the first round.
    drain();

    std::vector<double> latencies;
    std::size_t delivered = 0;
    int round = 0;
    for (auto _ : state) {
        // Steps through the ring in strides of 7919, which shares no factor with 10,000, so each
        // user has one turn in 10,000 rounds and successive rounds touch distant users: 0, 7919,
        // 5838.
        int who = (round * 7919) % USERS;
        int status = round % 2 ? STATUS_PLAYING : STATUS_AVAILABLE;
        ++round;
        auto start = std::chrono::steady_clock::now();
        service.Handle(static_cast<ConnectionId>(who + 1), SetStatus{status, std::nullopt});
        delivered += drain();
        // The clock stops after the drain, so the value covers the change and the collection of
        // the last friend's frame.
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(latencies.begin(), latencies.end());
    // kIsRate makes the library divide the total by the measured time.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    // With 20,000 rounds this is the sorted value at index 19,800. A run without rounds reports 0.
    state.counters["p99_us"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["connections"] = static_cast<double>(service.ConnectionCount());
}
BENCHMARK(PresenceFanOut)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

// ---- the same over loopback WebSocket ---------------------------------------------------------
// A server with one thread and the chat endpoint; 2,000 clients (the process's descriptor limit
// keeps both ends of 10,000 out of one process) on one client thread, each with 50 friends on a
// ring. Every user publishes a status in turn, stamped with its send time in the status message;
// each friend's frame is timed on arrival, in a burst (all at once) and paced (1,000 a second).
// Reported: frames received per second and the 99th percentile of send-to-arrival time.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/chat_endpoint.h"
#include "server/server_app.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int NET_USERS = 2'000;

// The same layout as Ring, wrapped at 2,000: user 0 has u1999 as a neighbour, where Ring would
// name u9999, a user who does not connect here.
struct NetRing final : FriendsSource {
    std::vector<std::string> FriendsOf(const std::string& id) override {
        int me = std::stoi(id.substr(1));
        std::vector<std::string> out;
        for (int d = 1; d <= FRIENDS / 2; ++d) {
            out.push_back(Name((me + d) % NET_USERS));
            out.push_back(Name((me - d + NET_USERS) % NET_USERS));
        }
        return out;
    }
};

// Answers everything with 404; the chat traffic is measured without any storage behind it.
struct NoBackend final : services::backend::Api {
    services::backend::ApiReply Handle(const services::backend::ApiRequest&) override {
        return {404, "{}"};
    }
};

// The sender and the receivers share this process and this monotonic clock, so arrival minus stamp
// is a true duration.
double NowMicros() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One client connection. The benchmark's own thread is the only one that runs the clients'
// io_context, so nothing here is locked. Pending operations hold a shared_ptr to the peer, which
// must therefore be created as one.
struct Peer : std::enable_shared_from_this<Peer> {
    explicit Peer(asio::io_context& io) : ws(io) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool writing = false;
    bool connected = false;
    int statuses = 0;

    void Send(std::string text) {
        outbox.push_back(std::move(text));
        Flush();
    }
    // One write is in flight at a time, as the WebSocket stream requires; its handler starts the
    // next. The text stays at the front of the deque until the write is done, since the operation
    // reads from that memory.
    void Flush() {
        if (writing || outbox.empty()) return;
        writing = true;
        ws.async_write(asio::buffer(outbox.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           if (ec) return;
                           self->outbox.pop_front();
                           self->Flush();
                       });
    }
};

// Shared by the read handlers of all peers. They run on one thread, so plain counters are enough.
struct Totals {
    std::size_t frames = 0;
    std::size_t connected = 0;
    std::vector<double> latencies;
};

// Handles one message and then starts the next read, until an error such as the closed socket at
// the end breaks the chain. The handlers keep a reference to totals, so it has to exist for as
// long as they can run.
void Read(const std::shared_ptr<Peer>& peer, Totals& totals) {
    peer->ws.async_read(peer->buffer, [peer, &totals](beast::error_code ec, std::size_t) {
        if (ec) return;
        auto text = beast::buffers_to_string(peer->buffer.data());
        // The next read appends to this buffer, so the handled message is taken out first.
        peer->buffer.consume(peer->buffer.size());
        auto message = DecodeServerMessage(text);
        if (message) {
            if (std::holds_alternative<Connected>(*message)) {
                peer->connected = true;
                ++totals.connected;
            } else if (auto* s = std::get_if<StatusUpdate>(&*message); s && s->gotMessage) {
                ++totals.frames;
                // The message text is the sender's NowMicros value, so the difference is the
                // delivery time in microseconds.
                totals.latencies.push_back(NowMicros() - std::stod(s->message));
            }
        }
        Read(peer, totals);
    });
}

// The server works on its own thread while this one plays all the clients, and the clients advance
// only while io is being run. That is why every wait below goes through io and none of them
// sleeps.
void PresenceFanOutOverLoopback(benchmark::State& state) {
    NetRing ring;
    server::ServerConfig config;
    // The system picks a free port, which is read back after Start.
    config.listen = "127.0.0.1:0";
    config.threads = 1;
    config.realtimeSecret = SECRET;
    config.data = (std::filesystem::temp_directory_path() / "shortstud-chat-bench").string();
    server::ServerApp app(
        config, [](const auto&) { return std::make_unique<NoBackend>(); },
        [](const std::string&) {});
    ChatConfig chat;
    chat.tokenSecret = SECRET;
    chat.log = [](std::string_view) {};
    chat.limits.requestsPerSecond = 1e9;
    chat.limits.requestBurst = 1e9;
    server::ChatEndpoint endpoint(app, chat, ring);
    app.Start();
    auto port = app.Endpoint().port();

    services::rooms::TokenVerifier issuer(SECRET);
    auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() +
                  3600;
    asio::io_context io;
    Totals totals;
    std::vector<std::shared_ptr<Peer>> peers;
    tcp::endpoint target(asio::ip::make_address("127.0.0.1"), port);
    for (int i = 0; i < NET_USERS; ++i) {
        auto peer = std::make_shared<Peer>(io);
        peers.push_back(peer);
        beast::get_lowest_layer(peer->ws).socket().connect(target);
        peer->ws.handshake("127.0.0.1", "/chat");
        peer->ws.text(true);
        peer->Send(EncodeMessage(ClientMessage{
            Connect{"chat", "2.0", Name(i), {{"token", issuer.Issue(Name(i), expiry)}}}}));
        // Queued behind the Connect message in the same outbox, so the server gets the sign-in
        // before the friends list.
        peer->Send(EncodeMessage(ClientMessage{AddFriends{ring.FriendsOf(Name(i))}}));
        Read(peer, totals);
    }
    // Runs the clients in slices of up to 5 ms and checks the condition between them, for at most
    // 60 s. Pending reads keep the context from running out of work.
    auto runUntil = [&](auto done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
            io.run_for(std::chrono::milliseconds(5));
    };
    runUntil([&] { return totals.connected == NET_USERS; });

    for (auto _ : state) {
        // Counts start afresh, so each iteration is judged on its own frames.
        totals.frames = 0;
        totals.latencies.clear();
        auto start = std::chrono::steady_clock::now();
        // Arg 0: every user at once (a burst, throughput); otherwise that many changes a second.
        const auto rate = state.range(0);
        for (int i = 0; i < NET_USERS; ++i) {
            // Due times count from the start, so delays do not add up: at 1,000 a second, user
            // 1,999 is due at 1.999 s. Arriving frames are handled during the wait; sleeping
            // instead would add the sleep to their latency.
            if (rate > 0) {
                auto due = start + std::chrono::microseconds(i * 1'000'000LL / rate);
                while (std::chrono::steady_clock::now() < due) io.run_one_until(due);
            }
            SetStatus status{STATUS_PLAYING, std::to_string(NowMicros())};
            peers[i]->Send(EncodeMessage(ClientMessage{status}));
            // In a burst nothing else runs the context, so every 50 sends the completions that are
            // ready get handled without blocking.
            if (i % 50 == 0) io.poll();
        }
        // 2,000 changes with 50 friends each make 100,000 frames. If some are missing, the wait
        // times out and the frames counter shows how many came.
        std::size_t expected = static_cast<std::size_t>(NET_USERS) * FRIENDS;
        runUntil([&] { return totals.frames >= expected; });
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::sort(totals.latencies.begin(), totals.latencies.end());
        // The counters are assigned anew in each iteration, so the report shows the last one.
        state.counters["frames_per_s"] = totals.frames / seconds;
        state.counters["p99_ms"] =
            totals.latencies.empty() ? 0
                                     : totals.latencies[totals.latencies.size() * 99 / 100] / 1000;
        state.counters["frames"] = static_cast<double>(totals.frames);
        // UseManualTime takes the duration from here, so the sort and the counters are not part of
        // the reported time.
        state.SetIterationTime(seconds);
    }
    // Closing the sockets ends the pending reads with an error. The short run below lets those
    // handlers finish and release their peers before the server stops.
    for (auto& peer : peers) {
        beast::error_code ignored;
        beast::get_lowest_layer(peer->ws).socket().close(ignored);
    }
    io.run_for(std::chrono::milliseconds(100));
    app.Stop();
    app.Wait();
}
BENCHMARK(PresenceFanOutOverLoopback)
    ->Arg(0)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace
