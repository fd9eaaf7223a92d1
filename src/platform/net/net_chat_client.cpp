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
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/local/chat_dispatch.h"
#include "services/chat/chat_messages.h"

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace chat = services::chat;
using tcp = asio::ip::tcp;

namespace {

// The connection ended on the worker; clean is true for a close the server sent.
struct Ended {
    bool clean = false;
};
using Event = std::variant<chat::ServerMessage, Ended>;

// One connection's worth of socket state, kept alive by the worker's handlers.
struct Link : std::enable_shared_from_this<Link> {
    Link(asio::io_context& io, std::uint64_t serial) : resolver(io), ws(io), serial(serial) {}
    tcp::resolver resolver;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool open = false;
    bool writing = false;
    bool ended = false;
    std::uint64_t serial;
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
                Finish(_refusedConnect ? ChatDisconnectCause::AuthenticationRefused
                       : clean         ? ChatDisconnectCause::ServerClosed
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
            if (_link && _link->serial == serial) Queue(std::move(text));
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
                 }});
    }

    // ---- worker thread ---------------------------------------------------------------------

    void Post(std::uint64_t serial, Event event) {
        std::lock_guard lock(_mutex);
        _inbox.emplace_back(serial, std::move(event));
    }

    void Open(std::uint64_t serial, std::string hello) {
        CloseLink();
        auto link = std::make_shared<Link>(_io, serial);
        _link = link;
        link->outbox.push_back(std::move(hello));
        link->ws.read_message_max(chat::MAX_SERVER_FRAME_BYTES);
        beast::get_lowest_layer(link->ws).expires_after(std::chrono::seconds(10));
        link->resolver.async_resolve(
            _address.host, _address.port,
            [this, link](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return Fail(link, false);
                beast::get_lowest_layer(link->ws).async_connect(
                    results, [this, link](beast::error_code ec, const tcp::endpoint&) {
                        if (ec) return Fail(link, false);
                        beast::get_lowest_layer(link->ws).expires_never();
                        auto timeouts =
                            websocket::stream_base::timeout::suggested(beast::role_type::client);
                        timeouts.idle_timeout = std::chrono::seconds(30);
                        timeouts.keep_alive_pings = true;
                        link->ws.set_option(timeouts);
                        link->ws.text(true);
                        link->ws.async_handshake(_address.host, _address.path,
                                                 [this, link](beast::error_code ec) {
                                                     if (ec) return Fail(link, false);
                                                     link->open = true;
                                                     Flush(link);
                                                     Read(link);
                                                 });
                    });
            });
    }

    void Read(const std::shared_ptr<Link>& link) {
        link->ws.async_read(link->buffer, [this, link](beast::error_code ec, std::size_t) {
            if (ec) return Fail(link, ec == websocket::error::closed);
            auto text = beast::buffers_to_string(link->buffer.data());
            link->buffer.consume(link->buffer.size());
            if (auto message = chat::DecodeServerMessage(text)) Post(link->serial, *message);
            Read(link);
        });
    }

    void Queue(std::string text) {
        _link->outbox.push_back(std::move(text));
        Flush(_link);
    }

    void Flush(const std::shared_ptr<Link>& link) {
        if (!link->open || link->writing || link->outbox.empty() || link->ended) return;
        link->writing = true;
        link->ws.async_write(asio::buffer(link->outbox.front()),
                             [this, link](beast::error_code ec, std::size_t) {
                                 link->writing = false;
                                 if (ec) return Fail(link, false);
                                 link->outbox.pop_front();
                                 Flush(link);
                             });
    }

    void Fail(const std::shared_ptr<Link>& link, bool clean) {
        if (link->ended) return;
        link->ended = true;
        beast::error_code ignored;
        beast::get_lowest_layer(link->ws).socket().close(ignored);
        Post(link->serial, Ended{clean});
        if (_link == link) _link.reset();
    }

    void CloseLink() {
        if (!_link) return;
        auto link = std::move(_link);
        link->ended = true;
        if (link->open) {
            link->ws.async_close(websocket::close_code::normal, [link](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(link->ws).socket().close(ignored);
            });
        } else {
            link->resolver.cancel();
            beast::error_code ignored;
            beast::get_lowest_layer(link->ws).socket().close(ignored);
        }
    }

    IChatClientListener& _listener;
    ChatServerAddress _address;
    // Main thread.
    ChatState _state = ChatState::Disconnected;
    ChatDisconnectCause _cause = ChatDisconnectCause::None;
    std::string _userId;
    bool _refusedConnect = false;
    std::uint64_t _serial = 0;  // read by the worker only through what is posted to it
    // Shared.
    std::mutex _mutex;
    std::vector<std::pair<std::uint64_t, Event>> _inbox;
    // Worker.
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
