#pragma once
// A program run as a child process of a test: its output read line by line on threads, every wait
// bounded. The test wrappers of the server, the bots and the headless friend client sit on it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

struct ChildLaunch {
    // Where its standard error goes.
    enum class Errors {
        Separate,    // a pipe of its own, read as ErrorLines()
        WithOutput,  // the same pipe as its standard output, one stream of lines
        Inherited,   // the test's own standard error
    };
    std::vector<std::string> args;  // args[0] is the program's path
    std::vector<std::string> env;   // its whole environment, "NAME=value" entries
    bool input = false;             // a pipe to its standard input, for Write()
    Errors errors = Errors::Separate;
};

// This process's environment without the entries `drop` takes.
inline std::vector<std::string> Environment(
    const std::function<bool(std::string_view)>& drop = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!drop || !drop(*e)) env.emplace_back(*e);
    return env;
}

// Its standard output becomes Lines: `parse` turns each line into one, or drops it by returning
// nothing. A last line without its newline counts too.
template <class Line = std::string>
class ChildProcess {
  public:
    using Parse = std::function<std::optional<Line>(std::string)>;

    // Starts the program, or throws when it cannot be run.
    explicit ChildProcess(ChildLaunch launch, Parse parse = {}) : _parse(std::move(parse)) {
        using Errors = ChildLaunch::Errors;
        int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1}, failed[2] = {-1, -1};
        const bool separate = launch.errors == Errors::Separate;
        if (::pipe2(out, O_CLOEXEC) != 0 || (separate && ::pipe2(err, O_CLOEXEC) != 0) ||
            (launch.input && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(failed, O_CLOEXEC) != 0) {
            for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1], failed[0], failed[1]})
                if (fd >= 0) ::close(fd);
            throw std::runtime_error("pipe");
        }
        // Everything the child needs is made before the fork: it may only call what is safe
        // between fork and exec in a process with threads.
        std::vector<char*> argv, envp;
        for (auto& a : launch.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : launch.env) envp.push_back(e.data());
        envp.push_back(nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        _pid = ::fork();
        if (_pid == 0) {
            // A signal the test runner ignores or blocks must still reach the program.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (launch.input) Attach(in[0], STDIN_FILENO);
            Attach(out[1], STDOUT_FILENO);
            if (separate) Attach(err[1], STDERR_FILENO);
            if (launch.errors == Errors::WithOutput) Attach(out[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            const int error = errno;
            [[maybe_unused]] auto n = ::write(failed[1], &error, sizeof error);
            ::_exit(127);
        }
        for (int fd : {out[1], err[1], in[0], failed[1]})
            if (fd >= 0) ::close(fd);
        // The failure pipe closes unread at a successful exec.
        int error = 0;
        const bool started = _pid > 0 && ::read(failed[0], &error, sizeof error) == 0;
        ::close(failed[0]);
        if (!started) {
            if (_pid > 0) ::waitpid(_pid, nullptr, 0);
            for (int fd : {out[0], err[0], in[1]})
                if (fd >= 0) ::close(fd);
            throw std::runtime_error("cannot start " + launch.args.at(0) + ": " +
                                     std::strerror(_pid > 0 ? error : errno));
        }
        _input = in[1];
        _pidfd = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
        _outReader = std::thread([this, fd = out[0]] { Read(fd, false); });
        if (separate)
            _errReader = std::thread([this, fd = err[0]] { Read(fd, true); });
        else
            _errorsEof = true;
    }

    // Kills it when it still runs, and waits (bounded) for it and its output.
    ~ChildProcess() {
        if (_input >= 0) ::close(_input);
        if (!_status) {
            ::kill(_pid, SIGKILL);
            WaitForExit(std::chrono::seconds(10));
        }
        _outReader.join();
        if (_errReader.joinable()) _errReader.join();
        if (_pidfd >= 0) ::close(_pidfd);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // To its standard input, when the launch asked for a pipe there.
    void Write(std::string_view text) {
        if (_input < 0) return;
        [[maybe_unused]] auto n = ::write(_input, text.data(), text.size());
    }
    void CloseInput() {
        if (_input >= 0) ::close(_input);
        _input = -1;
    }

    // Waits at most `wait` for the lines so far to satisfy `done`, or for its output to end;
    // whether they did.
    bool WaitUntil(const std::function<bool(const std::vector<Line>&)>& done,
                   std::chrono::milliseconds wait) {
        std::unique_lock lock(_mutex);
        bool met = false;
        _changed.wait_for(lock, wait, [&] { return (met = done(_lines)) || _eof; });
        return met;
    }

    // The first line from `from` on that `match` takes, waiting for it at most `wait`.
    std::optional<Line> WaitFor(const std::function<bool(const Line&)>& match,
                                std::chrono::milliseconds wait, std::size_t from = 0) {
        std::optional<Line> found;
        WaitUntil(
            [&](const std::vector<Line>& lines) {
                for (std::size_t i = from; i < lines.size(); ++i)
                    if (match(lines[i])) {
                        found = lines[i];
                        return true;
                    }
                return false;
            },
            wait);
        return found;
    }

    std::vector<Line> Lines(std::size_t from = 0) {
        std::lock_guard lock(_mutex);
        return {_lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, _lines.size())),
                _lines.end()};
    }
    // How many lines have come so far: a mark to wait from.
    std::size_t Count() {
        std::lock_guard lock(_mutex);
        return _lines.size();
    }
    // Its standard error, when it has a pipe of its own.
    std::vector<std::string> ErrorLines() {
        std::lock_guard lock(_mutex);
        return _errorLines;
    }

    void Signal(int signal) {
        // Until it is waited for, the pid stays its own.
        if (!_status) ::kill(_pid, signal);
    }

    // The exit status (128 + the signal when killed), or nothing when it runs on past `wait`.
    // What it wrote before it ended has been read by then, unless that takes past `wait` too.
    std::optional<int> WaitForExit(std::chrono::milliseconds wait) {
        if (_status) return _status;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        pollfd fd{_pidfd, POLLIN, 0};
        if (_pidfd >= 0 && ::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return {};
        int status = 0;
        if (::waitpid(_pid, &status, 0) != _pid) return {};
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::unique_lock lock(_mutex);
        _changed.wait_until(lock, deadline, [&] { return _eof && _errorsEof; });
        return _status;
    }

  private:
    // In the child, between fork and exec.
    static void Attach(int fd, int to) {
        if (fd == to)
            ::fcntl(fd, F_SETFD, 0);
        else
            ::dup2(fd, to);
    }

    void Add(std::string line, bool errors) {
        if (errors) {
            std::lock_guard lock(_mutex);
            _errorLines.push_back(std::move(line));
            return;
        }
        std::optional<Line> parsed;
        if (_parse)
            parsed = _parse(std::move(line));
        else if constexpr (std::is_constructible_v<Line, std::string>)
            parsed.emplace(std::move(line));
        if (!parsed) return;
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(*parsed));
        _changed.notify_all();
    }

    void Read(int fd, bool errors) {
        std::string pending;
        char buffer[8192];
        while (true) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                Add(pending.substr(0, nl), errors);
                pending.erase(0, nl + 1);
            }
        }
        ::close(fd);
        if (!pending.empty()) Add(std::move(pending), errors);
        std::lock_guard lock(_mutex);
        (errors ? _errorsEof : _eof) = true;
        _changed.notify_all();
    }

    Parse _parse;
    pid_t _pid = -1;
    int _pidfd = -1;
    int _input = -1;
    std::optional<int> _status;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Line> _lines;
    std::vector<std::string> _errorLines;
    bool _eof = false, _errorsEof = false;
    std::thread _outReader, _errReader;
};

}  // namespace test_support
