#pragma once
// A WebSocket server on a free loopback port for the network clients' tests: it takes one
// connection and plays it as each case asks, on a thread of its own with blocking calls, so that
// a case's script reads as a straight line.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace one_connection {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ServerSocket = websocket::stream<tcp::socket>;

// Takes one connection on a free loopback port and runs the script on it, on a thread of its own
// (blocking calls: the script is a straight line).
class OneConnectionServer {
  public:
    using Script = std::function<void(tcp::socket&)>;

    explicit OneConnectionServer(Script script)
        : _acceptor(_io, {asio::ip::make_address("127.0.0.1"), 0}) {
        _thread = std::thread([this, script = std::move(script)] {
            tcp::socket socket(_io);
            beast::error_code ec;
            _acceptor.accept(socket, ec);
            if (!ec) script(socket);
        });
    }
    ~OneConnectionServer() { Finish(); }

    std::string Port() const { return std::to_string(_acceptor.local_endpoint().port()); }

    // Waits for the script to be done.
    void Finish() {
        if (_thread.joinable()) _thread.join();
    }

  private:
    asio::io_context _io;
    tcp::acceptor _acceptor;
    std::thread _thread;
};

// The server side of a WebSocket: accepts the upgrade, then does what the case asks.
inline OneConnectionServer::Script WebSocketScript(std::function<void(ServerSocket&)> then) {
    return [then = std::move(then)](tcp::socket& socket) {
        ServerSocket ws(std::move(socket));
        beast::error_code ec;
        ws.accept(ec);
        if (!ec) then(ws);
    };
}

// Reads until the client closes or the connection ends; keeps every message read.
inline void ReadToTheEnd(ServerSocket& ws, std::vector<std::string>& read) {
    for (;;) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws.read(buffer, ec);
        if (ec) return;
        read.push_back(beast::buffers_to_string(buffer.data()));
    }
}

}  // namespace one_connection
