#pragma once
// Forgets the kept hands older than the server's setting: once when the backend opens, then
// every so often on a thread of its own, so that no request waits for it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "services/backend/api.h"

namespace server {

class HandPruner {
  public:
    HandPruner(services::backend::Api& api, int days, std::function<std::int64_t()> unixNow,
               std::function<void(const std::string&)> log);
    ~HandPruner();
    HandPruner(const HandPruner&) = delete;
    HandPruner& operator=(const HandPruner&) = delete;

    // Forgets, now, the hands played more than the kept days before the clock's now; how many.
    int PruneNow();
    // Prunes at once and then every `every`, until destroyed.
    void Start(std::chrono::milliseconds every = std::chrono::hours(1));

  private:
    services::backend::Api& _api;
    int _days;
    std::function<std::int64_t()> _unixNow;
    std::function<void(const std::string&)> _log;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace server
