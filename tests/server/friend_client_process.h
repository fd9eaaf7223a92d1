#pragma once
// The headless player (tests/social/friend_client) as a child process: commands to its standard
// input, its JSON lines read from standard output on a thread. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server::testing {

class FriendClient {
  public:
    using Json = nlohmann::json;
    using Clock = std::chrono::steady_clock;
    struct Event {
        Json json;
        Clock::time_point at;
    };

    FriendClient(const std::string& server, const std::string& name, double speed) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args{
            FRIEND_CLIENT_BINARY, "--server", server, "--name", name, "--speed",
            std::to_string(speed)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) throw std::runtime_error("cannot start the friend client");
        _stdin = in[1];
        _reader = std::thread([this, fd = out[0]] { Read(fd); });
    }
    ~FriendClient() {
        Command("quit");
        ::close(_stdin);
        if (!Exited(std::chrono::seconds(5))) {
            ::kill(_pid, SIGKILL);
            Exited(std::chrono::seconds(5));
        }
        if (_reader.joinable()) _reader.join();
    }

    void Command(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] auto n = ::write(_stdin, text.data(), text.size());
    }

    // The first event from `from` on that matches, waiting at most `wait`.
    std::optional<Event> WaitFor(const std::function<bool(const Json&)>& match,
                                 std::chrono::milliseconds wait, std::size_t from = 0) {
        std::unique_lock lock(_mutex);
        std::optional<Event> found;
        _changed.wait_for(lock, wait, [&] {
            for (std::size_t i = from; i < _events.size(); ++i)
                if (match(_events[i].json)) {
                    found = _events[i];
                    return true;
                }
            return _eof;
        });
        return found;
    }
    std::optional<Event> WaitForEvent(const std::string& name, std::chrono::milliseconds wait,
                                      std::size_t from = 0) {
        return WaitFor([&](const Json& j) { return j.value("event", "") == name; }, wait, from);
    }
    // How many events have come so far: a mark to wait from.
    std::size_t Mark() {
        std::lock_guard lock(_mutex);
        return _events.size();
    }
    std::vector<Json> Since(std::size_t from) {
        std::lock_guard lock(_mutex);
        std::vector<Json> out;
        for (std::size_t i = from; i < _events.size(); ++i) out.push_back(_events[i].json);
        return out;
    }

  private:
    bool Exited(std::chrono::milliseconds wait) {
        const auto until = Clock::now() + wait;
        while (Clock::now() < until) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) return true;
            ::poll(nullptr, 0, 20);
        }
        return false;
    }
    void Read(int fd) {
        std::string pending;
        char buffer[4096];
        while (true) {
            auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                auto json = Json::parse(pending.substr(0, newline), nullptr, false);
                pending.erase(0, newline + 1);
                if (json.is_discarded()) continue;
                std::lock_guard lock(_mutex);
                _events.push_back({std::move(json), Clock::now()});
                _changed.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard lock(_mutex);
        _eof = true;
        _changed.notify_all();
    }

    pid_t _pid = -1;
    int _stdin = -1;
    std::thread _reader;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Event> _events;
    bool _eof = false;
};

}  // namespace server::testing
