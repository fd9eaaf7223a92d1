#pragma once
// One WebSocket connection to the server's chat (/chat) that writes and reads its messages by
// hand, one JSON object per text frame. A read gives up after `wait`.
#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "services/chat/chat_messages.h"

namespace server::testing {

class RawChatClient {
  public:
    explicit RawChatClient(unsigned short port,
                           std::chrono::milliseconds wait = std::chrono::seconds(5))
        : _ws(_io) {
        auto& socket = _ws.next_layer();
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        timeval tv{static_cast<time_t>(wait.count() / 1000),
                   static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        _ws.handshake("127.0.0.1", "/chat");
        _ws.text(true);
    }

    bool Send(const services::chat::ClientMessage& message) {
        boost::beast::error_code ec;
        _ws.write(boost::asio::buffer(services::chat::EncodeMessage(message)), ec);
        return !ec;
    }
    // Signs in as userId with a realtime token.
    bool SignIn(const std::string& userId, const std::string& token) {
        return Send(services::chat::Connect{"chat", "2.0", userId, {{"token", token}}});
    }

    // The next message, or nothing when the connection ended or nothing came in time.
    std::optional<services::chat::ServerMessage> Next() {
        boost::beast::flat_buffer buffer;
        boost::beast::error_code ec;
        _ws.read(buffer, ec);
        if (ec) {
            _closed = ec == boost::beast::websocket::error::closed ||
                      ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
            return std::nullopt;
        }
        return services::chat::DecodeServerMessage(boost::beast::buffers_to_string(buffer.data()));
    }
    // The first message of kind M, the others before it passed over; nothing when none came.
    template <class M>
    std::optional<M> NextOf() {
        while (auto message = Next())
            if (auto* m = std::get_if<M>(&*message)) return *m;
        return std::nullopt;
    }
    // True when the server ends the connection within the wait.
    bool ClosedByServer() {
        while (Next()) {
        }
        return _closed;
    }

  private:
    boost::asio::io_context _io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> _ws;
    bool _closed = false;
};

}  // namespace server::testing
