#pragma once
// shortstud-server and `shortstud bot --server` clients as processes of a test, on loopback: the
// bots' JSON lines read as they come, the server's log beside them. Every wait has a deadline;
// nothing sleeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../server/server_process.h"
#include "../support/child_process.h"
#include "engine/json.h"

namespace app::testing {

namespace fs = std::filesystem;
using engine::Json;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Generous for a loaded two-core machine under the sanitizers; a healthy run takes a fraction.
constexpr milliseconds WAIT = 60s;

inline fs::path Scratch(const std::string& what) {
    static int n = 0;
    const fs::path dir =
        fs::temp_directory_path() /
        ("shortstud-online-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// One `shortstud bot` process: its standard output read as JSON lines, its error output kept.
class BotProcess {
  public:
    BotProcess(std::vector<std::string> args, const fs::path& home)
        : _child(Launch(std::move(args), home), [](std::string line) -> std::optional<Json> {
              auto json = engine::ParseJson(line);
              // A line that is not JSON shows up in the failure messages as it was.
              return json ? *json : Json{{"unreadable", line}};
          }) {}

    // Waits at most `wait` for the lines so far to satisfy `done`; false when they did not.
    bool WaitUntil(const std::function<bool(const std::vector<Json>&)>& done,
                   milliseconds wait = WAIT) {
        return _child.WaitUntil(done, wait);
    }

    // The first line `match` takes, waiting for it at most `wait`.
    std::optional<Json> WaitFor(const std::function<bool(const Json&)>& match,
                                milliseconds wait = WAIT) {
        return _child.WaitFor(match, wait);
    }

    std::optional<Json> WaitForEvent(const std::string& event, milliseconds wait = WAIT) {
        return WaitFor([&](const Json& j) { return j.value("event", "") == event; }, wait);
    }

    std::vector<Json> Lines() { return _child.Lines(); }

    std::string Err() {
        std::string err;
        for (const auto& line : _child.ErrorLines()) err += line + "\n";
        return err;
    }

    void Signal(int signal) { _child.Signal(signal); }

    // The exit status (128 + the signal when killed), or nothing when it runs on past `wait`.
    std::optional<int> WaitForExit(milliseconds wait = WAIT) { return _child.WaitForExit(wait); }

  private:
    static test_support::ChildLaunch Launch(std::vector<std::string> args, const fs::path& home) {
        args.insert(args.begin(), {SHORTSTUD_PROGRAM, "bot"});
        auto env = test_support::Environment([](std::string_view entry) {
            return entry.starts_with("SHORTSTUD_") || entry.starts_with("HOME=") ||
                   entry.starts_with("XDG_");
        });
        // Whatever the program might keep stays in the test's folder.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            env.push_back(std::string(name) + "=" + home.string());
        return {std::move(args), std::move(env)};
    }

    test_support::ChildProcess<Json> _child;
};

inline bool IsResult(const Json& j) {
    return j.contains("game") && j.contains("balances") && !j.contains("event");
}

inline std::set<std::string> Names(const Json& balances) {
    std::set<std::string> names;
    for (const auto& [name, balance] : balances.items()) names.insert(name);
    return names;
}

inline int Sum(const Json& balances) {
    int sum = 0;
    for (const auto& [name, balance] : balances.items()) sum += balance.get<int>();
    return sum;
}

inline std::string Number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// A bot's clock running `speed` times as fast as real time, 200 frames a real second, with its
// lines as JSON and its events.
inline std::vector<std::string> BotPace(double speed) {
    return {"--json", "--events", "--speed", Number(speed), "--step", Number(speed / 200)};
}

// A server started for the test from its own data folder, and its address.
struct StartedServer {
    std::unique_ptr<server::testing::ServerProcess> process;
    std::string url;
    unsigned short port = 0;
};

// Listening on a free loopback port of its own, on one thread, with these settings as
// SHORTSTUD_ environment entries; a test failure when it does not open its database in time.
inline StartedServer StartServer(const fs::path& data, std::vector<std::string> settings) {
    StartedServer started;
    started.process = std::make_unique<server::testing::ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", data.string(), "--threads",
                                 "1"},
        std::move(settings));
    const auto port = started.process->Port();
    EXPECT_TRUE(port) << "the server did not start";
    EXPECT_TRUE(port && started.process->WaitForLine("database open"));
    started.port = port.value_or(0);
    started.url = "http://127.0.0.1:" + std::to_string(started.port);
    return started;
}

// One server and the bots a test starts against it. A test's own fixture picks the server's
// settings and the bots' pace before SetUp.
class OnlineProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        _data = Scratch("server");
        WriteTitleData(_data / "data" / "titledata");
        auto started = StartServer(_data / "data", _serverSettings);
        _server = std::move(started.process);
        _url = started.url;
        _port = started.port;
        ASSERT_NE(_port, 0);
    }

    // The operator's title data files, before the server starts; none: the built-in texts.
    virtual void WriteTitleData(const fs::path&) {}

    void TearDown() override {
        _bots.clear();
        _server.reset();
        std::error_code ignored;
        fs::remove_all(_data, ignored);
    }

    // A bot with the fixture's pace, signed in at `url` (the fixture's server when empty).
    BotProcess& StartBot(std::vector<std::string> extra = {}, std::string url = {}) {
        std::vector<std::string> args = {"--server", url.empty() ? _url : url};
        const auto pace = BotPace(_speed);
        args.insert(args.end(), pace.begin(), pace.end());
        args.insert(args.end(), extra.begin(), extra.end());
        _bots.push_back(std::make_unique<BotProcess>(args, _data));
        return *_bots.back();
    }

    // Its "seated" line, or a test failure with what it said instead.
    Json Seated(BotProcess& bot) {
        auto seated = bot.WaitForEvent("seated");
        const auto status = seated ? std::nullopt : bot.WaitForExit(1s);
        EXPECT_TRUE(seated) << "no seat; exit status "
                            << (status ? std::to_string(*status) : "none yet")
                            << ", stderr: " << bot.Err()
                            << ", output: " << Json(bot.Lines()).dump();
        return seated.value_or(Json::object());
    }

    // The server's settings, as SHORTSTUD_ environment entries: by default its dealt tables keep
    // the bots' pace.
    std::vector<std::string> _serverSettings{"SHORTSTUD_TABLE_PACE=20"};
    // The bots' clock against real time (the dealt tables' pace, where the server is told it).
    double _speed = 20;
    fs::path _data;
    std::unique_ptr<server::testing::ServerProcess> _server;
    std::string _url;
    unsigned short _port = 0;
    std::vector<std::unique_ptr<BotProcess>> _bots;
};

}  // namespace app::testing
