#pragma once
// A WebSocket connection to the server written by hand (the relay's frames are binary, the other
// services' text), and an upgrade asked for by hand, for the reply of a refused one. Every wait is
// bounded.
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <optional>
#include <string>

#include "server_harness.h"

namespace server::testing {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

// One WebSocket connection written by hand: the relay's frames are binary, the chat's text.
class Socket {
  public:
    Socket(unsigned short port, const std::string& path) : _ws(_io) {
        beast::get_lowest_layer(_ws).connect({boost::asio::ip::make_address("127.0.0.1"), port});
        beast::get_lowest_layer(_ws).expires_after(std::chrono::seconds(5));
        _ws.handshake("127.0.0.1", path, handshakeError);
        _ws.binary(path == "/rooms");
        _ws.read_message_max(1024 * 1024);
    }
    bool Upgraded() const { return !handshakeError; }

    bool Send(std::string_view frame) {
        beast::get_lowest_layer(_ws).expires_after(std::chrono::seconds(5));
        beast::error_code ec;
        _ws.write(boost::asio::buffer(frame), ec);
        return !ec;
    }
    // The next frame, or nothing once the connection ended (then CloseCode() says how) or none
    // came within `limit`.
    std::optional<std::string> Read(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        beast::get_lowest_layer(_ws).expires_after(limit);
        beast::flat_buffer buffer;
        beast::error_code ec;
        _ws.read(buffer, ec);
        if (ec) {
            closed = ec == websocket::error::closed;
            return std::nullopt;
        }
        return beast::buffers_to_string(buffer.data());
    }
    // Reads up to the close; the close code the server gave, 0 when it gave none in time.
    int CloseCode() {
        while (Read()) {
        }
        return closed ? static_cast<int>(_ws.reason().code) : 0;
    }
    std::string CloseReason() const { return std::string(_ws.reason().reason.c_str()); }

    beast::error_code handshakeError;
    bool closed = false;

  private:
    boost::asio::io_context _io;
    websocket::stream<beast::tcp_stream> _ws;
};

inline  // A WebSocket upgrade asked for by hand, for the reply of a refused one.
    std::optional<Reply>
    UpgradeRequest(unsigned short port, const std::string& path) {
    Client client(port);
    return client.Request1(boost::beast::http::verb::get, path, {},
                           {{"Connection", "Upgrade"},
                            {"Upgrade", "websocket"},
                            {"Sec-WebSocket-Version", "13"},
                            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
}

}  // namespace server::testing
