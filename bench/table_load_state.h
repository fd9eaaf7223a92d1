#pragma once
// What the processes of bench/table_load share: the step the run is at (set by the main process),
// the counts every bot worker adds to and the latency histogram, in one block of memory mapped
// before the workers fork. Everything in it is a lock-free atomic, which processes may share.
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "load_report.h"

namespace bench {

inline std::int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TableLoadState {
    static constexpr int MAX_WINDOW_SECONDS = 600;

    // Set by the main process.
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> windowStart{0};  // steady_clock, microseconds
    // Workers seat their tables one after another, so that the five sits of a table meet at
    // one table with nobody else's sit between them: the one whose number this is seats now,
    // then passes it on. Equal to the number of workers: every table is seated.
    std::atomic<int> seatTurn{0};

    // Added to by the workers.
    std::atomic<int> signedIn{0};
    std::atomic<int> connectFailed{0};
    std::atomic<int> tablesSeated{0};
    std::atomic<int> tablesDealing{0};  // tables that dealt their first game
    std::atomic<int> misSeated{0};      // tables whose five bots did not land at one table
    std::atomic<int> strangers{0};      // seats taken by somebody else than the run's bots
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> refused{0};
    std::atomic<std::uint64_t> timedOut{0};
    // Sent in the window, by what the bot chose.
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> bets{0};
    std::atomic<std::uint64_t> folds{0};
    std::atomic<std::int64_t> maxLagMicros{0};  // of the workers' loops, in the window
    // The server's keep-alive pings the clients heard, by second of the window.
    std::array<std::atomic<std::uint32_t>, MAX_WINDOW_SECONDS> pings{};
    Latencies latency;  // an action's send to the moment all five clients have it

    void NoteLag(std::int64_t micros) {
        auto max = maxLagMicros.load(std::memory_order_relaxed);
        while (micros > max && !maxLagMicros.compare_exchange_weak(max, micros)) {
        }
    }
};

static_assert(std::atomic<int>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::is_trivially_destructible_v<TableLoadState>);

// A fresh state in anonymous memory that forked children share with their parent.
class SharedTableLoadState {
  public:
    SharedTableLoadState() {
        void* memory = ::mmap(nullptr, sizeof(TableLoadState), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("cannot map the shared state");
        _state = new (memory) TableLoadState();
    }
    ~SharedTableLoadState() { ::munmap(_state, sizeof(TableLoadState)); }
    SharedTableLoadState(const SharedTableLoadState&) = delete;
    SharedTableLoadState& operator=(const SharedTableLoadState&) = delete;

    TableLoadState& operator*() const { return *_state; }
    TableLoadState* operator->() const { return _state; }

  private:
    TableLoadState* _state;
};

}  // namespace bench
