#pragma once
// The real shortstud-server binary as a child process: started on a free port, its log (standard
// output and error together) read from a pipe, stopped by a signal. Every wait is bounded.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "../support/child_process.h"

namespace server::testing {

class ServerProcess {
  public:
    // Starts the server with these arguments (after the program name) and extra environment
    // entries ("NAME=value"), our own SHORTSTUD_ settings left out; throws when it cannot start.
    ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {})
        : _child(Launch(std::move(args), std::move(env))) {}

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
        return _child.WaitFor(
            [&](const std::string& line) { return line.find(text) != std::string::npos; }, wait);
    }

    void Signal(int signal) { _child.Signal(signal); }

    // The exit code (128 + signal when killed), or nothing when it runs on past `wait`.
    std::optional<int> WaitForExit(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        return _child.WaitForExit(wait);
    }

    std::vector<std::string> Log() { return _child.Lines(); }

  private:
    static test_support::ChildLaunch Launch(std::vector<std::string> args,
                                            std::vector<std::string> env) {
        args.insert(args.begin(), SHORTSTUD_SERVER_BINARY);
        auto all = test_support::Environment(
            [](std::string_view e) { return e.starts_with("SHORTSTUD_"); });
        all.insert(all.end(), env.begin(), env.end());
        return {std::move(args), std::move(all), false,
                test_support::ChildLaunch::Errors::WithOutput};
    }

    test_support::ChildProcess<> _child;
};

}  // namespace server::testing
