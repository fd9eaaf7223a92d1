/*
 * Creates guest accounts on a local backend in parallel and can first wait until that backend
 * answers. Each worker thread owns one blocking connection and draws account numbers from a shared
 * counter, so a fast connection takes over more of the work. For a number it signs a device in,
 * trades the ticket for a realtime token and stores both in the slot of that number. The first
 * failure stops the handing out of numbers, and the caller gets it as an exception after the
 * threads have been joined.
 */
#include "bot_accounts.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// One keep-alive connection to the backend, one request at a time.
class BackendConnection {
  public:
    explicit BackendConnection(unsigned short port) : _socket(_io) {
        _socket.connect({asio::ip::make_address("127.0.0.1"), port});
        // Sends a small request at once instead of letting the kernel hold it back to merge it
        // with later data.
        _socket.set_option(tcp::no_delay(true));
    }

    http::response<http::string_body> Request(http::verb verb, const std::string& target,
                                              const std::string& body = {},
                                              const std::string& ticket = {}) {
        // 11 means HTTP/1.1, where a connection stays open after a reply unless one side says
        // otherwise.
        http::request<http::string_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        if (!ticket.empty()) request.set(http::field::authorization, "Bearer " + ticket);
        if (verb == http::verb::post) {
            request.set(http::field::content_type, "application/json");
            request.body() = body;
        }
        // Sets Content-Length from the body, so it must come after the body is assigned.
        request.prepare_payload();
        http::write(_socket, request);
        http::response<http::string_body> response;
        // A read may take in more bytes than one reply needs. The buffer is a member so that such
        // bytes are kept for the next read.
        http::read(_socket, _buffer, response);
        return response;
    }

    nlohmann::json Post(const std::string& operation, const nlohmann::json& body,
                        const std::string& ticket = {}) {
        auto response = Request(http::verb::post, "/api/" + operation, body.dump(), ticket);
        if (response.result_int() != 200)
            throw std::runtime_error(operation + " answered " +
                                     std::to_string(response.result_int()) + ": " +
                                     response.body());
        return nlohmann::json::parse(response.body());
    }

  private:
    // Declared before the socket, which is constructed from it and must be destroyed first.
    asio::io_context _io;
    tcp::socket _socket;
    boost::beast::flat_buffer _buffer;
};

}  // namespace

std::vector<BotAccount> SignUpBots(unsigned short port, int count, int connections,
                                   const std::string& devicePrefix) {
    // Sized up front, so that threads can write different elements without a lock and no
    // reallocation moves them.
    std::vector<BotAccount> accounts(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&] {
            try {
                BackendConnection backend(port);
                // The atomic increment gives a number to one thread alone. After a failure the
                // others finish the account in hand and then stop.
                for (int i = next++; i < count && !failed; i = next++) {
                    auto login = backend.Post("login/device",
                                              {{"titleId", "shortstud"},
                                               {"deviceId", devicePrefix + std::to_string(i)},
                                               {"createAccount", true}});
                    auto token = backend.Post("realtime/token", {{"appId", "rooms"}},
                                              login.at("ticket").get<std::string>());
                    accounts[static_cast<std::size_t>(i)] = {
                        login.at("playerId").get<std::string>(),
                        token.at("token").get<std::string>()};
                }
            } catch (...) {
                failed = true;
                std::lock_guard lock(failureMutex);
                // Later exceptions are dropped; they often follow from the first.
                if (!failure) failure = std::current_exception();
            }
        });
    // After the joins no thread touches the failure or the accounts, so both are read without the
    // lock.
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    return accounts;
}

bool WaitUntilServing(unsigned short port, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        try {
            // A new connection for each attempt, as a refused one throws from the constructor and
            // leaves no object to retry with.
            BackendConnection backend(port);
            if (backend.Request(http::verb::get, "/healthz").result_int() == 200) return true;
        } catch (const std::exception&) {
            // Not listening yet: ask again.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace bench
