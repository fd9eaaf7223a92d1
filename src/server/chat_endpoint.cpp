#include "server/chat_endpoint.h"

#include <sodium.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <nlohmann/json.hpp>

#include "server/strand_socket.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using services::chat::ConnectionId;

class ChatSession : public std::enable_shared_from_this<ChatSession> {
  public:
    ChatSession(ChatEndpoint& endpoint, ConnectionId id, beast::tcp_stream&& stream,
                std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated)
        : _endpoint(endpoint),
          _id(id),
          _ws(std::move(stream)),
          _signInTimer(_ws.get_executor()),
          _unauthenticated(std::move(unauthenticated)) {}

    void Start(beast::flat_buffer&& buffer, Request&& request) {
        _buffer = std::move(buffer);
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // Pings at half the idle time: a connection that went silent ends within 30 seconds, and
        // its account may sign in again.
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        _ws.set_option(timeouts);
        // Before the sign-in one small frame; then twice the service's limit (SignedIn).
        _ws.read_message_max(std::min(MaxFrameBytes(), MAX_UNAUTHENTICATED_FRAME_BYTES));
        _ws.text(true);
        _ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Gone();
            self->Read();
        });
        // A connection that answers pings but never signs in would hold its socket for ever.
        _signInTimer.expires_after(std::chrono::milliseconds(_endpoint._signInMillis.load()));
        _signInTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->_gone || self->_endpoint._service.SignedIn(self->_id)) return;
            self->CloseNow(websocket::close_code::policy_error, "no sign-in in time");
        });
    }

    void Read() {
        _ws.async_read(_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Gone();
            std::string text = beast::buffers_to_string(self->_buffer.data());
            self->_buffer.consume(self->_buffer.size());
            if (!self->_closing) {
                self->_endpoint._service.HandleText(self->_id, text);
                self->_endpoint._framesIn.Add();
                self->_endpoint.Report();
            }
            // Nothing more is read from a connection that has not signed in with its first
            // frame: the service is closing it.
            if (self->_signedIn) return self->Read();
            if (self->_endpoint._service.SignedIn(self->_id)) {
                self->SignedIn();
                self->Read();
            }
        });
    }

    // Twice the service's limit: the service refuses what is over its limit with a reason; what
    // is far over ends the connection here.
    std::size_t MaxFrameBytes() const { return _endpoint._service.Limits().maxFrameBytes * 2; }

    void SignedIn() {
        _signedIn = true;
        _unauthenticated.reset();
        _ws.read_message_max(MaxFrameBytes());
    }

    void Pump() {
        if (_writing || _gone) return;
        auto frame = _endpoint._service.TakeOutgoing(_id);
        if (!frame) {
            if (_closing) CloseNow(websocket::close_code::policy_error, _closeReason);
            return;
        }
        _writing = true;
        _endpoint._framesOut.Add();
        _ws.async_write(asio::buffer(*frame),
                        [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
                            self->_writing = false;
                            if (ec) return self->Gone();
                            self->Pump();
                        });
    }

    // Close once what is queued is written: the service refused the connection, as the relay
    // does, with "policy violation" (1008) and the service's reason.
    void CloseAfterWrites(std::string_view reason) {
        _closing = true;
        _closeReason = reason;
        Pump();
    }

    void CloseNow(websocket::close_code code, std::string_view reason) {
        if (_gone || _closeSent) return;
        _closeSent = true;
        // A close frame carries at most 123 bytes of reason.
        _ws.async_close(websocket::close_reason(code, reason.substr(0, 123)),
                        [self = shared_from_this()](beast::error_code) { self->Gone(); });
    }

    void Gone() {
        if (_gone) return;
        _gone = true;
        _signInTimer.cancel();
        _unauthenticated.reset();
        beast::error_code ignored;
        beast::get_lowest_layer(_ws).socket().close(ignored);
        _endpoint._sessions.erase(_id);
        _endpoint._service.Disconnect(_id);
        _endpoint._connected.store(static_cast<double>(_endpoint._sessions.size()));
        _endpoint.Report();
    }

  private:
    ChatEndpoint& _endpoint;
    ConnectionId _id;
    websocket::stream<beast::tcp_stream> _ws;
    asio::steady_timer _signInTimer;
    // Counts against the peer's share of connections not signed in, until SignedIn.
    std::shared_ptr<UnauthenticatedConnections::Slot> _unauthenticated;
    beast::flat_buffer _buffer;
    bool _signedIn = false;
    bool _writing = false;
    bool _closing = false;
    bool _closeSent = false;
    std::string _closeReason;
    bool _gone = false;
};

ChatEndpoint::ChatEndpoint(ServerApp& app, services::chat::ChatConfig config,
                           services::chat::FriendsSource& friends, std::string operatorKey)
    : _strand(asio::make_strand(app.Io())),
      _service(std::move(config), friends, *this),
      _framesIn(app.Metrics()
                    .AddCounter("shortstud_chat_frames_received_total", "Frames chat clients sent")
                    .With({})),
      _framesOut(app.Metrics()
                     .AddCounter("shortstud_chat_frames_sent_total", "Frames sent to chat clients")
                     .With({})),
      _refused(app.Metrics()
                   .AddCounter("shortstud_chat_refused_total",
                               "Chat requests refused (bad, over a limit, not allowed)")
                   .With({})),
      _slowClosed(app.Metrics()
                      .AddCounter("shortstud_chat_slow_clients_closed_total",
                                  "Chat connections closed for not keeping up")
                      .With({})) {
    app.Metrics().AddGaugeReader("shortstud_chat_clients", "Chat connections open",
                                 [this] { return _connected.load(); });
    app.Routes().AddUpgrade(PATH, "chat",
                            [this](beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                                   Request&& request, const RequestContext& context) {
                                Accept(std::move(stream), std::move(buffer), std::move(request),
                                       context.unauthenticated);
                            });
    app.OnStop([this] { asio::post(_strand, [this] { StopAll(); }); });
    app.OnSessionEnded([this](const std::string& sessionId) {
        asio::post(_strand, [this, sessionId] {
            _service.EndSession(sessionId);
            Report();
        });
    });
    _operatorKey = std::move(operatorKey);
    if (!_operatorKey.empty())
        app.Routes().Add(
            http::verb::post, PUBLISH_PATH, "chat/publish",
            [this](const Request& request, RequestContext&) { return OnPublish(request); });
}

Response ChatEndpoint::OnPublish(const Request& request) {
    auto version = request.version();
    std::string_view given = request[http::field::authorization];
    constexpr std::string_view BEARER = "Bearer ";
    bool authorized =
        given.size() == BEARER.size() + _operatorKey.size() &&
        given.substr(0, BEARER.size()) == BEARER &&
        sodium_memcmp(given.data() + BEARER.size(), _operatorKey.data(), _operatorKey.size()) == 0;
    if (!authorized)
        return JsonError(http::status::unauthorized, "Unauthorized",
                         "the operator key is missing or wrong", version);
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (!body.is_object() || !body.contains("topic") || !body["topic"].is_string() ||
        !body.contains("text") || !body["text"].is_string())
        return JsonError(http::status::bad_request, "InvalidRequest",
                         "the body must be {\"topic\": string, \"text\": string}", version);
    std::string topic = body["topic"];
    std::string text = body["text"];
    if (topic != services::chat::TOPIC_ALL)
        return JsonError(http::status::bad_request, "InvalidRequest", "unknown topic", version);
    if (text.size() > _service.Limits().maxTextBytes)
        return JsonError(http::status::bad_request, "InvalidRequest", "text too long", version);
    Publish(std::move(topic), std::move(text));
    return TextReply(http::status::accepted, "{}\n", version);
}

ChatEndpoint::~ChatEndpoint() = default;

void ChatEndpoint::Accept(beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                          Request&& request,
                          std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated) {
    // The stream moves onto the chat strand: from here on the service and every chat socket
    // share one thread at a time.
    auto socket = stream.release_socket();
    asio::dispatch(_strand, [this, socket = std::move(socket), buffer = std::move(buffer),
                             request = std::move(request),
                             unauthenticated = std::move(unauthenticated)]() mutable {
        if (_stopping) return;
        auto onStrand = OnStrand(std::move(socket), _strand);
        if (!onStrand) return;
        auto id = _nextId++;
        auto session = std::make_shared<ChatSession>(*this, id, std::move(*onStrand),
                                                     std::move(unauthenticated));
        _sessions[id] = session;
        _connected.store(static_cast<double>(_sessions.size()));
        session->Start(std::move(buffer), std::move(request));
    });
}

void ChatEndpoint::Wake(ConnectionId connection) {
    auto it = _sessions.find(connection);
    if (it == _sessions.end()) return;
    // Not now: the service is in the middle of a call.
    asio::post(_strand, [session = it->second] { session->Pump(); });
}

void ChatEndpoint::Close(ConnectionId connection, std::string_view reason) {
    auto it = _sessions.find(connection);
    if (it == _sessions.end()) return;
    asio::post(_strand, [session = it->second, reason = std::string(reason)] {
        session->CloseAfterWrites(reason);
    });
}

void ChatEndpoint::Report() {
    const auto& now = _service.Counters();
    _refused.Add(now.refused - _reported.refused);
    _slowClosed.Add(now.slowClosed - _reported.slowClosed);
    _reported = now;
}

void ChatEndpoint::StopAll() {
    _stopping = true;
    auto sessions = _sessions;
    for (auto& [id, session] : sessions)
        session->CloseNow(websocket::close_code::going_away, "server stopping");
}

void ChatEndpoint::Publish(std::string topic, std::string text) {
    asio::post(_strand, [this, topic = std::move(topic), text = std::move(text)] {
        _service.Publish(topic, text);
    });
}

}  // namespace server
