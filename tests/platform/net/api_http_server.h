#pragma once
// A minimal HTTP/1.1 front for a backend handler on 127.0.0.1 (port chosen by the system), for
// the network client's tests: POST /api/<operation>, the bearer ticket handed on, the handler's
// status and body sent back. One connection at a time, keep-alive honoured.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "services/backend/api.h"

class ApiHttpServer {
  public:
    explicit ApiHttpServer(std::shared_ptr<services::backend::Api> api);
    ~ApiHttpServer();
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

  private:
    void Serve();
    void Connection(int fd);

    std::shared_ptr<services::backend::Api> _api;
    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// A loopback port that is bound but never listens, so every connection to it is refused, for as
// long as this lives.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

  private:
    int _fd = -1;
    int _port = 0;
};

// A loopback port that takes connections (the system's backlog) and never answers.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

  private:
    int _fd = -1;
    int _port = 0;
};
