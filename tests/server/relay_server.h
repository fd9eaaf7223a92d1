#pragma once
// shortstud-server's room relay in this process, and the raw WebSocket client of the tests that
// speak the wire form themselves. Every wait is bounded.
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/relay_service.h"
#include "services/rooms/message_codec.h"

namespace server::testing {

// shortstud-server's relay and HTTP listener on one thread of this process, on a free port.
class TestRelayServer {
  public:
    explicit TestRelayServer(services::rooms::RelayConfig config,
                             std::function<void(RelayServiceOptions&)> adjust = {}) {
        RelayServiceOptions options;
        options.relay = std::move(config);
        options.log = [this](const std::string& line) {
            std::lock_guard lock(_mutex);
            _log.push_back(line);
        };
        if (adjust) adjust(options);
        relay = std::make_unique<RelayService>(io, metrics, std::move(options));
        Router router;
        relay->Install(router);
        http = std::make_unique<HttpServer>(io, std::move(router), metrics, HttpServerOptions{});
        http->OnStop([this] { relay->Stop(); });
        http->Listen({boost::asio::ip::make_address("127.0.0.1"), 0});
        _thread = std::thread([this] {
            io.run();
            _done.set_value();
        });
    }
    ~TestRelayServer() {
        http->Stop();
        if (_done.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            io.stop();
        _thread.join();
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(Port()) + "/rooms"; }
    unsigned short Port() const { return http->LocalEndpoint().port(); }
    std::vector<std::string> Log() {
        std::lock_guard lock(_mutex);
        return _log;
    }

    boost::asio::io_context io{1};
    MetricsRegistry metrics;
    std::unique_ptr<RelayService> relay;
    std::unique_ptr<HttpServer> http;

  private:
    std::mutex _mutex;
    std::vector<std::string> _log;
    std::promise<void> _done;
    std::thread _thread;
};

// One WebSocket connection that writes and reads the relay's wire form by hand. A read gives up
// after `wait`.
class RawRelayClient {
  public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small for a client
    // that is to fall behind.
    explicit RawRelayClient(unsigned short port,
                            std::chrono::milliseconds wait = std::chrono::seconds(5),
                            int receiveBuffer = 0)
        : _ws(_io) {
        auto& socket = _ws.next_layer();
        socket.open(boost::asio::ip::tcp::v4());
        if (receiveBuffer > 0)
            socket.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer));
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        timeval tv{static_cast<time_t>(wait.count() / 1000),
                   static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        _ws.handshake("127.0.0.1", "/rooms");
        _ws.binary(true);
        _ws.read_message_max(64 * 1024 * 1024);
    }

    bool SendFrame(std::string_view payload) {
        boost::beast::error_code ec;
        _ws.write(boost::asio::buffer(payload), ec);
        return !ec;
    }
    bool Send(const services::rooms::ClientMessage& message) {
        return SendFrame(services::rooms::EncodeMessage(message));
    }

    // The next message, or nothing when the connection ended or nothing came in time.
    std::optional<services::rooms::ServerMessage> Next() {
        while (_pending.empty()) {
            boost::beast::flat_buffer buffer;
            boost::beast::error_code ec;
            _ws.read(buffer, ec);
            if (ec) {
                lastError = ec;
                _closed = ec == boost::beast::websocket::error::closed ||
                          ec == boost::asio::error::eof ||
                          ec == boost::asio::error::connection_reset ||
                          ec == boost::asio::error::broken_pipe;
                return std::nullopt;
            }
            ++_frames;
            std::string frame = boost::beast::buffers_to_string(buffer.data());
            std::size_t start = 0;
            while (start <= frame.size()) {
                auto end = frame.find('\n', start);
                if (end == std::string::npos) end = frame.size();
                if (end > start) {
                    auto message = services::rooms::DecodeServerMessage(
                        std::string_view(frame).substr(start, end - start));
                    if (!message) return std::nullopt;
                    _pending.push_back(std::move(*message));
                }
                start = end + 1;
            }
        }
        auto message = std::move(_pending.front());
        _pending.erase(_pending.begin());
        return message;
    }

    // Every message up to and including the first of kind M; nothing when that never came.
    template <class M>
    std::optional<std::vector<services::rooms::ServerMessage>> Until() {
        std::vector<services::rooms::ServerMessage> seen;
        while (auto message = Next()) {
            bool done = std::holds_alternative<M>(*message);
            seen.push_back(std::move(*message));
            if (done) return seen;
        }
        return std::nullopt;
    }

    // True when the server ends the connection within the wait.
    bool ClosedByServer() {
        while (Next()) {
        }
        return _closed;
    }

    // Frames read so far (one may carry several messages).
    int Frames() const { return _frames; }

    boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& Stream() { return _ws; }
    boost::beast::error_code lastError;

  private:
    boost::asio::io_context _io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> _ws;
    std::vector<services::rooms::ServerMessage> _pending;
    bool _closed = false;
    int _frames = 0;
};

}  // namespace server::testing
