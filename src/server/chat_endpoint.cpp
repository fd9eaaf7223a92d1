/*
 * Runs the chat service behind WebSocket connections. Accept moves each upgraded stream onto one
 * strand and gives it a ChatSession; the session passes incoming frames to the service and fetches
 * outgoing ones when the service calls Wake. The service, the session map and the reported
 * counters have no lock, so work on them has to be posted to that strand, as the stop, session-end
 * and publish paths do. Wake and Close are called from inside the service and therefore post their
 * work instead of doing it at once.
 */
#include "server/chat_endpoint.h"

#include <sodium.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "server/strand_socket.h"
#include "server/text_socket.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using services::chat::ConnectionId;

// Ties one socket to the service by connection id. It holds a plain reference to the endpoint,
// which must therefore outlive each session.
class ChatSession : public TextSocket {
  public:
    ChatSession(ChatEndpoint& endpoint, ConnectionId id, beast::tcp_stream&& stream,
                std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated)
        : TextSocket(std::move(stream), std::move(unauthenticated)), _endpoint(endpoint), _id(id) {}

  private:
    // Returning false stops the reading. The service is asked about the sign-in only until it has
    // succeeded once; after that the socket's own flag answers.
    bool OnFrame(std::string text) override {
        _endpoint._service.HandleText(_id, text);
        _endpoint._framesIn.Add();
        _endpoint.Report();
        if (IsSignedIn()) return true;
        // Nothing more is read from a connection that has not signed in with its first frame:
        // the service is closing it.
        if (!_endpoint._service.SignedIn(_id)) return false;
        // Twice the service's limit: the service refuses what is over its limit with a reason;
        // what is far over ends the connection here.
        SignedIn(_endpoint._service.Limits().maxFrameBytes * 2);
        return true;
    }

    // Null means that nothing is waiting. A frame is counted when it is taken from the service,
    // before it has been written.
    std::shared_ptr<const std::string> NextFrame() override {
        auto frame = _endpoint._service.TakeOutgoing(_id);
        if (frame) _endpoint._framesOut.Add();
        return frame;
    }

    // The session leaves the map first, so a Wake or Close for this id during Disconnect finds
    // nothing to act on. Erasing drops the map's share of this object while the following lines
    // still use its members, so the caller must hold a share of its own.
    void OnGone() override {
        _endpoint._sessions.erase(_id);
        _endpoint._service.Disconnect(_id);
        _endpoint._connected.store(static_cast<double>(_endpoint._sessions.size()));
        _endpoint.Report();
    }

    ChatEndpoint& _endpoint;
    ConnectionId _id;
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
    // The reader uses the stored number rather than the map's size, because metrics are not
    // rendered on the chat strand.
    app.Metrics().AddGaugeReader("shortstud_chat_clients", "Chat connections open",
                                 [this] { return _connected.load(); });
    app.Routes().AddUpgrade(PATH, "chat",
                            [this](beast::tcp_stream&& stream, beast::flat_buffer&& buffer,
                                   Request&& request, const RequestContext& context) {
                                Accept(std::move(stream), std::move(buffer), std::move(request),
                                       context.unauthenticated);
                            });
    app.OnStop([this] { asio::post(_strand, [this] { StopAll(); }); });
    // The id is copied into the posted work, since the reference may be gone by the time the
    // strand runs it.
    app.OnSessionEnded([this](const std::string& sessionId) {
        asio::post(_strand, [this, sessionId] {
            _service.EndSession(sessionId);
            Report();
        });
    });
    _operatorKey = std::move(operatorKey);
    // With no operator key the publish route does not exist, so OnPublish can count on a key that
    // is not empty.
    if (!_operatorKey.empty())
        app.Routes().Add(
            http::verb::post, PUBLISH_PATH, "chat/publish",
            [this](const Request& request, RequestContext&) { return OnPublish(request); });
}

// Runs outside the chat strand, so it only checks the request and leaves the delivery to Publish.
// The 202 reply means that the message was queued, not that a client has received it.
Response ChatEndpoint::OnPublish(const Request& request) {
    auto version = request.version();
    std::string_view given = request[http::field::authorization];
    constexpr std::string_view BEARER = "Bearer ";
    // The lengths are compared first because sodium_memcmp reads exactly as many bytes as it is
    // told: with a 32-byte key the header must have 7 + 32 = 39. Its running time does not depend
    // on where the bytes differ, so it gives no hint of how much of a guess was right.
    bool authorized =
        given.size() == BEARER.size() + _operatorKey.size() &&
        given.substr(0, BEARER.size()) == BEARER &&
        sodium_memcmp(given.data() + BEARER.size(), _operatorKey.data(), _operatorKey.size()) == 0;
    if (!authorized)
        return JsonError(http::status::unauthorized, "Unauthorized",
                         "the operator key is missing or wrong", version);
    // With exceptions turned off, malformed JSON gives a discarded value that is not an object, so
    // it gets the same 400 as a body of the wrong shape.
    auto body = nlohmann::json::parse(request.body(), nullptr, false);
    if (!body.is_object() || !body.contains("topic") || !body["topic"].is_string() ||
        !body.contains("text") || !body["text"].is_string())
        return JsonError(http::status::bad_request, "InvalidRequest",
                         "the body must be {\"topic\": string, \"text\": string}", version);
    std::string topic = body["topic"];
    std::string text = body["text"];
    if (topic != services::chat::TOPIC_ALL)
        return JsonError(http::status::bad_request, "InvalidRequest", "unknown topic", version);
    // The limit is in bytes, not characters: an "é" in UTF-8 counts as two.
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
    ToStrand(std::move(stream), _strand,
             [this, buffer = std::move(buffer), request = std::move(request),
              unauthenticated = std::move(unauthenticated)](beast::tcp_stream&& onStrand) mutable {
                 // A stop may arrive while the stream is still on its way to the strand. A session
                 // added after StopAll has gone through the map would not be told to close.
                 if (_stopping) return;
                 auto id = _nextId++;
                 auto session = std::make_shared<ChatSession>(*this, id, std::move(onStrand),
                                                              std::move(unauthenticated));
                 // Entered in the map before Start, so that a Wake or Close for this id can find
                 // the session from its first frame on.
                 _sessions[id] = session;
                 _connected.store(static_cast<double>(_sessions.size()));
                 session->Start(std::move(buffer), std::move(request),
                                std::chrono::milliseconds(_signInMillis.load()));
             });
}

// An id without a session is ignored, as the connection may just have ended. The posted work holds
// its own share of the session, which stays alive even if OnGone removes it from the map first.
void ChatEndpoint::Wake(ConnectionId connection) {
    auto it = _sessions.find(connection);
    if (it == _sessions.end()) return;
    // Not now: the service is in the middle of a call.
    asio::post(_strand, [session = it->second] { session->Pump(); });
}

// The reason is copied into a string because the view may not last until the posted work runs.
void ChatEndpoint::Close(ConnectionId connection, std::string_view reason) {
    auto it = _sessions.find(connection);
    if (it == _sessions.end()) return;
    // As the relay does: "policy violation" (1008) and the service's reason.
    asio::post(_strand, [session = it->second, reason = std::string(reason)] {
        session->CloseAfterWrites(websocket::close_code::policy_error, reason);
    });
}

// The service keeps running totals while the metrics take increments, so only the growth is added:
// with 5 refusals reported and 8 now, it adds 3. Remembering the new totals keeps the next call
// from counting them again.
void ChatEndpoint::Report() {
    const auto& now = _service.Counters();
    _refused.Add(now.refused - _reported.refused);
    _slowClosed.Add(now.slowClosed - _reported.slowClosed);
    _reported = now;
}

// The flag turns away streams that are still arriving. The loop goes over a copy of the map
// because closing a session can lead to OnGone, which erases from the original.
void ChatEndpoint::StopAll() {
    _stopping = true;
    auto sessions = _sessions;
    for (auto& [id, session] : sessions)
        session->CloseNow(websocket::close_code::going_away, "server stopping");
}

// May be called from outside the strand: the strings move into the posted work, and the service
// sees them when the strand gets to it.
void ChatEndpoint::Publish(std::string topic, std::string text) {
    asio::post(_strand, [this, topic = std::move(topic), text = std::move(text)] {
        _service.Publish(topic, text);
    });
}

}  // namespace server
