#include "platform/net/net_chat_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

#include "engine/log.h"
#include "platform/local/chat_dispatch.h"
#include "platform/net/host_header.h"
#include "platform/net/tls_client.h"
#include "services/chat/chat_messages.h"

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace chat = services::chat;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// The connection ended on the worker; clean is true for a close the server sent.
struct Ended {
    bool clean = false;
};
using Event = std::variant<chat::ServerMessage, Ended>;

using PlainSocket = beast::tcp_stream;

// What the client asks of one connection; on the worker thread only.
class Link {
  public:
    explicit Link(std::uint64_t serial) : serial(serial) {}
    virtual ~Link() = default;
    // Connects and sends `hello` first, then what is queued.
    virtual void Start(std::string hello) = 0;
    virtual void Queue(std::string text) = 0;
    // The client is done with it: a close handshake when open, else it stops where it is.
    // Nothing is reported afterwards.
    virtual void Close() = 0;
    const std::uint64_t serial;
};

// One connection over plain TCP or over TLS, kept alive by its own handlers. It reports what it
// reads and how it ended; both go to the main thread.
template <class Stream>
class StreamLink final : public Link, public std::enable_shared_from_this<StreamLink<Stream>> {
    static constexpr bool TLS = std::is_same_v<Stream, TlsSocket>;

  public:
    using Report = std::function<void(Event)>;

    template <class... Layers>
    StreamLink(asio::io_context& io, const ChatServerAddress& address, std::uint64_t serial,
               Report report, Layers&... layers)
        : Link(serial),
          _resolver(io),
          _ws(io, layers...),
          _host(address.host),
          _port(address.port),
          _path(address.path),
          _report(std::move(report)) {}

    void Start(std::string hello) override {
        _outbox.push_back(std::move(hello));
        _ws.read_message_max(chat::MAX_SERVER_FRAME_BYTES);
        beast::get_lowest_layer(_ws).expires_after(CONNECT_TIME);
        _resolver.async_resolve(_host, _port,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return self->Fail(false);
                                    self->OnResolved(results);
                                });
    }

    void Queue(std::string text) override {
        if (_ended) return;
        _outbox.push_back(std::move(text));
        Flush();
    }

    void Close() override {
        if (_ended) return;
        _ended = true;
        if (_open) {
            _ws.async_close(
                websocket::close_code::normal,
                [self = this->shared_from_this()](beast::error_code) { self->CloseSocket(); });
        } else {
            _resolver.cancel();
            CloseSocket();
        }
    }

  private:
    // Resolving, connecting and the TLS handshake together; the WebSocket handshake has its own.
    static constexpr std::chrono::seconds CONNECT_TIME{10};

    void OnResolved(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(_ws).async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->Fail(false);
                self->OnConnected();
            });
    }

    void OnConnected() {
        if constexpr (TLS) {
            auto& tls = _ws.next_layer();
            if (!ExpectTlsPeer(tls, _host)) {
                engine::Log("Chat: the chat server's name cannot be sent over TLS");
                return Fail(false);
            }
            tls.async_handshake(ssl::stream_base::client,
                                [self = this->shared_from_this()](beast::error_code ec) {
                                    self->OnTlsHandshake(ec);
                                });
        } else {
            OnSecured();
        }
    }

    void OnTlsHandshake(beast::error_code ec) {
        if (!ec) return OnSecured();
        // Why matters here (an unknown authority, another host's certificate): the client's
        // disconnect cause cannot say it.
        if (!_ended) engine::Log("Chat: no secure connection to the chat server: " + ec.message());
        Fail(false);
    }

    void OnSecured() {
        beast::get_lowest_layer(_ws).expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        _ws.set_option(timeouts);
        _ws.text(true);
        _ws.async_handshake(HostHeader(_host, _port), _path,
                            [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->Fail(false);
                                self->_open = true;
                                self->Flush();
                                self->Read();
                            });
    }

    void Read() {
        _ws.async_read(_buffer,
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                           if (ec) return self->Fail(ec == websocket::error::closed);
                           auto text = beast::buffers_to_string(self->_buffer.data());
                           self->_buffer.consume(self->_buffer.size());
                           if (self->_ended) return self->Read();
                           if (auto message = chat::DecodeServerMessage(text))
                               self->_report(*message);
                           self->Read();
                       });
    }

    void Flush() {
        if (!_open || _writing || _outbox.empty() || _ended) return;
        _writing = true;
        _ws.async_write(asio::buffer(_outbox.front()),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->_writing = false;
                            if (ec) return self->Fail(false);
                            self->_outbox.pop_front();
                            self->Flush();
                        });
    }

    void Fail(bool clean) {
        if (_ended) return;
        _ended = true;
        CloseSocket();
        _report(Ended{clean});
    }

    void CloseSocket() {
        beast::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
    }

    tcp::resolver _resolver;
    websocket::stream<Stream> _ws;
    std::string _host, _port, _path;
    Report _report;
    beast::flat_buffer _buffer;
    std::deque<std::string> _outbox;
    bool _open = false;
    bool _writing = false;
    bool _ended = false;
};

class NetChatClient final : public ChatClient {
  public:
    NetChatClient(IChatClientListener& listener, ChatServerAddress address)
        : _listener(listener), _address(std::move(address)), _work(asio::make_work_guard(_io)) {
        _worker = std::thread([this] { _io.run(); });
    }

    ~NetChatClient() override {
        asio::post(_io, [this] { CloseLink(); });
        _work.reset();
        _worker.join();
    }

    void SetUseBackgroundWorkerForSending(bool) override {}

    bool Connect(const std::string& appId, const std::string& appVersion,
                 const ChatAuthValues& auth) override {
        if (_state != ChatState::Disconnected) return false;
        _cause = ChatDisconnectCause::None;
        _refusedConnect = false;
        _endedBy.reset();
        auto serial = ++_serial;
        SetState(ChatState::Connecting);
        std::string hello =
            chat::EncodeMessage(chat::Connect{appId, appVersion, auth.UserId, auth.Parameters});
        asio::post(_io, [this, serial, hello = std::move(hello)]() mutable {
            Open(serial, std::move(hello));
        });
        return true;
    }

    void Service() override {
        std::vector<std::pair<std::uint64_t, Event>> events;
        {
            std::lock_guard lock(_mutex);
            events.swap(_inbox);
        }
        for (auto& [serial, event] : events) {
            // What an earlier connection still said is of no interest now.
            if (serial != _serial || _state == ChatState::Disconnected) continue;
            if (auto* message = std::get_if<chat::ServerMessage>(&event)) {
                Deliver(*message);
            } else {
                bool clean = std::get<Ended>(event).clean;
                Finish(_endedBy          ? *_endedBy
                       : _refusedConnect ? ChatDisconnectCause::AuthenticationRefused
                       : clean           ? ChatDisconnectCause::ServerClosed
                                         : ChatDisconnectCause::ConnectionLost);
            }
        }
    }

    void Disconnect() override {
        if (_state == ChatState::Disconnected) return;
        ++_serial;
        asio::post(_io, [this] { CloseLink(); });
        Finish(ChatDisconnectCause::DisconnectByClient);
    }

    ChatState State() const override { return _state; }
    ChatDisconnectCause DisconnectedCause() const override { return _cause; }
    const std::string& UserId() const override { return _userId; }

    bool AddFriends(const std::vector<std::string>& userIds) override {
        return Request(chat::AddFriends{userIds});
    }
    bool SetOnlineStatus(int status, std::optional<std::string> message) override {
        return Request(chat::SetStatus{status, std::move(message)});
    }
    bool SendPrivateMessage(const std::string& target, const std::string& message) override {
        return Request(chat::SendPrivate{target, message});
    }
    bool Subscribe(const std::vector<std::string>& channels) override {
        return Request(chat::Subscribe{channels});
    }
    bool Unsubscribe(const std::vector<std::string>& channels) override {
        return Request(chat::Unsubscribe{channels});
    }

  private:
    bool Request(const chat::ClientMessage& message) {
        if (_state != ChatState::Connected) return false;
        asio::post(_io, [this, serial = _serial, text = chat::EncodeMessage(message)]() mutable {
            if (_link && _link->serial == serial) _link->Queue(std::move(text));
        });
        return true;
    }

    void SetState(ChatState state) {
        if (_state == state) return;
        _state = state;
        _listener.OnChatStateChange(state);
    }

    void Finish(ChatDisconnectCause cause) {
        _cause = cause;
        _userId.clear();
        SetState(ChatState::Disconnected);
        _listener.OnDisconnected();
    }

    void Deliver(const chat::ServerMessage& message) {
        local::DispatchChatMessage(
            _listener, message, _userId,
            {.connected =
                 [this](const std::string& userId) {
                     _userId = userId;
                     SetState(ChatState::Connected);
                 },
             .refused =
                 [this](const chat::Refused& m) {
                     if (m.request == "Connect" && _state == ChatState::Connecting)
                         _refusedConnect = true;
                 },
             .ended = [this](ChatDisconnectCause cause) { _endedBy = cause; }});
    }

    // ---- worker thread ---------------------------------------------------------------------

    void Post(std::uint64_t serial, Event event) {
        std::lock_guard lock(_mutex);
        _inbox.emplace_back(serial, std::move(event));
    }

    void Open(std::uint64_t serial, std::string hello) {
        CloseLink();
        auto report = [this, serial](Event event) { Post(serial, std::move(event)); };
        if (_address.tls) {
            if (!_tls) {
                std::string error;
                _tls = MakeTlsClientContext(_address.extraAuthorities, error);
                if (!_tls) {
                    engine::Log("Chat: the certificate authorities cannot be read: " + error);
                    return Post(serial, Ended{});
                }
            }
            _link = std::make_shared<StreamLink<TlsSocket>>(_io, _address, serial,
                                                            std::move(report), *_tls);
        } else {
            _link =
                std::make_shared<StreamLink<PlainSocket>>(_io, _address, serial, std::move(report));
        }
        _link->Start(std::move(hello));
    }

    void CloseLink() {
        if (auto link = std::move(_link)) link->Close();
    }

    IChatClientListener& _listener;
    ChatServerAddress _address;
    // Main thread.
    ChatState _state = ChatState::Disconnected;
    ChatDisconnectCause _cause = ChatDisconnectCause::None;
    std::string _userId;
    bool _refusedConnect = false;
    // Why the service said it ends the connection, told when the close comes.
    std::optional<ChatDisconnectCause> _endedBy;
    std::uint64_t _serial = 0;  // read by the worker only through what is posted to it
    // Shared.
    std::mutex _mutex;
    std::vector<std::pair<std::uint64_t, Event>> _inbox;
    // Worker. The authorities outlive the io_context, whose handlers hold the connections.
    std::unique_ptr<ssl::context> _tls;
    asio::io_context _io;
    asio::executor_work_guard<asio::io_context::executor_type> _work;
    std::shared_ptr<Link> _link;
    std::thread _worker;
};

}  // namespace

std::unique_ptr<ChatClient> MakeNetChatClient(IChatClientListener& listener,
                                              ChatServerAddress address) {
    return std::make_unique<NetChatClient>(listener, std::move(address));
}

ChatClientFactory NetChatClientFactory(ChatServerAddress address) {
    return
        [address](IChatClientListener& listener) { return MakeNetChatClient(listener, address); };
}

}  // namespace platform::net
