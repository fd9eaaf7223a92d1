#pragma once
// The chat service on the server's listener: WebSocket connections at /chat, one text frame per
// message, every connection and the service on one strand (the service is single-threaded, and
// presence fan-out is cheap enough for one thread). Until its sign-in a connection may send one
// small frame (unauthenticated.h). The service's refusals close with 1008 (policy violation), as
// the relay's do. Metrics: clients connected, frames in and out, refusals, slow clients closed.
#include <boost/asio/strand.hpp>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/server_app.h"
#include "services/chat/chat_service.h"

namespace server {

class ChatSession;

class ChatEndpoint final : private services::chat::ChatTransport {
  public:
    static constexpr const char* PATH = "/chat";

    static constexpr const char* PUBLISH_PATH = "/chat/publish";

    // Registers the path, the metrics, the stop hook and the hook that ends a signed-out session's
    // connection on app; call before app.Start(). With an
    // operator key, POST /chat/publish {"topic", "text"} with "Authorization: Bearer <key>" sends
    // an operator message to a topic (answered 202 at once; it goes out on the chat strand).
    ChatEndpoint(ServerApp& app, services::chat::ChatConfig config,
                 services::chat::FriendsSource& friends, std::string operatorKey = {});
    ~ChatEndpoint() override;

    // How long a new connection has to sign in before it is closed (10 seconds); applies to the
    // connections made afterwards.
    void SetSignInTime(std::chrono::milliseconds time) { _signInMillis = time.count(); }

    // An operator message to the topic, from any thread; runs on the chat strand.
    void Publish(std::string topic, std::string text);

  private:
    friend class ChatSession;
    void Wake(services::chat::ConnectionId connection) override;
    void Close(services::chat::ConnectionId connection, std::string_view reason) override;
    Response OnPublish(const Request& request);
    void Accept(boost::beast::tcp_stream&& stream, boost::beast::flat_buffer&& buffer,
                Request&& request,
                std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated);
    void StopAll();
    // Brings the counters on /metrics up to the service's.
    void Report();

    boost::asio::strand<boost::asio::io_context::executor_type> _strand;
    services::chat::ChatService _service;
    std::unordered_map<services::chat::ConnectionId, std::shared_ptr<ChatSession>> _sessions;
    services::chat::ConnectionId _nextId = 1;
    bool _stopping = false;
    std::string _operatorKey;
    std::atomic<std::int64_t> _signInMillis{10'000};
    std::atomic<double> _connected{0};
    Counter& _framesIn;
    Counter& _framesOut;
    Counter& _refused;
    Counter& _slowClosed;
    services::chat::ChatCounters _reported;
};

}  // namespace server
