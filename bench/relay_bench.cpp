// Relayed remote calls in one process: 1,000 rooms of five actors, every actor owning a seat.
// Each round, every actor sends one call on its seat; the relay hands it to the four others.
// "delivered" counts messages handed to a connection, per second of wall time; the cost per
// delivered message is its inverse. Target: at least 2 million delivered per second on one
// thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "services/rooms/message_codec.h"
#include "services/rooms/relay.h"

namespace {

using namespace services::rooms;

constexpr int ROOMS = 1000;
constexpr int ACTORS = 5;
constexpr const char* SECRET = "benchmark secret, long enough for the verifier";

// Like the in-process client: each connection queues what it gets until its next frame.
struct Inboxes {
    std::vector<std::vector<std::shared_ptr<const ServerMessage>>> queues;
    std::size_t delivered = 0;

    void Add(ConnectionId to, const std::shared_ptr<const ServerMessage>& message) {
        queues[to].push_back(message);
        ++delivered;
    }
    void NextFrame() {
        for (auto& q : queues) q.clear();
    }
};

struct Tables {
    Inboxes inboxes;
    std::unique_ptr<Relay> relay;
    std::vector<ConnectionId> connections;

    Tables() {
        inboxes.queues.resize(ROOMS * ACTORS + 1);
        RelayConfig config;
        config.tokenSecret = SECRET;
        config.now = [] { return std::int64_t{1'700'000'000}; };
        config.log = [](std::string_view) {};
        // As fast as it goes: no client here is ever over its rate, but every message still
        // pays for the check.
        config.limits.messagesPerSecond = 1e12;
        config.limits.messageBurst = 1e12;
        relay = std::make_unique<Relay>(
            config, [this](ConnectionId to, const auto& m) { inboxes.Add(to, m); });
        TokenVerifier issuer(SECRET);
        ConnectionId next = 1;
        for (int r = 0; r < ROOMS; ++r) {
            std::string room = "table-" + std::to_string(r);
            for (int a = 0; a < ACTORS; ++a) {
                ConnectionId id = next++;
                std::string user = "user-" + std::to_string(id);
                relay->Handle(id,
                              Connect{"2.0", user,
                                      AuthValues{user, user, issuer.Issue(user, 1'800'000'000)}});
                if (a == 0)
                    relay->Handle(id, CreateRoom{room, RoomOptions{ACTORS, {}, {}, true, true}});
                else
                    relay->Handle(id, JoinRoom{room});
                relay->Handle(id, Instantiate{(a + 1) * VIEW_IDS_PER_ACTOR + 1, "Player", false});
                connections.push_back(id);
            }
        }
        inboxes.NextFrame();
        inboxes.delivered = 0;
    }

    static ViewId SeatOf(std::size_t index) {
        return static_cast<ViewId>(index % ACTORS + 1) * VIEW_IDS_PER_ACTOR + 1;
    }
};

void Report(benchmark::State& state, const Tables& tables) {
    state.counters["delivered"] = benchmark::Counter(static_cast<double>(tables.inboxes.delivered),
                                                     benchmark::Counter::kIsRate);
    state.counters["ns_per_delivered"] =
        benchmark::Counter(static_cast<double>(tables.inboxes.delivered),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Calls to all: "BetRPC" with one int.
void BM_RemoteCallsToAll(benchmark::State& state) {
    Tables tables;
    for (auto _ : state) {
        for (std::size_t i = 0; i < tables.connections.size(); ++i) {
            tables.relay->Handle(tables.connections[i],
                                 RemoteCall{Tables::SeatOf(i), "BetRPC", {200}, CallTarget::All});
        }
        tables.inboxes.NextFrame();
    }
    Report(state, tables);
}
BENCHMARK(BM_RemoteCallsToAll)->Unit(benchmark::kMillisecond);

// Calls to all, buffered, as the seats' replicated setters send them: each takes the place of
// the seat's previous one in the buffer.
void BM_RemoteCallsBuffered(benchmark::State& state) {
    Tables tables;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (std::size_t i = 0; i < tables.connections.size(); ++i) {
            tables.relay->Handle(
                tables.connections[i],
                RemoteCall{
                    Tables::SeatOf(i), "SetPlayerBalance", {round}, CallTarget::AllBuffered});
        }
        tables.inboxes.NextFrame();
    }
    Report(state, tables);
}
BENCHMARK(BM_RemoteCallsBuffered)->Unit(benchmark::kMillisecond);

// The master of every room writes one room property (the countdown, once a frame).
void BM_RoomPropertyWrites(benchmark::State& state) {
    Tables tables;
    float left = 5.0f;
    for (auto _ : state) {
        left -= 0.016f;
        for (std::size_t i = 0; i < tables.connections.size(); i += ACTORS) {
            tables.relay->Handle(tables.connections[i],
                                 SetRoomProperties{{{"TimeLeftToRestart", left}}});
        }
        tables.inboxes.NextFrame();
    }
    Report(state, tables);
}
BENCHMARK(BM_RoomPropertyWrites)->Unit(benchmark::kMillisecond);

// The same calls as text, decoded by the relay, as the network server will drive it (the
// replies are not encoded here).
void BM_RemoteCallsFromText(benchmark::State& state) {
    Tables tables;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < tables.connections.size(); ++i)
        texts.push_back(EncodeMessage(
            ClientMessage{RemoteCall{Tables::SeatOf(i), "BetRPC", {200}, CallTarget::All}}));
    for (auto _ : state) {
        for (std::size_t i = 0; i < tables.connections.size(); ++i)
            tables.relay->HandleText(tables.connections[i], texts[i]);
        tables.inboxes.NextFrame();
    }
    Report(state, tables);
}
BENCHMARK(BM_RemoteCallsFromText)->Unit(benchmark::kMillisecond);

}  // namespace
