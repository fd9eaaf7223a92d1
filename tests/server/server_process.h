#pragma once
// The real shortstud-server binary as a child process: started on a free port, its log read
// from a pipe, stopped by a signal. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace server::testing {

class ServerProcess {
  public:
    // Starts the server with these arguments (after the program name) and extra environment
    // entries ("NAME=value"); returns once it printed its port, or throws.
    ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {}) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        args.insert(args.begin(), SHORTSTUD_SERVER_BINARY);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).substr(0, 10) != "SHORTSTUD_") envStrings.push_back(*e);
        for (auto& e : env) envStrings.push_back(e);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (rc != 0) {
            ::close(pipeFds[0]);
            throw std::runtime_error("cannot start " + std::string(argv[0]));
        }
        _pidfd = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
        _reader = std::thread([this, fd = pipeFds[0]] { ReadLog(fd); });
    }

    ~ServerProcess() {
        if (!_exited) {
            ::kill(_pid, SIGKILL);
            WaitForExit(std::chrono::seconds(10));
        }
        if (_reader.joinable()) _reader.join();
        if (_pidfd >= 0) ::close(_pidfd);
    }

    // The port from the "listening on HOST:PORT" line, or nothing when it does not come in time.
    std::optional<unsigned short> Port(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        auto line = WaitForLine("listening on ", wait);
        if (!line) return std::nullopt;
        auto start = line->find("listening on ");
        auto colon = line->find(' ', start + 13);
        auto address = line->substr(start + 13, colon - start - 13);
        return static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
    }

    // The first log line holding `text`, waiting for it at most `wait`.
    std::optional<std::string> WaitForLine(
        const std::string& text, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::unique_lock lock(_mutex);
        std::optional<std::string> found;
        _changed.wait_for(lock, wait, [&] {
            for (const auto& line : _lines)
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            return _eof;
        });
        return found;
    }

    void Signal(int signal) { ::kill(_pid, signal); }

    // The exit code (128 + signal when killed), or nothing when it runs on past `wait`.
    std::optional<int> WaitForExit(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        if (_exited) return _status;
        pollfd fd{_pidfd, POLLIN, 0};
        if (_pidfd >= 0 && ::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
        int status = 0;
        if (::waitpid(_pid, &status, 0) != _pid) return std::nullopt;
        _exited = true;
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return _status;
    }

    std::vector<std::string> Log() {
        std::lock_guard lock(_mutex);
        return _lines;
    }

  private:
    void ReadLog(int fd) {
        std::string pending;
        char buffer[4096];
        while (true) {
            auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(_mutex);
                _lines.push_back(pending.substr(0, newline));
                pending.erase(0, newline + 1);
                _changed.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard lock(_mutex);
        if (!pending.empty()) _lines.push_back(pending);
        _eof = true;
        _changed.notify_all();
    }

    pid_t _pid = -1;
    int _pidfd = -1;
    bool _exited = false;
    int _status = -1;
    std::thread _reader;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _eof = false;
};

}  // namespace server::testing
