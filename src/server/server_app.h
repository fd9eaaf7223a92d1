#pragma once
// The whole server process minus main(): binds, serves /healthz at once, opens the backend in the
// background, runs a thread per core, and stops gracefully. Tests run it in-process with a fake
// backend.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/api_routes.h"
#include "server/config.h"
#include "server/hand_pruner.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "services/rooms/token_verifier.h"

namespace server {

using BackendFactory = std::function<std::unique_ptr<services::backend::Api>(
    const services::backend::BackendOptions&)>;
using LogSink = std::function<void(const std::string&)>;

// Where a log line goes by default: standard error, a whole line per write.
void LogToStderr(const std::string& line);

// Parses "HOST:PORT", "[v6]:PORT" or ":PORT"; throws std::runtime_error when it is not one.
boost::asio::ip::tcp::endpoint ParseListen(const std::string& listen);

// What stops the server from starting, in words for the operator: "cannot listen on ADDRESS:
// reason", "cannot use the data folder DIR: reason".
struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes the data folder when it is missing (mode 0700: it holds the secret and the database)
// and checks that the server can write there. Throws StartError when it cannot.
void PrepareDataFolder(const std::string& folder);

class ServerApp {
  public:
    ServerApp(ServerConfig config, BackendFactory openBackend, LogSink log = LogToStderr);
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // For the services that join the backend on this port (the relay, chat), before Start: their
    // routes and upgrade paths, their metrics, the io_context their connections run on, and a
    // hook to close their connections when the server stops.
    Router& Routes() { return _router; }
    MetricsRegistry& Metrics() { return _metrics; }
    boost::asio::io_context& Io() { return _io; }
    void OnStop(std::function<void()> hook) { _stopHooks.push_back(std::move(hook)); }
    // For the services whose tokens name sign-in sessions: whether a session holds (the
    // backend's answer; no token gets in before the backend is open, nor one of no session),
    // and a hook told of a session that ended early (a sign-out), on the thread that handled
    // it. Hooks are added before Start.
    services::rooms::SessionCheck Sessions();
    void OnSessionEnded(std::function<void(const std::string& sessionId)> hook) {
        _sessionHooks.push_back(std::move(hook));
    }

    // Binds, starts the threads and the opening of the backend. Throws StartError when an
    // address cannot be bound; then nothing has started and the stop hooks are never called.
    void Start();
    // SIGTERM and SIGINT stop the server. Call before Start.
    void StopOnSignals();
    boost::asio::ip::tcp::endpoint Endpoint() const { return _http->LocalEndpoint(); }
    // Where /metrics is served when metrics_listen is set (after Start); else nothing.
    std::optional<boost::asio::ip::tcp::endpoint> MetricsEndpoint() const {
        if (!_metricsHttp) return std::nullopt;
        return _metricsHttp->LocalEndpoint();
    }
    void Stop();
    // Blocks until stopped and every thread is done. 0 after a graceful stop, 1 when the backend
    // could not be opened.
    int Wait();

    bool BackendOpen() const { return _api.load() != nullptr; }
    // The backend once it is open, else null (the chat service asks it for friends lists).
    services::backend::Api* Backend() const { return _api.load(); }
    // True once the backend is open; false when it is not within the timeout or failed to open.
    bool WaitForBackend(std::chrono::milliseconds timeout);

  private:
    void OpenBackend();
    // A listener bound to the address; throws StartError when it cannot be bound.
    std::unique_ptr<HttpServer> Listen(const std::string& listen, Router router,
                                       const std::shared_ptr<HttpMetrics>& metrics);

    ServerConfig _config;
    BackendFactory _openBackend;
    LogSink _log;
    MetricsRegistry _metrics;
    Router _router;
    Router _metricsRouter;  // of the metrics port, when there is one
    unsigned _threadCount;
    boost::asio::io_context _io;
    std::optional<boost::asio::signal_set> _signals;
    std::unique_ptr<HttpServer> _http;
    std::unique_ptr<HttpServer> _metricsHttp;
    std::unique_ptr<services::backend::Api> _backend;
    std::unique_ptr<HandPruner> _pruner;  // once the backend is open
    ApiSlot _api{nullptr};
    std::atomic<int> _exitCode{0};
    std::mutex _openMutex;
    std::condition_variable _openChanged;
    bool _openDone = false;
    std::thread _opener;
    std::vector<std::thread> _threads;
    std::vector<std::function<void()>> _stopHooks;
    std::vector<std::function<void(const std::string&)>> _sessionHooks;
    bool _waited = false;
};

}  // namespace server
