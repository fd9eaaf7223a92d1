#pragma once
// A backend that answers as shortstud-server does while its database is still opening: 503
// Unavailable for the first requests, then as the fake backend.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fake_api.h"

// `refusals` negative: it never gets ready.
class StartingApi final : public services::backend::Api {
  public:
    explicit StartingApi(int refusals) : _refusals(refusals) {}

    services::backend::ApiReply Handle(const services::backend::ApiRequest& request) override {
        if (_refusals < 0 || _seen++ < _refusals) {
            std::lock_guard lock(_mutex);
            _refused.push_back(request.operation);
            return {503, R"({"error":{"code":"Unavailable",)"
                         R"("message":"The server is starting; try again in a moment."}})"};
        }
        return _backend.Handle(request);
    }
    // Every request, refused or answered, in the order it arrived.
    std::vector<std::string> Operations() {
        std::lock_guard lock(_mutex);
        std::vector<std::string> all = _refused;
        for (const auto& r : _backend.Requests()) all.push_back(r.operation);
        return all;
    }
    int Refused() {
        std::lock_guard lock(_mutex);
        return static_cast<int>(_refused.size());
    }

  private:
    int _refusals;
    std::atomic<int> _seen{0};
    std::mutex _mutex;
    std::vector<std::string> _refused;
    FakeApi _backend;
};
