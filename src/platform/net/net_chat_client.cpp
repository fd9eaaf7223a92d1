/*
 * Runs a chat connection over a WebSocket whose link lives on a worker thread, while the listener
 * is called on the main thread only. Connect, Disconnect and the requests post their work to the
 * worker's io_context; what the link reports goes into an inbox under a mutex, and Service hands
 * it to the listener, so nothing arrives unless Service is called regularly. Each connection has a
 * serial number that travels with its events and requests, which is how leftovers of an earlier
 * connection are told apart.
 */
#include "platform/net/net_chat_client.h"

#include <boost/asio/post.hpp>
#include <mutex>
#include <optional>
#include <variant>

#include "engine/log.h"
#include "platform/local/chat_dispatch.h"
#include "platform/net/net_worker.h"
#include "platform/net/websocket_link.h"
#include "services/chat/chat_messages.h"

namespace platform::net {

namespace asio = boost::asio;
namespace chat = services::chat;

namespace {

// The connection ended on the worker; clean is true for a close the server sent.
struct Ended {
    bool clean = false;
};
using Event = std::variant<chat::ServerMessage, Ended>;

class NetChatClient final : public ChatClient {
  public:
    NetChatClient(IChatClientListener& listener, ChatServerAddress address)
        : _listener(listener), _address(std::move(address)) {}

    ~NetChatClient() override {
        asio::post(_worker.Io(), [this] { CloseLink(); });
        // Before the members the worker's handlers use go; the link's sockets go before the
        // worker's io_context.
        _worker.Stop();
    }

    // Sending goes through the worker thread in any case, so the setting has nothing to switch.
    void SetUseBackgroundWorkerForSending(bool) override {}

    bool Connect(const std::string& appId, const std::string& appVersion,
                 const ChatAuthValues& auth) override {
        // A connection being made or open has to end first; the lines below then clear what the
        // last one left behind.
        if (_state != ChatState::Disconnected) return false;
        _cause = ChatDisconnectCause::None;
        _refusedConnect = false;
        _endedBy.reset();
        auto serial = ++_serial;
        SetState(ChatState::Connecting);
        std::string hello =
            chat::EncodeMessage(chat::Connect{appId, appVersion, auth.UserId, auth.Parameters});
        asio::post(_worker.Io(), [this, serial, hello = std::move(hello)]() mutable {
            Open(serial, std::move(hello));
        });
        return true;
    }

    void Service() override {
        std::vector<std::pair<std::uint64_t, Event>> events;
        {
            std::lock_guard lock(_mutex);
            // Taking the whole batch at once lets the listener run without the mutex held, so the
            // worker can go on posting. What arrives meanwhile waits for the next Service.
            events.swap(_inbox);
        }
        // The test is made for each event, as a listener may call Disconnect in the middle of a
        // batch: with three events of serial 4 waiting, a Disconnect during the first makes the
        // serial 5, and the other two are skipped.
        for (auto& [serial, event] : events) {
            // What an earlier connection still said is of no interest now.
            if (serial != _serial || _state == ChatState::Disconnected) continue;
            if (auto* message = std::get_if<chat::ServerMessage>(&event)) {
                Deliver(*message);
            } else {
                bool clean = std::get<Ended>(event).clean;
                // The most telling cause wins: the reason the service gave, then a refused
                // Connect, and only then how the socket closed.
                Finish(_endedBy          ? *_endedBy
                       : _refusedConnect ? ChatDisconnectCause::AuthenticationRefused
                       : clean           ? ChatDisconnectCause::ServerClosed
                                         : ChatDisconnectCause::ConnectionLost);
            }
        }
    }

    void Disconnect() override {
        if (_state == ChatState::Disconnected) return;
        // Makes events of this connection that are still in the inbox stale, even if a new Connect
        // follows before the next Service.
        ++_serial;
        asio::post(_worker.Io(), [this] { CloseLink(); });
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
    // True means that the request was handed to the worker, not that the server got it. The serial
    // is copied here because the member belongs to the main thread, while the link may be looked
    // at only on the worker.
    bool Request(const chat::ClientMessage& message) {
        if (_state != ChatState::Connected) return false;
        asio::post(_worker.Io(),
                   [this, serial = _serial, text = chat::EncodeMessage(message)]() mutable {
                       if (_link && _linkSerial == serial) _link->Send(std::move(text));
                   });
        return true;
    }

    void SetState(ChatState state) {
        if (_state == state) return;
        _state = state;
        _listener.OnChatStateChange(state);
    }

    // The cause is set and the user id cleared before either callback, so a listener that asks for
    // them from inside one sees the final values. The state change is told first, then the
    // disconnect.
    void Finish(ChatDisconnectCause cause) {
        _cause = cause;
        _userId.clear();
        SetState(ChatState::Disconnected);
        _listener.OnDisconnected();
    }

    // A refused Connect or an announced end is only noted here. The client stays in its state
    // until the Ended event of the same connection reaches Service, which turns the note into the
    // cause.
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
        // One link at a time: whatever an earlier connection left is closed before the new one is
        // made.
        CloseLink();
        asio::ssl::context* tls = nullptr;
        if (_address.tls) {
            std::string error;
            // A null context means a plain connection to the link, so a failure to build one must
            // stop here. The Ended event takes the client out of Connecting, with ConnectionLost
            // as the cause.
            tls = _worker.Tls(_address.extraAuthorities, error);
            if (!tls) {
                engine::Log("Chat: the certificate authorities cannot be read: " + error);
                return Post(serial, Ended{});
            }
        }
        _link = WebSocketLink::Make(
            _worker.Io(), tls, {_address.host, _address.port, _address.path, _address.tls},
            {.server = "chat server",
             .connectTimeout = CONNECT_TIME,
             .idleTimeout = IDLE_TIME,
             .maxMessageBytes = chat::MAX_SERVER_FRAME_BYTES},
            {.frame = [this, serial](std::string_view frame) { return OnFrame(serial, frame); },
             .failed = [this,
                        serial](const WebSocketFailure& failure) { OnEnded(serial, failure); }});
        _linkSerial = serial;
        // Handed over before Start, so that the Connect message is the first one on the link.
        _link->Send(std::move(hello));
        _link->Start();
    }

    // A message of a kind this client does not know is passed over.
    bool OnFrame(std::uint64_t serial, std::string_view frame) {
        if (auto message = chat::DecodeServerMessage(frame)) Post(serial, std::move(*message));
        return true;
    }

    void OnEnded(std::uint64_t serial, const WebSocketFailure& failure) {
        // Why matters here (an unknown authority, another host's certificate): the client's
        // disconnect cause cannot say it.
        if (failure.kind == WebSocketFailure::Kind::NotSecured)
            engine::Log("Chat: " + failure.reason);
        Post(serial, Ended{failure.kind == WebSocketFailure::Kind::Closed});
    }

    void CloseLink() {
        // Moving the pointer out empties the member before Close runs, so a second call finds
        // nothing to close.
        if (auto link = std::move(_link)) link->Close();
    }

    // Each of connecting, the TLS handshake and the WebSocket handshake.
    static constexpr std::chrono::seconds CONNECT_TIME{10};
    // A server not heard for this long is gone; it is pinged at half.
    static constexpr std::chrono::seconds IDLE_TIME{30};

    // First in, last out: its io_context outlives the link, and the destructor stops its thread
    // before any member goes.
    NetWorker _worker;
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
    // Worker thread only.
    std::shared_ptr<WebSocketLink> _link;
    // The serial of the connection that the link was opened for; requests with another serial are
    // dropped.
    std::uint64_t _linkSerial = 0;
};

}  // namespace

// The client keeps a reference to the listener, which therefore has to outlive it.
std::unique_ptr<ChatClient> MakeNetChatClient(IChatClientListener& listener,
                                              ChatServerAddress address) {
    return std::make_unique<NetChatClient>(listener, std::move(address));
}

// The address is captured by value, so the factory can be kept and called repeatedly, each client
// getting its own copy.
ChatClientFactory NetChatClientFactory(ChatServerAddress address) {
    return
        [address](IChatClientListener& listener) { return MakeNetChatClient(listener, address); };
}

}  // namespace platform::net
