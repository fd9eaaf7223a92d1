#include "platform/net/net_table_client.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "platform/net/net_worker.h"
#include "platform/net/websocket_link.h"

namespace platform::net {

namespace asio = boost::asio;

namespace {

// A snapshot of a full table with its chat is a few KiB; this leaves room without letting a
// broken server fill the client's memory.
constexpr std::size_t MAX_FRAME_BYTES = 64 * 1024;

}  // namespace

NetTableClient::NetTableClient(engine::World& world, NetTableOptions options)
    : QueuedTableClient(world), _options(std::move(options)) {}

NetTableClient::~NetTableClient() {
    // What was sent last (a leave) still goes out before the close handshake; the worker gives
    // that a moment and stops. The link's sockets must not outlive the worker's io_context.
    CloseLink();
    _worker.reset();
}

void NetTableClient::OpenLink(const std::string& userId, const std::string& token,
                              std::uint64_t epoch) {
    WebSocketAddress address = ParseWebSocketUrl(_options.url, "/tables");
    if (address.host.empty())
        return Ended("not a table server address: ws://, wss://, http:// or https:// only", epoch);
    if (!_worker) _worker = std::make_unique<NetWorker>();
    asio::ssl::context* tls = nullptr;
    if (address.tls) {
        std::string error;
        tls = _worker->Tls(_options.extraAuthorities, error);
        if (!tls) return Ended("the certificate authorities cannot be read: " + error, epoch);
    }
    // The events come on the worker thread; the inbox they fill is safe for that, and drops what
    // a connection hung up since still says.
    _link = WebSocketLink::Make(
        _worker->Io(), tls, std::move(address),
        {.server = "table server",
         .connectTimeout = _options.connectTimeout,
         .idleTimeout = _options.idleTimeout,
         .maxMessageBytes = MAX_FRAME_BYTES},
        {.opened = [this, epoch] { Opened(epoch); },
         .frame =
             [this, epoch](std::string_view frame) {
                 Arrived(std::string(frame), epoch);
                 return true;
             },
         .failed = [this,
                    epoch](const WebSocketFailure& failure) { Ended(failure.reason, epoch); }});
    std::string signIn =
        nlohmann::json{{"type", "signIn"}, {"user", userId}, {"token", token}}.dump();
    asio::post(_worker->Io(), [link = _link, signIn = std::move(signIn)]() mutable {
        link->Send(std::move(signIn));
        link->Start();
    });
}

void NetTableClient::CloseLink() {
    if (!_link) return;
    asio::post(_worker->Io(), [link = std::move(_link)] { link->Close(); });
    _link.reset();
}

void NetTableClient::SendToService(std::string frame) {
    if (!_link) return;
    asio::post(_worker->Io(), [link = _link, frame = std::move(frame)]() mutable {
        link->Send(std::move(frame));
    });
}

}  // namespace platform::net
