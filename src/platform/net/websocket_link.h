#pragma once
// One WebSocket connection of a client to shortstud-server, under both the room and the chat
// client: it resolves the server's name, connects, secures the connection over TLS when asked
// (the certificate checked against the trusted authorities and the host name), makes the
// WebSocket handshake, then reads every frame that arrives and writes the frames it is given, in
// order, one at a time. Everything runs on the thread of the io_context it is made on, and the
// owner hears of it there; what a message means is the owner's business.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}  // namespace ssl
}  // namespace boost::asio

namespace platform::net {

// Where a client connects: "wss://host:port/path" taken apart.
struct WebSocketAddress {
    std::string host;
    std::string port;
    std::string path;
    bool tls = false;
};

// What a server URL names: "ws://host:port/path", or a server's address "http://host:port" whose
// path is then `defaultPath`; wss:// and https:// over TLS. An empty host when it is not one we
// can reach.
WebSocketAddress ParseWebSocketUrl(const std::string& url, const std::string& defaultPath);

struct WebSocketLinkOptions {
    // Named in the reasons of a failure ("cannot reach the room server: ...").
    std::string server = "server";
    // For each of connecting, the TLS handshake and the WebSocket handshake (and the closing
    // one). The name's lookup is the system resolver's own.
    std::chrono::milliseconds connectTimeout{10'000};
    // Nothing heard for this long ends the connection; a ping goes at half.
    std::chrono::milliseconds idleTimeout{30'000};
    // The largest message read; a larger one ends the connection.
    std::size_t maxMessageBytes = 16 * 1024;
    // Frames written as binary, else as text.
    bool binary = false;
};

// How a connection ended, when the owner did not end it.
struct WebSocketFailure {
    enum class Kind {
        NotConnected,  // the name, the address or the WebSocket handshake failed
        NotSecured,    // no TLS: a certificate that is not trusted or not the host's
        Closed,        // the server closed it
        Lost,          // a read or a write failed
        Unreadable,    // the owner could not read a frame
    };
    Kind kind;
    std::string reason;  // for people: "no secure connection to the chat server: ..."
};

// What the owner hears, on the link's thread. Nothing is heard once the owner closed the link.
struct WebSocketEvents {
    // The handshake is done: frames sent so far are on their way.
    std::function<void()> opened = {};
    // One frame as it arrived; false when the owner cannot read it, which ends the link.
    std::function<bool(std::string_view frame)> frame = {};
    // The link ended; it is heard once, and nothing after it.
    std::function<void(const WebSocketFailure& failure)> failed = {};
};

class WebSocketLink {
  public:
    // tls: the client context for a secure address (made by NetWorker); null for a plain one.
    // The link's sockets are the io_context's: the link must go before it does.
    static std::shared_ptr<WebSocketLink> Make(boost::asio::io_context& io,
                                               boost::asio::ssl::context* tls,
                                               WebSocketAddress address,
                                               WebSocketLinkOptions options,
                                               WebSocketEvents events);
    virtual ~WebSocketLink() = default;

    // Resolves, connects, secures and makes the handshake, then reads until the end.
    virtual void Start() = 0;
    // Written after the frames sent before it, once the link is open; written() is called then,
    // and not at all when the link ends first. Ignored once the link is closed or ended.
    virtual void Send(std::string frame, std::function<void()> written = {}) = 0;
    // The owner is done with it: the frames already sent are written, then the close handshake
    // follows; before the handshake it stops where it is. Nothing is heard afterwards.
    virtual void Close() = 0;
};

}  // namespace platform::net
