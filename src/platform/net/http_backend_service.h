#pragma once
// The game backend over the network: each operation is a POST of its JSON body to
// <server>/api/<operation> with the session ticket as a bearer token, run by libcurl on one
// worker thread in the order sent. Completions are queued on the World and run between frames.
// A server that cannot be reached gives "Cannot reach the game server at <address>"; a refusal
// gives the message of the server's error reply.
//
// A server that answers 503 is starting (its database not open yet) or briefly without its
// database or social network: the operation is sent again every second until it gets another
// answer or 30 seconds have passed since the first 503, with a progress line when the wait
// begins and every few seconds. Operations sent meanwhile wait behind it, so they reach the
// server in the order they were sent.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend_service.h"

namespace platform::net {

struct HttpBackendOptions {
    std::string serverUrl;  // "http://host:port" or "https://host", without a trailing path
    int connectTimeoutMillis = 5000;
    int totalTimeoutMillis = 20000;
    std::size_t maxReplyBytes = 1024 * 1024;
    double startingWaitSeconds = 30;
    double retrySeconds = 1;
    // The clock the wait for a starting server is counted on, in seconds; empty: the World's
    // game clock.
    std::function<double()> clock{};
    // Where the progress lines of that wait go; empty: the log.
    std::function<void(const std::string&)> progress{};
};

class HttpBackendService final : public BackendService {
  public:
    HttpBackendService(engine::World& world, HttpBackendOptions options);
    ~HttpBackendService() override;
    HttpBackendService(const HttpBackendService&) = delete;
    HttpBackendService& operator=(const HttpBackendService&) = delete;

    void Send(const std::string& operation, const engine::Json& body, Completion done) override;
    std::string Where() const override { return _options.serverUrl; }
    // The requests on their way; a call waiting for a starting server is not one until it is
    // sent again, which takes frames of the World.
    bool WaitIdle(int millis) override;

    // "http://..." or "https://..." with a host; a trailing '/' is dropped. Empty when unusable.
    static std::string NormalizeServerUrl(const std::string& url);

  private:
    struct Worker;
    struct Call;
    void Submit(std::shared_ptr<Call> call);
    void Answered(const std::shared_ptr<Call>& call, int status, const std::string& reply,
                  const std::string& transportError);
    void RetryWhenDue(std::shared_ptr<Call> call, double due);
    void Finish(const std::shared_ptr<Call>& call, const BackendResult& result);
    double Now() const;
    void Progress(const std::string& line) const;

    engine::World& _world;
    HttpBackendOptions _options;
    PendingCounter _pending;  // before the worker: its last jobs still count down here
    std::unique_ptr<Worker> _worker;
    // Calls waiting for a starting server, and the calls sent behind them.
    int _waiting = 0;
    std::deque<std::shared_ptr<Call>> _held;
    // Completions queued on the World check it before they touch the service.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform::net
