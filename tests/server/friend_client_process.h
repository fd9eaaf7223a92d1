#pragma once
// The headless player (tests/social/friend_client) as a child process: commands to its standard
// input, its JSON lines read from standard output on a thread. Every wait is bounded.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../support/child_process.h"

namespace server::testing {

class FriendClient {
  public:
    using Json = nlohmann::json;
    using Clock = std::chrono::steady_clock;
    struct Event {
        Json json;
        Clock::time_point at;
    };

    FriendClient(const std::string& server, const std::string& name, double speed)
        : _child({{FRIEND_CLIENT_BINARY, "--server", server, "--name", name, "--speed",
                   std::to_string(speed)},
                  test_support::Environment(),
                  true,
                  test_support::ChildLaunch::Errors::Inherited},
                 [](std::string line) -> std::optional<Event> {
                     auto json = Json::parse(line, nullptr, false);
                     if (json.is_discarded()) return std::nullopt;
                     return Event{std::move(json), Clock::now()};
                 }) {}
    ~FriendClient() {
        Command("quit");
        _child.CloseInput();
        if (!_child.WaitForExit(std::chrono::seconds(5))) {
            _child.Signal(SIGKILL);
            _child.WaitForExit(std::chrono::seconds(5));
        }
    }

    void Command(const std::string& line) { _child.Write(line + "\n"); }

    // The first event from `from` on that matches, waiting at most `wait`.
    std::optional<Event> WaitFor(const std::function<bool(const Json&)>& match,
                                 std::chrono::milliseconds wait, std::size_t from = 0) {
        return _child.WaitFor([&](const Event& e) { return match(e.json); }, wait, from);
    }
    std::optional<Event> WaitForEvent(const std::string& name, std::chrono::milliseconds wait,
                                      std::size_t from = 0) {
        return WaitFor([&](const Json& j) { return j.value("event", "") == name; }, wait, from);
    }
    // How many events have come so far: a mark to wait from.
    std::size_t Mark() { return _child.Count(); }
    std::vector<Json> Since(std::size_t from) {
        std::vector<Json> out;
        for (auto& e : _child.Lines(from)) out.push_back(std::move(e.json));
        return out;
    }

  private:
    test_support::ChildProcess<Event> _child;
};

}  // namespace server::testing
