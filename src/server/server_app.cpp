/*
 * Takes a server process from its configuration to its exit code. Start binds the addresses and
 * launches the io threads, then a separate opener thread opens the backend, so requests can be
 * answered while the database is still opening. The two sides meet in the atomic slot _api: it is
 * null until OpenBackend has finished its setup, and Wait clears it before the backend is
 * destroyed. Stop only asks for the end; Wait joins the threads and releases what they used.
 * Routes, stop hooks and session hooks have to be in place before Start, which moves the routers
 * and stop hooks away.
 */
#include "server/server_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "services/tables/hand_view.h"

namespace server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The stamp is in UTC, as its Z says. gmtime_r fills a local tm, so threads that log at the same
// time share no buffer.
void LogToStderr(const std::string& line) {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &tm);
    std::string text = stamp + line + '\n';
    // One write per line keeps lines from threads whole.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives the
// host "[::1]", then "::1" without its brackets, and the port "8080". ":8080" has an empty host
// and listens on 0.0.0.0. Names other than localhost are refused, since nothing is resolved here.
tcp::endpoint ParseListen(const std::string& listen) {
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("listen must be HOST:PORT");
    std::string host = listen.substr(0, colon);
    std::string port = listen.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    if (host == "localhost") host = "127.0.0.1";
    unsigned long number = 0;
    std::size_t used = 0;
    try {
        // stoul stops at the first character that is no digit, so the count it used is compared
        // with the length: "80x" uses 1 of 2 and is refused. "-1" wraps to a huge number and fails
        // the upper bound.
        number = std::stoul(port, &used);
    } catch (...) {
        used = 0;
    }
    if (port.empty() || used != port.size() || number > 65535)
        throw std::runtime_error("listen: the port must be a number from 0 to 65535");
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("listen: \"" + host + "\" is not an IP address");
    return {address, static_cast<unsigned short>(number)};
}

void PrepareDataFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    auto refuse = [&](const std::string& reason) {
        throw StartError("cannot use the data folder " + folder + ": " + reason);
    };
    std::error_code ec;
    // create_directories returns true only when it made the folder, so one that already exists
    // keeps the mode its owner gave it. An error from either call is left in ec for the check
    // below.
    if (fs::create_directories(folder, ec))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) refuse(ec.message());
    if (!fs::is_directory(folder, ec)) refuse("it is not a folder");
    // Writing is what the server does there first (the secret, the database): try it now, so
    // that the reason is this folder and not some file in it.
    auto probe = (fs::path(folder) / ".write-test").string();
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) refuse(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

// A configured thread count of 0 means one per core, and at least 1, because hardware_concurrency
// may return 0 when it cannot tell. The initializers rely on the members' declaration order:
// _config before _threadCount, and that before _io.
ServerApp::ServerApp(ServerConfig config, BackendFactory openBackend, LogSink log)
    : _config(std::move(config)),
      _openBackend(std::move(openBackend)),
      _log(std::move(log)),
      _threadCount(_config.threads ? _config.threads
                                   : std::max(1u, std::thread::hardware_concurrency())),
      _io(static_cast<int>(_threadCount)) {
    AddBackendRoutes(_router, _api, _metrics);
    // With a listen address of their own the metrics stay off the public port.
    AddMetricsRoute(_config.metricsListen.empty() ? _router : _metricsRouter, _metrics);
}

// Covers an owner that started the app but never called Wait: destroying a std::thread that is
// still joinable would terminate the process. When Start threw, _http is null and there is nothing
// to join.
ServerApp::~ServerApp() {
    if (!_waited && _http) {
        Stop();
        Wait();
    }
}

void ServerApp::StopOnSignals() {
    _signals.emplace(_io, SIGTERM, SIGINT);
    _signals->async_wait([this](const boost::system::error_code& ec, int signal) {
        if (ec) return;
        _log(std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        Stop();
    });
}

namespace {

std::string AddressText(const tcp::endpoint& bound) {
    std::string address = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                  : bound.address().to_string();
    return address + ":" + std::to_string(bound.port());
}

}  // namespace

std::unique_ptr<HttpServer> ServerApp::Listen(const std::string& listen, Router router,
                                              const std::shared_ptr<HttpMetrics>& metrics) {
    // Outside the try, so a malformed address leaves as ParseListen's plain std::runtime_error,
    // while a failed bind becomes a StartError.
    auto endpoint = ParseListen(listen);
    HttpServerOptions options{_config.limits, _config.trustedProxies, _log};
    auto http = std::make_unique<HttpServer>(_io, std::move(router), metrics, std::move(options));
    try {
        http->Listen(endpoint);
    } catch (const boost::system::system_error& e) {
        throw StartError("cannot listen on " + listen + ": " + e.code().message());
    }
    return http;
}

void ServerApp::Start() {
    // Nothing starts until every address is bound: after a StartError the services that joined
    // this app are never stopped through it, so they may go before it does.
    auto httpMetrics = std::make_shared<HttpMetrics>(_metrics);
    auto http = Listen(_config.listen, std::move(_router), httpMetrics);
    std::unique_ptr<HttpServer> metricsHttp;
    if (!_config.metricsListen.empty())
        metricsHttp = Listen(_config.metricsListen, std::move(_metricsRouter), httpMetrics);
    // Read back from the socket, not taken from the configuration: with port 0 the system picks
    // the port, and the port file and the log need the real one.
    auto bound = http->LocalEndpoint();
    if (!_config.portFile.empty()) {
        // Whole or not at all: a reader polling for the file never sees half a number.
        auto temporary = _config.portFile + ".tmp";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the rename.
        std::ofstream(temporary) << bound.port() << "\n";
        std::error_code ec;
        std::filesystem::rename(temporary, _config.portFile, ec);
        if (ec)
            throw StartError("cannot write the port file " + _config.portFile + ": " +
                             ec.message());
    }
    for (auto& hook : _stopHooks) http->OnStop(std::move(hook));
    _stopHooks.clear();
    // Set before any thread runs, because Stop does nothing while _http is null, and a signal or a
    // failed backend may call it as soon as the threads exist.
    _http = std::move(http);
    _metricsHttp = std::move(metricsHttp);
    _log("listening on " + AddressText(bound) + " with " + std::to_string(_threadCount) +
         " threads");
    if (_metricsHttp) _log("metrics on " + AddressText(_metricsHttp->LocalEndpoint()) + "/metrics");
    for (unsigned i = 0; i < _threadCount; ++i) _threads.emplace_back([this] { _io.run(); });
    _opener = std::thread([this] { OpenBackend(); });
}

void ServerApp::OpenBackend() {
    services::backend::BackendOptions options;
    options.database = _config.database;
    options.titleDataFolder = _config.titleData;
    options.socialProvider = _config.socialProvider;
    options.socialInspectUrl = _config.socialInspectUrl;
    options.socialProfileUrl = _config.socialProfileUrl;
    options.socialAppToken = _config.socialAppToken;
    options.storeSecret = _config.storeSecret;
    options.tables = _config.tables;
    options.handViewer = services::tables::HandSteps;
    try {
        options.realtimeSecret = ResolveRealtimeSecret(_config);
        _log("opening the database " + RedactDatabase(_config.database));
        _backend = _openBackend(options);
        // A factory that returns null takes the same path as one that throws: logged, exit code 1,
        // server stopped.
        if (!_backend) throw std::runtime_error("no backend");
        // Before anything is served: seats an earlier run of this node left open (it was
        // killed mid-hand) go back at their last settled balance, their unsettled hand's bets
        // with them; also when this run relays its tables, which holds no seats of its own.
        if (const int recovered = _backend->RecoverSeats(_config.node); recovered > 0)
            _log("gave back the chips of " + std::to_string(recovered) +
                 " table seats an earlier run left open");
        for (const auto& hook : _sessionHooks)
            _backend->OnSessionEnded(
                [hook](const std::string&, const std::string& sessionId) { hook(sessionId); });
        _pruner = std::make_unique<HandPruner>(
            *_backend, _config.handHistoryDays,
            [] { return static_cast<std::int64_t>(std::time(nullptr)); }, _log);
        _pruner->Start();
        // From here on other threads can reach the backend, so recovery, session hooks and the
        // pruner come before it.
        _api.store(_backend.get());
        _log("database open");
    } catch (const std::exception& e) {
        _log(std::string("cannot open the backend: ") + e.what());
        _exitCode = 1;
        Stop();
    }
    // Reached after a failure too, so that waiters wake at once instead of sitting out their
    // timeout.
    std::lock_guard lock(_openMutex);
    _openDone = true;
    _openChanged.notify_all();
}

services::rooms::SessionCheck ServerApp::Sessions() {
    return [this](std::string_view userId, std::string_view sessionId) {
        // Loaded on each call, so the check can be handed out before the backend is open; until
        // then it answers false.
        auto* backend = _api.load();
        return backend && !sessionId.empty() &&
               backend->SessionActive(std::string(userId), std::string(sessionId));
    };
}

bool ServerApp::WaitForBackend(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_openMutex);
    _openChanged.wait_for(lock, timeout, [&] { return _openDone; });
    // The flag only says that opening has ended; the slot tells success from failure.
    return BackendOpen();
}

void ServerApp::Stop() {
    if (!_http) return;
    // A pending signal wait counts as work for the io_context: left in place, it would keep run()
    // from returning and Wait would block in its joins.
    asio::post(_io, [this] {
        if (_signals) {
            boost::system::error_code ignored;
            _signals->cancel(ignored);
        }
    });
    _http->Stop();
    if (_metricsHttp) _metricsHttp->Stop();
}

// The order matters. The opener is joined before the slot is cleared, since it may still be
// opening the database and would fill the slot afterwards. The pruner works on the backend, so it
// goes first. The exit code is read last, when the opener can no longer change it.
int ServerApp::Wait() {
    for (auto& thread : _threads) thread.join();
    _threads.clear();
    if (_opener.joinable()) _opener.join();
    _waited = true;
    _api.store(nullptr);
    _pruner.reset();
    _backend.reset();
    if (_log) _log("stopped");
    return _exitCode.load();
}

}  // namespace server
