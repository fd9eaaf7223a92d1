/*
 * Carries one WebSocket client connection, plain or over TLS, from its URL to its end, and reports
 * to its owner through callbacks. Make picks the stream type; Start then runs a chain in which
 * each handler begins the next step: name lookup, TCP connect, TLS handshake where asked,
 * WebSocket handshake, read loop. Frames wait in one outbox, which Flush writes one at a time once
 * the link is open. Errors meet in Fail, which tells the owner and calls End. There is no lock, so
 * Start, Send and Close must run on the io_context's thread.
 */
#include "platform/net/websocket_link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <stdexcept>
#include <type_traits>

#include "platform/net/host_header.h"
#include "platform/net/tls_client.h"

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using PlainSocket = beast::tcp_stream;
using Kind = WebSocketFailure::Kind;

namespace {

// A read buffer grown by one large message (a join snapshot) is given back after it.
constexpr std::size_t KEPT_READ_BUFFER_BYTES = 256 * 1024;

// One connection over plain TCP or over TLS; its handlers keep it alive until it ends.
template <class Stream>
class StreamLink final : public WebSocketLink,
                         public std::enable_shared_from_this<StreamLink<Stream>> {
    static constexpr bool TLS = std::is_same_v<Stream, TlsSocket>;

  public:
    // The layers are what the stream needs besides the io_context: nothing for plain TCP, the TLS
    // context for TlsSocket.
    template <class... Layers>
    StreamLink(asio::io_context& io, WebSocketAddress address, WebSocketLinkOptions options,
               WebSocketEvents events, Layers&... layers)
        : _resolver(io),
          _ws(io, layers...),
          _address(std::move(address)),
          _options(std::move(options)),
          _events(std::move(events)) {}

    // Needs a shared_ptr to the link already, since each handler takes shared_from_this(); that is
    // why the constructor does not start the chain itself.
    void Start() override {
        _resolver.async_resolve(
            _address.host, _address.port,
            [self = this->shared_from_this()](beast::error_code ec,
                                              tcp::resolver::results_type found) {
                // A handler still runs after its operation was cancelled, so each step looks at
                // _ended before it goes on.
                if (self->_ended) return;
                if (ec)
                    return self->Fail(Kind::NotConnected,
                                      "cannot find the " + self->Server() + ": " + ec.message());
                self->OnResolved(found);
            });
    }

    // May be called before Start: the frame then waits and goes out in order once the link opens,
    // which is how a sign-in can be queued first. After Close or the end the frame is dropped and
    // its written() is not called.
    void Send(std::string frame, std::function<void()> written) override {
        if (_ended || _closing) return;
        _outbox.push_back({std::move(frame), std::move(written)});
        Flush();
    }

    void Close() override {
        if (_ended || _closing) return;
        _closing = true;
        if (!_open) return End();
        Flush();  // the close handshake follows what waits
    }

  private:
    struct Outgoing {
        std::string frame;
        std::function<void()> written;
    };

    void OnResolved(const tcp::resolver::results_type& found) {
        // One deadline for the whole connect, however many endpoints the lookup found. The TLS and
        // WebSocket handshakes each get the same time anew, so with 10 s a secure connection may
        // take up to 30 s after the lookup.
        beast::get_lowest_layer(_ws).expires_after(_options.connectTimeout);
        beast::get_lowest_layer(_ws).async_connect(
            found, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (self->_ended) return;
                if (ec)
                    return self->Fail(Kind::NotConnected,
                                      "cannot reach the " + self->Server() + ": " + ec.message());
                self->OnConnected();
            });
    }

    void OnConnected() {
        if constexpr (TLS) {
            // The name the certificate must carry, also told to the server (SNI) so that one
            // address can serve several names.
            auto& tls = _ws.next_layer();
            if (!ExpectTlsPeer(tls, _address.host))
                return Fail(Kind::NotSecured,
                            "the " + Server() + "'s name cannot be sent over TLS");
            beast::get_lowest_layer(_ws).expires_after(_options.connectTimeout);
            tls.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](
                                                              beast::error_code ec) {
                if (self->_ended) return;
                if (ec)
                    return self->Fail(Kind::NotSecured, "no secure connection to the " +
                                                            self->Server() + ": " + ec.message());
                self->OnSecured();
            });
        } else {
            OnSecured();
        }
    }

    void OnSecured() {
        auto& lowest = beast::get_lowest_layer(_ws);
        // From here the WebSocket stream keeps its own timeouts. The TCP stream's deadline, left
        // running, would cut the connection when it expired.
        lowest.expires_never();
        beast::error_code ignored;
        // Small frames go out at once instead of being held back to fill a packet. A refusal costs
        // only delay, so the error is dropped.
        lowest.socket().set_option(tcp::no_delay(true), ignored);
        _ws.set_option(
            websocket::stream_base::timeout{_options.connectTimeout, _options.idleTimeout, true});
        _ws.read_message_max(_options.maxMessageBytes);
        // One Send becomes one WebSocket frame, not a series of fragments.
        _ws.auto_fragment(false);
        _ws.binary(_options.binary);
        _ws.async_handshake(
            HostHeader(_address.host, _address.port), _address.path,
            [self = this->shared_from_this()](beast::error_code ec) {
                if (self->_ended) return;
                if (ec)
                    return self->Fail(
                        Kind::NotConnected,
                        "the " + self->Server() + " did not take the connection: " + ec.message());
                self->OnOpen();
            });
    }

    void OnOpen() {
        // Set before opened() runs, so that a Send or Close made inside it takes effect at once.
        // Frames queued earlier still go first, being ahead in the outbox.
        _open = true;
        Read();
        if (_events.opened) _events.opened();
        Flush();
    }

    void Read() {
        _ws.async_read(_in, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (_ended) return;
        if (ec) {
            // The server's close frame arrived, and its reason text, if there is one, is passed on
            // to the owner. Other read errors, a timeout or an oversized message among them, count
            // as a lost connection.
            if (ec == websocket::error::closed) {
                std::string why(_ws.reason().reason.c_str());
                std::string closed = "the " + Server() + " closed the connection";
                return Fail(Kind::Closed, why.empty() ? closed : closed + ": " + why);
            }
            return Fail(Kind::Lost, Lost(ec));
        }
        auto data = _in.cdata();
        // The view points into the read buffer and is valid only until the consume below; a
        // handler must copy what it wants to keep.
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        // Nobody reads what comes after the hang-up, but the reading goes on until the server's
        // close arrives.
        bool readable = _closing || !_events.frame || _events.frame(frame);
        _in.consume(_in.size());
        if (!readable)
            return Fail(Kind::Unreadable,
                        "the " + Server() + " sent a message this client cannot read");
        if (_in.capacity() > KEPT_READ_BUFFER_BYTES) _in.shrink_to_fit();
        Read();
    }

    // The one place where writes start. The stream allows a single write at a time, so calls
    // during a write do nothing, and that write's handler calls Flush again.
    void Flush() {
        if (!_open || _writing || _ended) return;
        if (_outbox.empty()) {
            if (_closing) CloseNow();
            return;
        }
        _writing = true;
        _ws.async_write(asio::buffer(_outbox.front().frame),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->_writing = false;
                            if (self->_ended) return;
                            if (ec) return self->Fail(Kind::Lost, self->Lost(ec));
                            // Taken out and popped before the call, because written() may call
                            // Send, which flushes: with the old frame still in front, it would be
                            // sent twice.
                            auto written = std::move(self->_outbox.front().written);
                            self->_outbox.pop_front();
                            if (written) written();
                            self->Flush();
                        });
    }

    void CloseNow() {
        // Flush can get here twice, for example when written() calls Close and the write handler
        // then flushes again; a second close handshake must not start.
        if (_closeSent) return;
        _closeSent = true;
        _ws.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) { self->End(); });
    }

    const std::string& Server() const { return _options.server; }
    std::string Lost(beast::error_code ec) const {
        return "the connection to the " + Server() + " was lost: " + ec.message();
    }

    // Told to the owner unless it closed the link itself.
    void Fail(Kind kind, std::string reason) {
        // A broken connection can fail both the pending read and the pending write; only the first
        // is reported.
        if (_ended) return;
        // End() lets go of the owner's handlers, which may hold the owner: the failure goes
        // through these.
        auto events = std::move(_events);
        bool heard = !_closing;
        End();
        if (heard && events.failed) events.failed(WebSocketFailure{kind, std::move(reason)});
    }

    // Ends the link for good, without a farewell to the server. Closing the socket makes the
    // pending operations return with errors; their handlers see _ended, stop, and let go of their
    // hold on the link.
    void End() {
        _ended = true;
        _events = {};
        // The frame being written stays until its write returns; the others go. No written()
        // is called for any of them.
        if (_writing) {
            // The pending write reads straight from the front string, so that one must stay in
            // place. With three frames waiting and the first being written, the other two are
            // dropped.
            _outbox.resize(1);
            _outbox.front().written = nullptr;
        } else {
            _outbox.clear();
        }
        _resolver.cancel();
        // The WebSocket's own timer (handshake, pings) would otherwise keep the worker busy
        // until it runs out.
        _ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                       websocket::stream_base::none(), false});
        beast::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
    }

    tcp::resolver _resolver;
    websocket::stream<Stream> _ws;
    WebSocketAddress _address;
    WebSocketLinkOptions _options;
    WebSocketEvents _events;
    beast::flat_buffer _in;
    // While _writing is set, the front entry is the frame on its way.
    std::deque<Outgoing> _outbox;
    bool _open = false;
    bool _writing = false;
    // Set by Close: no new frames are taken and failures are no longer reported, but what is
    // queued still goes out if the link is open.
    bool _closing = false;
    bool _closeSent = false;
    bool _ended = false;
};

}  // namespace

// Returns a link that has not started. The context is ignored for a plain address; a secure one
// without it throws.
std::shared_ptr<WebSocketLink> WebSocketLink::Make(asio::io_context& io, ssl::context* tls,
                                                   WebSocketAddress address,
                                                   WebSocketLinkOptions options,
                                                   WebSocketEvents events) {
    if (!address.tls)
        return std::make_shared<StreamLink<PlainSocket>>(io, std::move(address), std::move(options),
                                                         std::move(events));
    if (!tls) throw std::logic_error("a secure WebSocket address without a TLS context");
    return std::make_shared<StreamLink<TlsSocket>>(io, std::move(address), std::move(options),
                                                   std::move(events), *tls);
}

// An empty host in the result means the URL cannot be used. After the scheme, "chat:8080/" gives
// host "chat", port "8080" and the default path.
WebSocketAddress ParseWebSocketUrl(const std::string& url, const std::string& defaultPath) {
    WebSocketAddress address;
    std::string rest;
    for (const auto& [scheme, tls] : {std::pair{"ws://", false}, std::pair{"http://", false},
                                      std::pair{"wss://", true}, std::pair{"https://", true}}) {
        const std::string_view prefix(scheme);
        // Matches at the start only and in lower case; without a known scheme, rest stays empty
        // and the URL is refused.
        if (url.rfind(prefix, 0) == 0) {
            rest = url.substr(prefix.size());
            address.tls = tls;
            break;
        }
    }
    if (rest.empty()) return {};
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    address.path = slash == std::string::npos ? defaultPath : rest.substr(slash);
    if (address.path == "/") address.path = defaultPath;
    std::string host = authority;
    address.port = address.tls ? "443" : "80";
    // Brackets enclose a host that has colons of its own: "[x]:8080" gives host "x" and port
    // "8080", and "[x]" keeps the scheme's port. Anything but a colon after the bracket is
    // refused.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return {};
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return {};
            address.port = authority.substr(close + 2);
        }
    } else if (auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        address.port = authority.substr(colon + 1);
    }
    // Also catches a colon with no port after it, which has replaced the default port with an
    // empty string.
    if (host.empty() || address.port.empty() ||
        address.port.find_first_not_of("0123456789") != std::string::npos)
        return {};
    address.host = host;
    return address;
}

}  // namespace platform::net
