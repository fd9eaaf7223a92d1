#pragma once
// An in-process server on a free loopback port over a fake backend, and a raw socket client whose
// every wait is bounded by a receive timeout on the socket.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <vector>

#include "server/server_app.h"

namespace server::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Answers every operation with a fixed reply and remembers what it was asked. Can hold a call
// until the test lets it go, to have a request in flight.
class FakeApi : public services::backend::Api {
  public:
    services::backend::ApiReply Handle(const services::backend::ApiRequest& request) override {
        std::unique_lock lock(_mutex);
        calls.push_back(request);
        ++_entered;
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_holding; });
        if (request.operation == "throw") throw std::runtime_error("should not escape");
        return reply;
    }
    void Hold() {
        std::lock_guard lock(_mutex);
        _holding = true;
    }
    void Release() {
        std::lock_guard lock(_mutex);
        _holding = false;
        _changed.notify_all();
    }
    // True once that many calls have arrived, false when they do not within five seconds.
    bool WaitForCalls(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(5), [&] { return _entered >= count; });
    }
    std::vector<services::backend::ApiRequest> Calls() {
        std::lock_guard lock(_mutex);
        return calls;
    }

    services::backend::ApiReply reply{200, R"({"ok":true})"};

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _holding = false;
    int _entered = 0;
    std::vector<services::backend::ApiRequest> calls;
};

// A fresh folder for this test process, removed when the process ends.
inline std::filesystem::path TempFolder(const std::string& name) {
    struct Made {
        std::vector<std::filesystem::path> paths;
        ~Made() {
            std::error_code ec;
            for (const auto& path : paths) std::filesystem::remove_all(path, ec);
        }
    };
    static Made made;
    auto path = std::filesystem::temp_directory_path() /
                ("shortstud-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    made.paths.push_back(path);
    return path;
}

// The environment of a test: these variables and no others.
struct FakeEnvironment {
    std::map<std::string, std::string> values;
    Environment Get() const {
        return [this](const char* name) -> const char* {
            auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
};

// The address of a new, empty schema on the throwaway PostgreSQL server that ctest's fixture
// started; empty, with the test failed, when there is none.
inline std::string PostgresTestDatabase() {
    const char* file = std::getenv("SHORTSTUD_TEST_POSTGRES_URL_FILE");
    std::string url;
    if (file) std::getline(std::ifstream(file), url);
    if (url.empty()) {
        ADD_FAILURE() << "run through ctest: its fixture starts a PostgreSQL server";
        return "";
    }
    // A schema of its own, named here from digits only.
    static std::atomic<int> made{0};
    const std::string schema = "server_" + std::to_string(::getpid()) + "_" +
                               std::to_string(std::random_device{}() % 1000000) + "_" +
                               std::to_string(++made);
    pqxx::connection admin(url);
    pqxx::work work(admin);
    work.exec("CREATE SCHEMA " + schema);
    work.commit();
    return url + "?options=-csearch_path%3D" + schema;
}

inline ServerConfig TestConfig(const std::filesystem::path& data) {
    ServerConfig config;
    config.listen = "127.0.0.1:0";
    config.data = data.string();
    config.database = (data / "test.db").string();
    config.titleData = (data / "titledata").string();
    config.realtimeSecretFile = (data / "realtime.secret").string();
    config.threads = 2;
    config.limits.readTimeout = std::chrono::milliseconds(300);
    config.limits.idleTimeout = std::chrono::milliseconds(300);
    config.limits.writeTimeout = std::chrono::milliseconds(2000);
    config.limits.stopTimeout = std::chrono::milliseconds(3000);
    return config;
}

// A server over a FakeApi, started and stopped with the fixture. Log lines are kept.
class TestServer {
    struct SharedFake : services::backend::Api {
        explicit SharedFake(std::shared_ptr<FakeApi> api) : api(std::move(api)) {}
        services::backend::ApiReply Handle(const services::backend::ApiRequest& r) override {
            return api->Handle(r);
        }
        std::shared_ptr<FakeApi> api;
    };

  public:
    explicit TestServer(ServerConfig config, bool openBackendAtOnce = true,
                        std::function<void(ServerApp&)> beforeStart = {}) {
        _setAtOnce = _opened = openBackendAtOnce;
        // The fake outlives the server, which only gets a handle on it: tests look at it after
        // the server let go of its backend.
        fake = _fake.get();
        auto opened = _open.get_future().share();
        if (openBackendAtOnce) _open.set_value();
        app = std::make_unique<ServerApp>(
            std::move(config),
            [shared = _fake, opened](const services::backend::BackendOptions& options)
                -> std::unique_ptr<services::backend::Api> {
                opened.wait();
                if (options.realtimeSecret.empty()) throw std::runtime_error("no secret");
                return std::make_unique<SharedFake>(shared);
            },
            [this](const std::string& line) {
                std::lock_guard lock(_logMutex);
                _log.push_back(line);
            });
        if (beforeStart) beforeStart(*app);
        app->Start();
        port = app->Endpoint().port();
    }
    ~TestServer() {
        OpenBackend();
        fake->Release();
        app->Stop();
        app->Wait();
    }
    void OpenBackend() {
        if (!_opened) {
            _opened = true;
            if (!_setAtOnce) _open.set_value();
        }
    }
    std::vector<std::string> Log() {
        std::lock_guard lock(_logMutex);
        return _log;
    }
    // The backend opens on its own thread: wait for it, bounded.
    bool WaitUntilOpen() { return app->WaitForBackend(std::chrono::seconds(5)); }

    std::shared_ptr<FakeApi> _fake = std::make_shared<FakeApi>();
    FakeApi* fake;
    std::unique_ptr<ServerApp> app;
    unsigned short port = 0;

  private:
    std::promise<void> _open;
    bool _opened = false;
    bool _setAtOnce = true;
    std::mutex _logMutex;
    std::vector<std::string> _log;
};

struct Reply {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    bool keepAlive = false;
};

// One connection. Reads fail after `wait` instead of hanging the test.
class Client {
  public:
    explicit Client(unsigned short port, std::chrono::milliseconds wait = std::chrono::seconds(5))
        : _socket(_io) {
        _socket.connect({asio::ip::make_address("127.0.0.1"), port});
        timeval tv{static_cast<time_t>(wait.count() / 1000),
                   static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
        ::setsockopt(_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

    void SendRaw(std::string_view bytes) { asio::write(_socket, asio::buffer(bytes)); }

    void Send(boost::beast::http::verb method, const std::string& target, std::string body = {},
              std::vector<std::pair<std::string, std::string>> headers = {},
              bool keepAlive = true) {
        Request request{method, target, 11};
        request.set(boost::beast::http::field::host, "127.0.0.1");
        for (auto& [name, value] : headers) request.set(name, value);
        request.body() = std::move(body);
        request.keep_alive(keepAlive);
        request.prepare_payload();
        boost::beast::http::write(_socket, request);
    }

    // The next reply, or nothing when the server closed or said nothing in time.
    std::optional<Reply> Read() {
        boost::beast::http::response_parser<boost::beast::http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        boost::beast::error_code ec;
        boost::beast::http::read(_socket, _buffer, parser, ec);
        if (ec) return std::nullopt;
        auto& message = parser.get();
        Reply reply;
        reply.status = message.result_int();
        reply.body = message.body();
        reply.keepAlive = message.keep_alive();
        for (const auto& field : message) {
            std::string name(field.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            reply.headers[name] = std::string(field.value());
        }
        return reply;
    }

    std::optional<Reply> Request1(boost::beast::http::verb method, const std::string& target,
                                  std::string body = {},
                                  std::vector<std::pair<std::string, std::string>> headers = {}) {
        Send(method, target, std::move(body), std::move(headers));
        return Read();
    }

    // True when the server closes the connection (end of stream) within the wait.
    bool ClosedByServer() {
        char byte;
        boost::beast::error_code ec;
        while (true) {
            _socket.read_some(asio::buffer(&byte, 1), ec);
            if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
            if (ec) return false;  // timed out
        }
    }

    tcp::socket& Socket() { return _socket; }

  private:
    asio::io_context _io;
    tcp::socket _socket;
    boost::beast::flat_buffer _buffer;
};

}  // namespace server::testing
