#pragma once
// A tiny HTTP server on 127.0.0.1 for the download tests, run on its own thread. Each path has
// a fixed answer; "/silent" reads the request and never answers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
  public:
    struct Answer {
        std::string head;  // status line and headers, without the blank line
        std::string body;
        bool silent = false;
    };

    LoopbackServer();
    ~LoopbackServer();

    void Route(const std::string& path, Answer answer);
    std::string Url(const std::string& path) const;
    int Requests() const { return _requests; }

  private:
    void Serve();
    void Handle(int fd);

    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _requests{0};
    std::mutex _mutex;
    std::map<std::string, Answer> _routes;
    std::vector<int> _open;
    std::vector<std::thread> _workers;
    std::thread _thread;
};
