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

constexpr const char* SECRET = "a benchmark secret that is long enough to sign";
constexpr int USERS = 10'000;
constexpr int FRIENDS = 50;

std::string Name(int i) {
    return "u" + std::to_string(i);
}

// Each user's friends are the 25 before and the 25 after it on a ring: symmetric, 50 each.
struct Ring final : FriendsSource {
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

struct Woken final : ChatTransport {
    void Wake(ConnectionId c) override { woken.push_back(c); }
    void Close(ConnectionId, std::string_view) override {}
    std::vector<ConnectionId> woken;
};

void PresenceFanOut(benchmark::State& state) {
    Ring ring;
    Woken transport;
    ChatConfig config;
    config.tokenSecret = SECRET;
    config.log = [](std::string_view) {};
    config.limits.requestsPerSecond = 1e9;
    config.limits.requestBurst = 1e9;
    ChatService service(config, ring, transport);
    services::rooms::TokenVerifier issuer(SECRET);
    auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count() +
                  3600;
    for (int i = 0; i < USERS; ++i) {
        auto id = static_cast<ConnectionId>(i + 1);
        service.Handle(id, Connect{"chat", "2.0", Name(i), {{"token", issuer.Issue(Name(i), expiry)}}});
        auto ids = ring.FriendsOf(Name(i));
        service.Handle(id, AddFriends{ids});
    }
    auto drain = [&] {
        std::size_t frames = 0;
        for (auto c : transport.woken)
            while (service.TakeOutgoing(c)) ++frames;
        transport.woken.clear();
        return frames;
    };
    drain();

    std::vector<double> latencies;
    std::size_t delivered = 0;
    int round = 0;
    for (auto _ : state) {
        int who = (round * 7919) % USERS;
        int status = round % 2 ? STATUS_PLAYING : STATUS_AVAILABLE;
        ++round;
        auto start = std::chrono::steady_clock::now();
        service.Handle(static_cast<ConnectionId>(who + 1), SetStatus{status, std::nullopt});
        delivered += drain();
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    state.counters["p99_us"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    state.counters["connections"] = static_cast<double>(service.ConnectionCount());
}
BENCHMARK(PresenceFanOut)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
