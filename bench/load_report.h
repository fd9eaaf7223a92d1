#pragma once
// What the load generators share besides the server process: the descriptor limit raised, the
// generator's own CPU, a latency histogram and the server's /metrics lines of one family.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>

namespace bench {

// Every client is a descriptor on both sides: up to the hard limit (`ulimit -Hn`). A child
// started afterwards inherits it.
inline void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// User plus system CPU time of this process so far.
inline double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Latencies in microseconds, bucketed by 50 us up to 1 s. Fixed-size and lock-free, so that
// threads add to it at once, and so do processes when it lives in memory they share.
class Latencies {
  public:
    void Add(std::int64_t micros) {
        std::size_t bucket =
            static_cast<std::size_t>(std::clamp<std::int64_t>(micros / 50, 0, BUCKETS - 1));
        _buckets[bucket].fetch_add(1, std::memory_order_relaxed);
        _count.fetch_add(1, std::memory_order_relaxed);
        auto max = _max.load(std::memory_order_relaxed);
        while (micros > max && !_max.compare_exchange_weak(max, micros)) {
        }
    }
    // The upper edge of the bucket that holds the quantile; 1000 when it is past the last.
    double QuantileMs(double q) const {
        auto count = _count.load();
        auto want = static_cast<std::uint64_t>(q * static_cast<double>(count));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < BUCKETS; ++i) {
            seen += _buckets[i].load();
            if (seen > want) return static_cast<double>(i + 1) * 0.05;
        }
        return 1000;
    }
    std::uint64_t Count() const { return _count.load(); }
    double MaxMs() const { return static_cast<double>(_max.load()) / 1000.0; }

  private:
    static constexpr std::size_t BUCKETS = 20001;
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::array<std::atomic<std::uint64_t>, BUCKETS> _buckets{};
    std::atomic<std::uint64_t> _count{0};
    std::atomic<std::int64_t> _max{0};
};

// The lines of the server's GET /metrics that start with `prefix`, each indented by two spaces.
inline std::string MetricsLines(unsigned short port, const std::string& prefix) {
    namespace beast = boost::beast;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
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
        if (line.starts_with(prefix)) out += "  " + line + "\n";
        start = end + 1;
    }
    return out;
}

}  // namespace bench
