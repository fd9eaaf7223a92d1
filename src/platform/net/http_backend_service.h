#pragma once
// The game backend over the network: each operation is a POST of its JSON body to
// <server>/api/<operation> with the session ticket as a bearer token, run by libcurl on one
// worker thread in the order sent. Completions are queued on the World and run between frames.
// A server that cannot be reached gives "Cannot reach the game server at <address>"; a refusal
// gives the message of the server's error reply.
#include <memory>
#include <string>

#include "platform/backend_service.h"

namespace platform::net {

struct HttpBackendOptions {
    std::string serverUrl;  // "http://host:port" or "https://host", without a trailing path
    int connectTimeoutMillis = 5000;
    int totalTimeoutMillis = 20000;
    std::size_t maxReplyBytes = 1024 * 1024;
};

class HttpBackendService final : public BackendService {
  public:
    HttpBackendService(engine::World& world, HttpBackendOptions options);
    ~HttpBackendService() override;
    HttpBackendService(const HttpBackendService&) = delete;
    HttpBackendService& operator=(const HttpBackendService&) = delete;

    void Send(const std::string& operation, const engine::Json& body, Completion done) override;
    std::string Where() const override { return _options.serverUrl; }
    bool WaitIdle(int millis) override;

    // "http://..." or "https://..." with a host; a trailing '/' is dropped. Empty when unusable.
    static std::string NormalizeServerUrl(const std::string& url);

  private:
    struct Worker;
    engine::World& _world;
    HttpBackendOptions _options;
    PendingCounter _pending;  // before the worker: its last jobs still count down here
    std::unique_ptr<Worker> _worker;
};

}  // namespace platform::net
