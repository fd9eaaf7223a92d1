// The shortstud-server binary on ONE thread, driven over loopback HTTP by keep-alive connections:
// guest sign-ins per second (target: at least 2,000/s) for new devices and for returning ones,
// and the server's resident memory once 10,000 players are signed in (VmRSS from /proc).
//
// The server runs as a child process with a fresh SQLite data folder, so the client's own
// threads do not count in its memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "child_server.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

bench::ChildServer& Server() {
    static bench::ChildServer server("server-load");
    return server;
}

class Connection {
  public:
    explicit Connection(unsigned short port) : _socket(_io) {
        _socket.connect({asio::ip::make_address("127.0.0.1"), port});
        _socket.set_option(tcp::no_delay(true));
    }
    int Post(const std::string& target, std::string body) {
        http::request<http::string_body> request{http::verb::post, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/json");
        request.body() = std::move(body);
        request.prepare_payload();
        http::write(_socket, request);
        http::response<http::string_body> response;
        http::read(_socket, _buffer, response);
        return response.result_int();
    }
    bool WaitUntilOpen() {
        for (int i = 0; i < 500; ++i) {
            http::request<http::string_body> request{http::verb::get, "/healthz", 11};
            request.set(http::field::host, "127.0.0.1");
            http::write(_socket, request);
            http::response<http::string_body> response;
            http::read(_socket, _buffer, response);
            if (response.result_int() == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    asio::io_context _io;
    tcp::socket _socket;
    boost::beast::flat_buffer _buffer;
};

std::string SignInBody(const std::string& device) {
    return R"({"titleId":"shortstud","deviceId":")" + device + R"(","createAccount":true})";
}

std::atomic<long> g_devices{0};

// First, on the fresh server: 10,000 players signed in (each a device account with a live ticket),
// then the server's RSS.
void BM_ResidentMemoryAt10000Players(benchmark::State& state) {
    Connection connection(Server().Port());
    if (!connection.WaitUntilOpen()) state.SkipWithError("server did not open its database");
    long before = Server().ResidentKiB();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            connection.Post("/api/login/device", SignInBody("memory-" + std::to_string(i)));
    }
    state.counters["rss_before_MiB"] = before / 1024.0;
    state.counters["rss_MiB"] = Server().ResidentKiB() / 1024.0;
}
BENCHMARK(BM_ResidentMemoryAt10000Players)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each benchmark thread is one keep-alive connection signing in a device never seen before.
void BM_GuestSignInNewDevice(benchmark::State& state) {
    Connection connection(Server().Port());
    if (!connection.WaitUntilOpen()) state.SkipWithError("server did not open its database");
    long failures = 0;
    for (auto _ : state) {
        auto device = "new-" + std::to_string(g_devices.fetch_add(1));
        if (connection.Post("/api/login/device", SignInBody(device)) != 200) ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_GuestSignInNewDevice)->Threads(8)->UseRealTime()->MinTime(3);

// Returning players: the same 1,000 devices per connection, signed in again and again.
void BM_GuestSignInReturningDevice(benchmark::State& state) {
    Connection connection(Server().Port());
    if (!connection.WaitUntilOpen()) state.SkipWithError("server did not open its database");
    long failures = 0;
    long i = 0;
    std::string prefix = "returning-" + std::to_string(state.thread_index()) + "-";
    for (auto _ : state) {
        if (connection.Post("/api/login/device", SignInBody(prefix + std::to_string(i++ % 1000))) !=
            200)
            ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_GuestSignInReturningDevice)->Threads(8)->UseRealTime()->MinTime(3);

}  // namespace
