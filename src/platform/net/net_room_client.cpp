/*
 * Carries room messages between the relay client and a server over a WebSocket that a worker
 * thread runs. OpenLink reads the address, builds a StreamLink and posts its start. SendToRelay
 * posts messages to the link's outbox, where they are merged, paced and joined into frames. OnRead
 * splits incoming frames and passes each decoded message to Arrived with the epoch of its
 * connection, the same way a failure is told. The client reaches a link through posts alone, so
 * the link needs no lock. Closing lets queued messages out first if the connection is open.
 */
#include "platform/net/net_room_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <future>
#include <type_traits>

#include "engine/log.h"
#include "platform/net/host_header.h"
#include "platform/net/tls_client.h"
#include "services/rooms/message_codec.h"

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace rooms = services::rooms;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using PlainSocket = beast::tcp_stream;

namespace {

// What the server takes in one frame (RelayServiceOptions::maxFrameBytes); batches stay under.
constexpr std::size_t BATCH_BYTES = 128 * 1024;

}  // namespace

RoomServerAddress ParseRoomServerUrl(const std::string& url) {
    RoomServerAddress address;
    std::string rest;
    const std::string defaultPath = "/rooms";
    for (const auto& [scheme, tls] : {std::pair{"ws://", false}, std::pair{"http://", false},
                                      std::pair{"wss://", true}, std::pair{"https://", true}}) {
        const std::string_view prefix(scheme);
        if (url.rfind(prefix, 0) == 0) {
            rest = url.substr(prefix.size());
            address.tls = tls;
            break;
        }
    }
    // Covers both an unknown scheme and a scheme with nothing behind it.
    if (rest.empty()) return {};
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    address.path = slash == std::string::npos ? defaultPath : rest.substr(slash);
    if (address.path == "/") address.path = defaultPath;
    std::string host = authority;
    address.port = address.tls ? "443" : "80";
    // An IPv6 host stands in brackets because it has colons of its own. In "[::1]:9000" the
    // bracket closes at 4, so the host is the 3 characters from 1, "::1", and the port starts at
    // 6.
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
    if (host.empty() || address.port.empty() ||
        address.port.find_first_not_of("0123456789") != std::string::npos)
        return {};
    address.host = host;
    return address;
}

// The network thread of one client.
class NetRoomClient::Worker {
  public:
    // The thread is the last member, so the io_context, the guard and the promise exist before Run
    // uses them.
    Worker() : _guard(asio::make_work_guard(_io)), _thread([this] { Run(); }) {}
    ~Worker() {
        // Without the guard, run() returns as soon as no handler is left. The promise is there
        // because a thread cannot be joined with a time limit: after 2 seconds the io_context is
        // stopped and whatever is left does not run.
        _guard.reset();
        // What is left (a close handshake) gets a moment; then the thread is stopped.
        if (_done.get_future().wait_for(std::chrono::seconds(2)) != std::future_status::ready)
            _io.stop();
        _thread.join();
    }
    asio::io_context& Io() { return _io; }

    // Made at the first secure connection (MakeTlsClientContext). Null with the reason when the
    // authorities cannot be read.
    ssl::context* Tls(const std::string& extraAuthorities, std::string& error) {
        // A failed load leaves this null, so the next secure connection tries again. Once made,
        // the context serves all later links of this worker.
        if (!_tls) _tls = MakeTlsClientContext(extraAuthorities, error);
        return _tls.get();
    }

  private:
    void Run() {
        _io.run();
        _done.set_value();
    }

    asio::io_context _io{1};
    std::unique_ptr<ssl::context> _tls;
    asio::executor_work_guard<asio::io_context::executor_type> _guard;
    std::promise<void> _done;
    std::thread _thread;
};

// What the client asks of its connection; on the worker thread only.
class NetRoomClient::Link {
  public:
    virtual ~Link() = default;
    virtual void Start() = 0;
    virtual void Queue(rooms::ClientMessage message) = 0;
    // After everything queued before it.
    virtual void Close() = 0;
    virtual void Abort() = 0;
};

// One connection over plain TCP or over TLS, on the worker thread only.
template <class Stream>
class NetRoomClient::StreamLink final : public NetRoomClient::Link,
                                        public std::enable_shared_from_this<StreamLink<Stream>> {
    static constexpr bool TLS = !std::is_same_v<Stream, PlainSocket>;

  public:
    // Options are copied here, on the client's thread, so the worker does not read them from the
    // client later. The client itself is held by reference and must outlive the link's handlers;
    // its destructor joins the worker for that.
    template <class... Layers>
    StreamLink(NetRoomClient& client, asio::io_context& io, RoomServerAddress address,
               std::uint64_t epoch, Layers&... layers)
        : _client(client),
          _resolver(io),
          _ws(io, layers...),
          _sendTimer(io),
          _sendInterval(
              std::chrono::microseconds(1'000'000 / std::max(1, client._options.sendRate))),
          _address(std::move(address)),
          _epoch(epoch),
          _connectTimeout(client._options.connectTimeout),
          _idleTimeout(client._options.idleTimeout) {}

    void Start() override {
        // Messages queued during the lookup and the handshakes wait in the outbox until OnOpen.
        _resolver.async_resolve(
            _address.host, _address.port,
            [self = this->shared_from_this()](beast::error_code ec,
                                              tcp::resolver::results_type found) {
                // Abort makes pending operations come back with an error. This check, repeated in
                // the later handlers, keeps a wanted end from being reported as a failure.
                if (self->_aborted) return;
                if (ec) return self->Fail("cannot find the room server: " + ec.message());
                self->OnResolved(found);
            });
    }

    void Queue(rooms::ClientMessage message) override {
        if (_aborted || _failed) return;
        // Only the last queued message is a candidate, so the order relative to other messages is
        // kept. It is not being sent yet: Write takes messages out of the outbox before their
        // frame goes.
        if (!_outbox.empty() && Merge(_outbox.back(), message)) {
            _client._merged.fetch_add(1);
            return;
        }
        _outbox.push_back(std::move(message));
        if (_open) Pace();
    }

    void Close() override {
        // Before the connection is open, closing drops what is queued. When it is open and idle,
        // the close handshake starts at once. Otherwise the handler of the running write goes on
        // with the rest and closes when the outbox is empty.
        _closing = true;
        if (!_open) return Abort();
        if (!_writing && _outbox.empty()) return CloseNow();
        if (!_writing) Write();  // what is left goes now, not at the next tick
    }

    void Abort() override {
        // Set first, so that the handlers woken by the lines below see it. A second call does no
        // harm.
        _aborted = true;
        _resolver.cancel();
        _sendTimer.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
    }

  private:
    void OnResolved(const tcp::resolver::results_type& found) {
        // The connect and the TLS handshake each get the full timeout, as OnConnected sets it
        // afresh.
        beast::get_lowest_layer(_ws).expires_after(_connectTimeout);
        beast::get_lowest_layer(_ws).async_connect(
            found, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (self->_aborted) return;
                if (ec) return self->Fail("cannot reach the room server: " + ec.message());
                self->OnConnected();
            });
    }

    void OnConnected() {
        if constexpr (TLS) {
            // The name the certificate must carry, also told to the server (SNI) so that one
            // address can serve several names.
            auto& tls = _ws.next_layer();
            if (!ExpectTlsPeer(tls, _address.host))
                return Fail("the room server's name cannot be sent over TLS");
            beast::get_lowest_layer(_ws).expires_after(_connectTimeout);
            tls.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](
                                                              beast::error_code ec) {
                if (self->_aborted) return;
                if (ec)
                    return self->Fail("no secure connection to the room server: " + ec.message());
                self->OnSecured();
            });
        } else {
            OnSecured();
        }
    }

    void OnSecured() {
        auto& lowest = beast::get_lowest_layer(_ws);
        // The WebSocket timeouts set below take over. The connect deadline would otherwise end the
        // connection while it is in use.
        lowest.expires_never();
        beast::error_code ignored;
        // Small frames go out at once and are not held back to be joined with later ones; Pace
        // does the grouping. A failure costs just some delay, so it is ignored.
        lowest.socket().set_option(tcp::no_delay(true), ignored);
        _ws.set_option(websocket::stream_base::timeout{_connectTimeout, _idleTimeout, true});
        // A longer message makes the read fail, which ends the connection.
        _ws.read_message_max(rooms::MAX_SERVER_MESSAGE_BYTES + BATCH_BYTES);
        // Keeps each batch in one WebSocket frame.
        _ws.auto_fragment(false);
        _ws.async_handshake(HostHeader(_address.host, _address.port), _address.path,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                if (self->_aborted) return;
                                if (ec)
                                    return self->Fail(
                                        "the room server did not take the "
                                        "connection: " +
                                        ec.message());
                                self->OnOpen();
                            });
    }

    void OnOpen() {
        _open = true;
        _ws.binary(true);
        // Reading starts first and then runs alongside the writes. What was queued while
        // connecting goes out without waiting for a tick.
        Read();
        if (!_outbox.empty())
            Write();
        else if (_closing)
            CloseNow();
    }

    // Consecutive writes of the same properties become one: nobody else was promised the values
    // in between.
    static bool Merge(rooms::ClientMessage& into, const rooms::ClientMessage& next) {
        // True means that next is now contained in into and must not be queued as well. {a:1, b:2}
        // followed by {b:3, c:4} becomes {a:1, b:3, c:4}. Player properties are joined only for
        // the same actor.
        if (auto* a = std::get_if<rooms::SetRoomProperties>(&into)) {
            if (auto* b = std::get_if<rooms::SetRoomProperties>(&next)) {
                for (const auto& [key, value] : b->properties)
                    a->properties.insert_or_assign(key, value);
                return true;
            }
        }
        if (auto* a = std::get_if<rooms::SetPlayerProperties>(&into)) {
            if (auto* b = std::get_if<rooms::SetPlayerProperties>(&next);
                b && b->actorNumber == a->actorNumber) {
                for (const auto& [key, value] : b->properties)
                    a->properties.insert_or_assign(key, value);
                return true;
            }
        }
        return false;
    }

    // Writes now, or at the next send tick when the last frame went out less than a tick ago.
    void Pace() {
        // In both cases a later call does the work: the write's handler paces again while messages
        // remain, and a running timer writes all that has gathered by its tick.
        if (_writing || _paced) return;
        // With an interval of 50 ms and a last write at 100, a message at 120 waits until 150, and
        // one at 170 goes at once.
        auto due = _lastWrite + _sendInterval;
        if (std::chrono::steady_clock::now() >= due) return Write();
        _paced = true;
        _sendTimer.expires_at(due);
        _sendTimer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            self->_paced = false;
            // The error is set when Abort cancels the timer. The outbox can be empty because Close
            // may have written it ahead of the tick.
            if (ec || self->_aborted || self->_outbox.empty()) return;
            if (!self->_writing) self->Write();
        });
    }

    void Read() {
        _ws.async_read(_in, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (_aborted) return;
        if (ec) {
            // The client has hung up, so a failing read is the expected end and not worth a
            // report.
            if (_closing) return;
            if (ec == websocket::error::closed) {
                std::string why(_ws.reason().reason.c_str());
                return Fail(why.empty() ? "the room server closed the connection"
                                        : "the room server closed the connection: " + why);
            }
            return Fail("the connection to the room server was lost: " + ec.message());
        }
        if (_closing) {  // nobody reads what comes after the hang-up
            _in.consume(_in.size());
            return Read();
        }
        // A flat buffer is one contiguous block, so the frame is viewed in place without a copy.
        // The views point into it, which is why it is consumed after the loop.
        auto data = _in.cdata();
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        bool readable = true;
        rooms::ForEachFramedMessage(frame, [&](std::string_view line) {
            auto message = rooms::DecodeServerMessage(line);
            // Messages ahead of the unreadable one in the frame have already been handed over; the
            // connection then ends below.
            if (!message) return readable = false;
            _client.Arrived(std::make_shared<const rooms::ServerMessage>(std::move(*message)),
                            _epoch);
            // Counted once it waits in the inbox, so that a reader of the count finds it there.
            _client._received.fetch_add(1);
            return true;
        });
        if (!readable) {
            _in.consume(_in.size());
            return Fail("the room server sent a message this client cannot read");
        }
        _in.consume(_in.size());
        // Gives the memory back after an unusually large message; otherwise the buffer would keep
        // that size as long as the link lives.
        if (_in.capacity() > 256 * 1024) _in.shrink_to_fit();
        Read();
    }

    // Joins queued messages into one frame, separated by newlines, until the next would not fit.
    // Callers make sure that no write is under way, since _frame is reused and the socket reads
    // from it until the handler runs.
    void Write() {
        _frame.clear();
        while (!_outbox.empty()) {
            std::string text = rooms::EncodeMessage(_outbox.front());
            // The limit is 131072 bytes: with 100000 in the frame, a message of 40000 stays queued
            // for the next one. Equality counts as full, which leaves room for the newline. The
            // first message skips this test, so one larger than a batch goes alone and does not
            // block the queue.
            if (!_frame.empty() && _frame.size() + text.size() >= BATCH_BYTES) break;
            _outbox.pop_front();
            // The server would refuse it too; over the network it would also cost the
            // connection.
            if (text.size() > rooms::MAX_MESSAGE_BYTES) {
                engine::Log("Room service: a message over the size limit; not sent");
                _client._merged.fetch_add(1);  // never reaches the server
                continue;
            }
            if (!_frame.empty()) _frame.push_back('\n');
            _frame += text;
        }
        // Happens when each message taken out was over the size limit.
        if (_frame.empty()) return;
        // Taken at the start of the write, so the interval runs from start to start and a slow
        // write does not lengthen it.
        _lastWrite = std::chrono::steady_clock::now();
        _writing = true;
        _ws.async_write(asio::buffer(_frame), [self = this->shared_from_this()](
                                                  beast::error_code ec, std::size_t) {
            self->_writing = false;
            if (self->_aborted) return;
            if (ec) {
                if (!self->_closing)
                    self->Fail("the connection to the room server was lost: " + ec.message());
                return;
            }
            // A backlog larger than one frame is spread over the send ticks. The close handshake
            // waits until all of it is out.
            if (!self->_outbox.empty())
                self->Pace();
            else if (self->_closing)
                self->CloseNow();
        });
    }

    void CloseNow() {
        // The socket is closed whether the handshake worked or not; there is nothing left to
        // report.
        _ws.async_close(websocket::close_code::normal,
                        [self = this->shared_from_this()](beast::error_code) { self->Abort(); });
    }

    void Fail(std::string reason) {
        // A lost connection can fail the read and the write both; the client hears of the first.
        if (_failed) return;
        _failed = true;
        _outbox.clear();
        // Sent the same way as server messages and after those already read, so the client meets
        // the loss in its proper place.
        _client.Arrived(
            std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{std::move(reason)}),
            _epoch);
        Abort();
    }

    NetRoomClient& _client;
    tcp::resolver _resolver;
    websocket::stream<Stream> _ws;
    asio::steady_timer _sendTimer;
    std::chrono::steady_clock::duration _sendInterval;
    RoomServerAddress _address;
    std::uint64_t _epoch;
    std::chrono::milliseconds _connectTimeout;
    std::chrono::milliseconds _idleTimeout;
    beast::flat_buffer _in;
    std::chrono::steady_clock::time_point _lastWrite{};
    bool _paced = false;
    std::deque<rooms::ClientMessage> _outbox;
    std::string _frame;
    bool _open = false;
    bool _writing = false;
    // Set by Close, while queued messages may still go out. _aborted, in contrast, means that the
    // socket is closed and later handlers must do nothing.
    bool _closing = false;
    bool _aborted = false;
    bool _failed = false;
};

NetRoomClient::NetRoomClient(engine::World& world, NetRoomOptions options)
    : RelayRoomClient(world), _options(std::move(options)) {}

NetRoomClient::~NetRoomClient() {
    // What was sent last (a leave, the last results a master wrote) still goes out, then the
    // connection closes; the worker gives that a moment and stops. The link goes with the
    // worker: its sockets must not outlive the worker's io_context.
    if (_link) asio::post(_worker->Io(), [link = std::move(_link)] { link->Close(); });
    _worker.reset();  // joins: nothing of the network runs past here
}

void NetRoomClient::OpenLink() {
    std::uint64_t epoch = LinkEpoch();
    RoomServerAddress address = ParseRoomServerUrl(_options.url);
    if (address.host.empty()) {
        // A bad address is told as a disconnect of this epoch, so the caller has one way to learn
        // of failures. No worker is started for it.
        Arrived(std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{
                    "not a room server address: ws://, wss://, http:// or https:// only"}),
                epoch);
        return;
    }
    // Kept for later connections, so opening another link does not start another thread.
    if (!_worker) _worker = std::make_unique<Worker>();
    if (address.tls) {
        std::string error;
        ssl::context* tls = _worker->Tls(_options.extraAuthorities, error);
        if (!tls) {
            Arrived(std::make_shared<const rooms::ServerMessage>(rooms::Disconnected{
                        "the certificate authorities cannot be read: " + error}),
                    epoch);
            return;
        }
        _link = std::make_shared<StreamLink<TlsSocket>>(*this, _worker->Io(), std::move(address),
                                                        epoch, *tls);
    } else {
        _link = std::make_shared<StreamLink<PlainSocket>>(*this, _worker->Io(), std::move(address),
                                                          epoch);
    }
    // Posted because a link may be used on the worker thread only. The captured pointer keeps it
    // alive until its own handlers do.
    asio::post(_worker->Io(), [link = _link] { link->Start(); });
}

void NetRoomClient::CloseLink() {
    if (!_link) return;
    _sent.fetch_add(1);
    // Posts run in order on the one worker thread, so messages sent before this call are in the
    // outbox when Close runs.
    asio::post(_worker->Io(), [link = std::move(_link)] { link->Close(); });
    _link.reset();
}

void NetRoomClient::SendToRelay(rooms::ClientMessage message) {
    // Without a connection the message is dropped and not counted as sent.
    if (!_link) return;
    _sent.fetch_add(1);
    asio::post(_worker->Io(), [link = _link, message = std::move(message)]() mutable {
        link->Queue(std::move(message));
    });
}

}  // namespace platform::net
