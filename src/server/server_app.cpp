#include "server/server_app.h"

#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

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

ServerApp::ServerApp(ServerConfig config, BackendFactory openBackend, LogSink log)
    : _config(std::move(config)),
      _openBackend(std::move(openBackend)),
      _log(std::move(log)),
      _threadCount(_config.threads ? _config.threads
                                   : std::max(1u, std::thread::hardware_concurrency())),
      _io(static_cast<int>(_threadCount)) {
    AddBackendRoutes(_router, _api, _metrics);
}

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

void ServerApp::Start() {
    auto endpoint = ParseListen(_config.listen);
    HttpServerOptions options{_config.limits, _config.trustedProxies, _log};
    _http = std::make_unique<HttpServer>(_io, std::move(_router), _metrics, std::move(options));
    for (auto& hook : _stopHooks) _http->OnStop(std::move(hook));
    _stopHooks.clear();
    _http->Listen(endpoint);
    auto bound = _http->LocalEndpoint();
    std::string address = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                  : bound.address().to_string();
    _log("listening on " + address + ":" + std::to_string(bound.port()) + " with " +
         std::to_string(_threadCount) + " threads");
    if (!_config.portFile.empty()) {
        // Whole or not at all: a reader polling for the file never sees half a number.
        auto temporary = _config.portFile + ".tmp";
        std::ofstream(temporary) << bound.port() << "\n";
        std::filesystem::rename(temporary, _config.portFile);
    }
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
    try {
        options.realtimeSecret = ResolveRealtimeSecret(_config);
        _log("opening the database " + RedactDatabase(_config.database));
        _backend = _openBackend(options);
        if (!_backend) throw std::runtime_error("no backend");
        for (const auto& hook : _sessionHooks)
            _backend->OnSessionEnded(
                [hook](const std::string&, const std::string& sessionId) { hook(sessionId); });
        _api.store(_backend.get());
        _log("database open");
    } catch (const std::exception& e) {
        _log(std::string("cannot open the backend: ") + e.what());
        _exitCode = 1;
        Stop();
    }
    std::lock_guard lock(_openMutex);
    _openDone = true;
    _openChanged.notify_all();
}

services::rooms::SessionCheck ServerApp::Sessions() {
    return [this](std::string_view userId, std::string_view sessionId) {
        auto* backend = _api.load();
        return backend && !sessionId.empty() &&
               backend->SessionActive(std::string(userId), std::string(sessionId));
    };
}

bool ServerApp::WaitForBackend(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_openMutex);
    _openChanged.wait_for(lock, timeout, [&] { return _openDone; });
    return BackendOpen();
}

void ServerApp::Stop() {
    if (!_http) return;
    asio::post(_io, [this] {
        if (_signals) {
            boost::system::error_code ignored;
            _signals->cancel(ignored);
        }
    });
    _http->Stop();
}

int ServerApp::Wait() {
    for (auto& thread : _threads) thread.join();
    _threads.clear();
    if (_opener.joinable()) _opener.join();
    _waited = true;
    _api.store(nullptr);
    _backend.reset();
    if (_log) _log("stopped");
    return _exitCode.load();
}

}  // namespace server
