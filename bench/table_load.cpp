// Load on the dealt tables of the shortstud-server binary, on ONE server thread, over loopback
// WebSocket (/tables): tables of five bots at one stake, each bot thinking on its turn for a time
// drawn uniformly from 50-150 ms (--pace fast) or 2-6 s (--pace person), then acting as the
// table's players do: mostly a call (a check when there is nothing to call), sometimes a bet,
// rarely a fold.
//
// The figure is the time from an action's send to the moment all five clients of its table have
// it (actionTaken), over a window (--seconds, 30) after a warm-up (--warmup, 5 s) that starts once
// every table has dealt. Per point (a number of tables) it prints p50/p99/max, the server's CPU
// share of one core over the window (/proc/PID/stat), its resident memory per client, the clients
// dropped, the actions refused, and the verdict: HELD when p99 < 50 ms, no client dropped, no
// action refused and the server under 95% of its core.
//
//   table_load [--pace fast|person] [--tables N[,N...]|max] [--seconds S] [--warmup S]
//              [--workers W] [--ramp S] [--rules seed|standard] [--stake ID] [--seed S]
//              [--server-binary PATH]
//
// Each point has a fresh server (bench/child_server.h, --threads 1) with its own accounts: guests
// made over HTTP as the game makes them (bot_accounts.h). The bots run in --workers forked
// processes, each one asio loop on one thread (table_load_bots.h); they share their counts with
// this process through shared memory (table_load_state.h). The tables connect and sit one after
// another over --ramp (15 s), so that their games run at different moments as a real crowd's do.
// The server pings each connection after 15 s without a frame from it, on the connection's own
// timer; the report counts the pings the clients heard per second of the window.
// Every client is a descriptor on both sides: `max` is the most tables the hard limit
// (`ulimit -Hn`) leaves room for, and every process raises its limit to it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bot_accounts.h"
#include "child_server.h"
#include "load_report.h"
#include "table_load_bots.h"
#include "table_load_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SEATS = 5;
// Descriptors the server needs besides its clients: the listener, the database, epoll, its log.
constexpr int SERVER_DESCRIPTORS = 64;
constexpr int SIGN_UP_CONNECTIONS = 16;
// How long each step before the window may take before the point is given up.
constexpr auto STEP_LIMIT = std::chrono::seconds(300);
// The held bar.
constexpr double HELD_P99_MS = 50;
constexpr double HELD_CPU = 0.95;
constexpr double SERVER_PING_SECONDS = 15;

struct Settings {
    bool person = false;
    std::vector<int> tables;
    int seconds = 30;
    int warmup = 5;
    int workers = 8;
    bool standardRules = false;
    std::string stake = "practice";
    std::uint32_t seed = 1;
    double rampSeconds = SERVER_PING_SECONDS;
    std::string serverBinary;  // empty: this build's
};

struct Result {
    int tables = 0;
    int clients = 0;
    double p50 = 0, p99 = 0, max = 0;
    std::uint64_t actions = 0;
    double cpu = 0;
    double kibPerClient = 0;
    std::uint64_t dropped = 0, refused = 0;
    std::string failure;  // a step that did not finish, or seats that went wrong
    bool Held() const {
        return failure.empty() && actions > 0 && p99 < HELD_P99_MS && dropped == 0 &&
               refused == 0 && cpu < HELD_CPU;
    }
};

int MaxTables() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return static_cast<int>((static_cast<long long>(limit.rlim_max) - SERVER_DESCRIPTORS) / SEATS);
}

std::vector<int> TableList(const std::string& text) {
    std::vector<int> tables;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        tables.push_back(item == "max" ? MaxTables() : std::max(1, std::atoi(item.c_str())));
    return tables;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Waits until `done` or the step's limit; false when the limit came first.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = Clock::now() + STEP_LIMIT;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double MetricValue(const std::string& lines, const std::string& name) {
    const auto at = lines.find("  " + name + " ");
    return at == std::string::npos ? 0 : std::atof(lines.c_str() + at + name.size() + 3);
}

std::vector<pid_t> StartWorkers(const Settings& settings,
                                const std::vector<bench::BotAccount>& accounts, int tables,
                                unsigned short port, bench::TableLoadState& state) {
    std::vector<pid_t> workers;
    const int count = std::min(settings.workers, tables);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int w = 0; w < count; ++w) {
        const int first = tables * w / count;
        const int last = tables * (w + 1) / count;
        bench::WorkerPlan plan;
        plan.worker = w;
        plan.port = port;
        plan.accounts = accounts.data() + static_cast<std::size_t>(first) * SEATS;
        plan.tables = last - first;
        plan.firstTable = first;
        plan.allTables = tables;
        plan.rampSeconds = settings.rampSeconds;
        plan.stake = settings.stake;
        plan.standardRules = settings.standardRules;
        plan.thinkMinMs = settings.person ? 2000 : 50;
        plan.thinkMaxMs = settings.person ? 6000 : 150;
        plan.seed = settings.seed + static_cast<std::uint32_t>(w);
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("cannot fork a worker");
        if (pid == 0) ::_exit(bench::RunBotWorker(plan, state));
        workers.push_back(pid);
    }
    return workers;
}

void StopWorkers(const std::vector<pid_t>& workers, bench::TableLoadState& state) {
    state.stopping = true;
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (pid_t pid : workers) {
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// The server pings a connection 15 s after the last frame it read from it (each read re-arms the
// connection's own timer), so only quiet clients hear pings, each at its own moment.
void PrintPings(const bench::TableLoadState& state, int seconds) {
    std::uint64_t total = 0;
    std::uint32_t least = UINT32_MAX, most = 0;
    for (int s = 0; s < seconds; ++s) {
        const auto n = state.pings[static_cast<std::size_t>(s)].load();
        total += n;
        least = std::min(least, n);
        most = std::max(most, n);
    }
    std::printf(
        "  keep-alive pings the clients heard (after %.0f s quiet): %llu in the window, %u to %u "
        "a second\n",
        SERVER_PING_SECONDS, static_cast<unsigned long long>(total), least, most);
}

Result RunPoint(const Settings& settings, int tables, int point) {
    Result result;
    result.tables = tables;
    result.clients = tables * SEATS;
    std::printf("%s pace, %d tables (%d clients), %s rules at %s:\n",
                settings.person ? "person" : "fast", tables, result.clients,
                settings.standardRules ? "standard" : "seed", settings.stake.c_str());
    // The per-address limit on connections that have not signed in yet would refuse a ramp of
    // thousands from one address; raised for this run only.
    bench::ChildServer server("table-load", {"SHORTSTUD_MAX_UNAUTHENTICATED_PER_ADDRESS=100000"},
                              settings.serverBinary);
    std::printf("  server pid %d\n", static_cast<int>(server.Pid()));
    std::fflush(stdout);
    if (!bench::WaitUntilServing(server.Port(), 60)) {
        result.failure = "the server did not open its database";
        return result;
    }
    auto signUpStart = Clock::now();
    std::vector<bench::BotAccount> accounts;
    try {
        accounts = bench::SignUpBots(
            server.Port(), result.clients, SIGN_UP_CONNECTIONS,
            "table-load-" + std::to_string(::getpid()) + "-" + std::to_string(point) + "-");
    } catch (const std::exception& e) {
        result.failure = std::string("the accounts could not be made: ") + e.what();
        return result;
    }
    const double signUp = Seconds(Clock::now() - signUpStart);
    std::printf("  accounts: %d guests signed up with their tokens in %.1f s (%.0f a second)\n",
                result.clients, signUp, result.clients / signUp);
    const long before = server.ResidentKiB();

    bench::SharedTableLoadState state;
    const auto connectStart = Clock::now();
    const auto workers = StartWorkers(settings, accounts, tables, server.Port(), *state);
    const int workerCount = static_cast<int>(workers.size());
    auto finish = [&](std::string failure) {
        result.failure = std::move(failure);
        StopWorkers(workers, *state);
        return result;
    };
    if (!WaitFor([&] { return state->signedIn + state->connectFailed == result.clients; }))
        return finish("the clients did not all connect");
    const double connect = Seconds(Clock::now() - connectStart);
    if (!WaitFor([&] { return state->seatTurn == workerCount; }))
        return finish("the tables were not all seated");
    const double seat = Seconds(Clock::now() - connectStart);
    if (!WaitFor([&] { return state->tablesDealing == state->tablesSeated; }))
        return finish("the tables did not all deal");
    const double deal = Seconds(Clock::now() - connectStart);
    std::printf(
        "  %d signed in (%d could not connect) after %.1f s, %d tables seated after %.1f s "
        "(%d mis-seated), all dealing after %.1f s\n",
        state->signedIn.load(), state->connectFailed.load(), connect, state->tablesSeated.load(),
        seat, state->misSeated.load(), deal);
    const long seated = server.ResidentKiB();

    std::this_thread::sleep_for(std::chrono::seconds(settings.warmup));
    const auto metrics0 = bench::MetricsLines(server.Port(), "shortstud_tables_");
    const double cpu0 = server.CpuSeconds();
    std::vector<double> workerCpu0;
    for (pid_t pid : workers) workerCpu0.push_back(bench::ProcessCpuSeconds(pid));
    const auto windowStart = Clock::now();
    state->windowStart = bench::SteadyMicros();
    state->measuring = true;
    std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
    state->measuring = false;
    const double window = Seconds(Clock::now() - windowStart);
    result.cpu = (server.CpuSeconds() - cpu0) / window;
    double busiest = 0;
    for (std::size_t w = 0; w < workers.size(); ++w)
        busiest = std::max(busiest, bench::ProcessCpuSeconds(workers[w]) - workerCpu0[w]);
    const long loaded = server.ResidentKiB();
    const auto metrics = bench::MetricsLines(server.Port(), "shortstud_tables_");

    const auto& latency = state->latency;
    result.actions = latency.Count();
    result.p50 = latency.QuantileMs(0.50);
    result.p99 = latency.QuantileMs(0.99);
    result.max = latency.MaxMs();
    result.dropped = state->dropped.load() + static_cast<std::uint64_t>(state->connectFailed);
    result.refused = state->refused;
    result.kibPerClient = static_cast<double>(loaded - before) / result.clients;
    if (state->misSeated > 0 || state->strangers > 0 || state->tablesSeated < tables)
        result.failure = "the tables were not five bots each";

    std::printf(
        "  window %.1f s after a %d s warm-up: %llu actions sent (%llu calls or checks, %llu bets "
        "or raises, %llu folds), %llu heard by all five: p50 %.2f ms, p99 %.2f ms, max %.1f ms\n",
        window, settings.warmup,
        static_cast<unsigned long long>(state->calls + state->bets + state->folds),
        static_cast<unsigned long long>(state->calls.load()),
        static_cast<unsigned long long>(state->bets.load()),
        static_cast<unsigned long long>(state->folds.load()),
        static_cast<unsigned long long>(result.actions), result.p50, result.p99, result.max);
    std::printf(
        "  server: CPU %.1f%% of a core; frames %.0f/s in, %.0f/s out; memory %ld KiB without "
        "clients, %ld KiB seated, %ld KiB in play: %.1f KiB per client\n",
        100 * result.cpu,
        (MetricValue(metrics, "shortstud_tables_frames_received_total") -
         MetricValue(metrics0, "shortstud_tables_frames_received_total")) /
            window,
        (MetricValue(metrics, "shortstud_tables_frames_sent_total") -
         MetricValue(metrics0, "shortstud_tables_frames_sent_total")) /
            window,
        before, seated, loaded, result.kibPerClient);
    std::printf(
        "  clients dropped %llu, actions refused %llu, turns timed out %llu, seats taken by "
        "others (fillers) %d\n",
        static_cast<unsigned long long>(result.dropped),
        static_cast<unsigned long long>(result.refused),
        static_cast<unsigned long long>(state->timedOut.load()), state->strangers.load());
    std::printf(
        "  generator: %d worker processes, the busiest at %.1f%% of a core, its loop late "
        "by %.1f ms at most\n",
        workerCount, 100 * busiest / window,
        static_cast<double>(state->maxLagMicros.load()) / 1000);
    PrintPings(*state, settings.seconds);
    std::printf("  server metrics at the end of the window:\n%s", metrics.c_str());
    StopWorkers(workers, *state);
    return result;
}

Settings Parse(int argc, char** argv) {
    Settings settings;
    std::string tables;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--pace") settings.person = value == "person";
        if (key == "--tables") tables = value;
        if (key == "--seconds")
            settings.seconds =
                std::clamp(std::atoi(value.c_str()), 1, bench::TableLoadState::MAX_WINDOW_SECONDS);
        if (key == "--warmup") settings.warmup = std::max(0, std::atoi(value.c_str()));
        if (key == "--workers") settings.workers = std::max(1, std::atoi(value.c_str()));
        if (key == "--rules") settings.standardRules = value == "standard";
        if (key == "--stake") settings.stake = value;
        if (key == "--seed") settings.seed = static_cast<std::uint32_t>(std::atoll(value.c_str()));
        if (key == "--server-binary") settings.serverBinary = value;
        if (key == "--ramp") settings.rampSeconds = std::max(0.0, std::atof(value.c_str()));
    }
    if (tables.empty()) tables = settings.person ? "1000,max" : "250,500,1000,1500";
    settings.tables = TableList(tables);
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    bench::RaiseDescriptorLimit();
    const Settings settings = Parse(argc, argv);
    std::vector<Result> results;
    for (std::size_t p = 0; p < settings.tables.size(); ++p) {
        results.push_back(RunPoint(settings, settings.tables[p], static_cast<int>(p)));
        const auto& r = results.back();
        std::printf("  verdict: %s%s%s\n\n", r.Held() ? "HELD" : "NOT HELD",
                    r.failure.empty() ? "" : ": ", r.failure.c_str());
        std::fflush(stdout);
    }
    std::printf("%-7s %-7s %-8s %8s %8s %8s %6s %11s %8s %8s  %s\n", "pace", "tables", "clients",
                "p50 ms", "p99 ms", "max ms", "CPU %", "KiB/client", "dropped", "refused",
                "verdict");
    for (const auto& r : results)
        std::printf("%-7s %-7d %-8d %8.2f %8.2f %8.1f %6.1f %11.1f %8llu %8llu  %s\n",
                    settings.person ? "person" : "fast", r.tables, r.clients, r.p50, r.p99, r.max,
                    100 * r.cpu, r.kibPerClient, static_cast<unsigned long long>(r.dropped),
                    static_cast<unsigned long long>(r.refused), r.Held() ? "HELD" : "NOT HELD");
    return 0;
}
