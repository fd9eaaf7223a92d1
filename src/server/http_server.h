#pragma once
// The HTTP/1.1 listener: keep-alive connections, every request bounded in size and time, a router
// by path, and an upgrade hook through which the room relay and chat take over their WebSocket
// connections on the same port.
//
// Handlers run on the io_context's threads (one per core). They may block for a database call: the
// other threads keep serving meanwhile.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/metrics.h"
#include "server/unauthenticated.h"

namespace server {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

struct HttpLimits {
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    // From the first byte of a request to its last; a new connection gets as long for its first
    // byte.
    std::chrono::milliseconds readTimeout{10'000};
    std::chrono::milliseconds writeTimeout{10'000};
    // How long a kept-alive connection may wait for its next request.
    std::chrono::milliseconds idleTimeout{60'000};
    // On stop, how long requests in flight get to finish before their connections are closed.
    std::chrono::milliseconds stopTimeout{20'000};
    // WebSocket connections of one peer address that have not signed in yet; an upgrade beyond
    // it is answered 429. A household behind one address opens two per player (rooms, chat).
    std::size_t maxUnauthenticatedPerPeer = 16;
};

struct RequestContext {
    // The caller's address: the socket's peer, or the address a trusted proxy forwarded.
    std::string peer;
    // The series this request counts under in the metrics; a handler may refine it (the API sets
    // the operation). Only ever a value from a fixed set.
    std::string metricLabel;
    // An upgraded connection counts as not signed in while its service holds this.
    std::shared_ptr<UnauthenticatedConnections::Slot> unauthenticated;
};

using Handler = std::function<Response(const Request&, RequestContext&)>;
// Takes over a connection whose request asked for a WebSocket upgrade. Owns the stream from then
// on; any bytes read past the request are in the buffer.
using UpgradeHandler = std::function<void(boost::beast::tcp_stream&&, boost::beast::flat_buffer&&,
                                          Request&&, const RequestContext&)>;

// A reply in the error format of the API: {"error": {"code", "message"}}.
Response JsonError(http::status status, std::string_view code, std::string_view message,
                   unsigned version = 11);
Response TextReply(http::status status, std::string body, unsigned version = 11);

class Router {
  public:
    // An exact path ("/healthz"), or with prefix set every path that starts with it ("/api/").
    void Add(http::verb method, std::string path, std::string metricLabel, Handler handler,
             bool prefix = false);
    void AddUpgrade(std::string path, std::string metricLabel, UpgradeHandler handler);

    // The reply for a request: the handler's, 404 for an unknown path, 405 for a known path and
    // another method, 500 when the handler throws.
    Response Dispatch(const Request& request, RequestContext& context) const;
    // The upgrade handler for a WebSocket request to this path, or null.
    const UpgradeHandler* FindUpgrade(std::string_view path, std::string& metricLabel) const;

  private:
    struct Route {
        std::string path;
        bool prefix;
        std::string metricLabel;
        std::map<http::verb, Handler> handlers;
    };
    const Route* Find(std::string_view path) const;

    std::vector<Route> _routes;
    std::map<std::string, std::pair<std::string, UpgradeHandler>, std::less<>> _upgrades;
};

// The path of a request target without its query ("/api/x?y" -> "/api/x").
std::string_view TargetPath(std::string_view target);

struct HttpServerOptions {
    HttpLimits limits;
    // Peers whose X-Forwarded-For is believed (the reverse proxy in front), as IP addresses.
    std::vector<std::string> trustedProxies;
    // One line per request; never given a body, a query or a header value.
    std::function<void(const std::string&)> log;
};

// The HTTP layer's series, registered once per registry: listeners that share a registry (the
// public port and the metrics port) count into the same ones.
struct HttpMetrics {
    explicit HttpMetrics(MetricsRegistry& registry);
    Family<Counter>& requests;
    Family<Histogram>& latency;
    Family<Counter>& errors;
    Gauge& connections;
};

class Session;

class HttpServer {
  public:
    // Registers the HTTP series on the registry.
    HttpServer(boost::asio::io_context& io, Router router, MetricsRegistry& metrics,
               HttpServerOptions options);
    // Counts into series already registered (another listener's).
    HttpServer(boost::asio::io_context& io, Router router, std::shared_ptr<HttpMetrics> metrics,
               HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts accepting; throws boost::system::system_error when the address cannot be
    // bound. Port 0 picks a free port: LocalEndpoint() tells which.
    void Listen(const boost::asio::ip::tcp::endpoint& endpoint);
    boost::asio::ip::tcp::endpoint LocalEndpoint() const { return _endpoint; }

    // Stops accepting, closes idle connections, lets requests in flight finish (replying with
    // "Connection: close") and closes what is left after the stop timeout. Once every connection is
    // gone the server holds no more work on the io_context. Safe from any thread, more than once.
    void Stop();
    bool Stopping() const { return _stopping.load(); }
    // Called once by Stop: the owners of upgraded connections close theirs.
    void OnStop(std::function<void()> hook);

    std::size_t OpenConnections() const;

  private:
    friend class Session;
    void Accept();
    void OnAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);
    void Forget(Session* session);
    std::string PeerOf(const boost::asio::ip::tcp::endpoint& remote, const Request* request) const;

    boost::asio::io_context& _io;
    Router _router;
    HttpServerOptions _options;
    boost::asio::strand<boost::asio::io_context::executor_type> _strand;
    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _stopTimer;
    boost::asio::steady_timer _retryTimer;
    boost::asio::ip::tcp::endpoint _endpoint;
    std::atomic<bool> _stopping{false};

    mutable std::mutex _mutex;
    std::map<Session*, std::weak_ptr<Session>> _sessions;
    std::vector<std::function<void()>> _stopHooks;

    std::shared_ptr<HttpMetrics> _metrics;
    UnauthenticatedConnections _unauthenticated;
};

}  // namespace server
