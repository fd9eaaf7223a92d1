#include "app/simulate_command.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "account/pref_manager.h"
#include "app/command_output.h"
#include "app/simulation.h"
#include "engine/log.h"
#include "table/game_dealer.h"
#include "table/rules/game_record.h"

namespace app {
namespace {

constexpr const char* WHO = "shortstud simulate";

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    stopSignal = signal;
}

// While it lives, SIGINT and SIGTERM ask the run to stop after the game in progress, so the
// output always ends with a whole record (a whole JSON line), not half of one.
class StopSignals {
  public:
    StopSignals() {
        stopSignal = 0;
        Catch(SIGINT, _oldInt);
        Catch(SIGTERM, _oldTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &_oldInt, nullptr);
        sigaction(SIGTERM, &_oldTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int Caught() const { return stopSignal; }

  private:
    static void Catch(int signal, struct sigaction& old) {
        sigaction(signal, nullptr, &old);
        // A signal the caller ignores (a job started in the background) stays ignored.
        if (old.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;  // a write in progress finishes
        sigaction(signal, &action, nullptr);
    }

    struct sigaction _oldInt {};
    struct sigaction _oldTerm {};
};

struct SimulateArgs {
    int games = 0;  // 0: until the table is over
    std::uint64_t seed = 1;
    bool eights = false;
    std::string rules = ZidoDizi::Settings::SEED_RULES;
    double step = 1.0 / 30.0;
    bool json = false;
    std::string record;  // a folder for each game's record; empty: none
};

// Writes each settled game's record as DIR/game-N.json, N its number in the run's output.
class RecordWriter {
  public:
    explicit RecordWriter(std::filesystem::path dir) : _dir(std::move(dir)) {}

    // False, with the reason said on stderr, when the folder cannot be made.
    bool Prepare() {
        std::error_code ec;
        std::filesystem::create_directories(_dir, ec);
        if (ec) return Fail("cannot make " + _dir.string() + ": " + ec.message());
        return true;
    }
    void Settled(const ZidoDizi::GameDealer& dealer) {
        ++_games;
        if (_failed) return;
        if (!dealer.RulesRecord()) {
            Fail("game " + std::to_string(_games) + " did not run through the table's rules");
            return;
        }
        auto record = *dealer.RulesRecord();
        record.game = _games;
        const auto path = _dir / ("game-" + std::to_string(_games) + ".json");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << ZidoDizi::Rules::RecordToText(record) << '\n';
        out.close();
        if (!out) Fail("cannot write " + path.string());
    }
    bool Failed() const { return _failed; }

  private:
    bool Fail(const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", WHO, why.c_str());
        _failed = true;
        return false;
    }

    std::filesystem::path _dir;
    int _games = 0;
    bool _failed = false;
};

// Exit status: 0 when the run ended; WRITE_FAILED when the results could not all be written;
// 128 + the signal's number (130, 143) when SIGINT or SIGTERM stopped it after a whole game.
int Run(const SimulateArgs& args) {
    engine::LogSinks::SetStderr(false);  // the game's diagnostics would drown the results
    const StopSignals signals;
    std::optional<RecordWriter> records;
    if (!args.record.empty()) {
        records.emplace(args.record);
        if (!records->Prepare()) return WRITE_FAILED;
    }
    Simulation sim({args.seed, args.eights, args.step,
                    [&records](ZidoDizi::GameDealer& dealer) {
                        if (records) records->Settled(dealer);
                    },
                    args.rules});
    std::map<std::string, int> byType;
    const auto start = std::chrono::steady_clock::now();
    int played = 0;
    GameRecord record;
    while (!signals.Caught() && (args.games <= 0 || played < args.games) && sim.NextGame(record)) {
        ++played;
        ++byType[std::string(ZidoDizi::Model::HandTypeName(record.winType))];
        std::string line = args.json ? engine::ToJsonText(record.ToJson()) : record.ToLine();
        line += '\n';
        if (!WriteAll(stdout, line)) return WriteFailed(WHO);
        if (records && records->Failed()) return WRITE_FAILED;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!args.json) {
        std::string summary = "games: " + std::to_string(played) + "\nhands by type:";
        for (const auto& [type, count] : byType)
            summary += " " + type + " " + std::to_string(count);
        char times[96];
        std::snprintf(times, sizeof times, "\nwall time: %.3f s\ngames per second: %.1f\n", seconds,
                      seconds > 0 ? played / seconds : 0.0);
        if (!WriteAll(stdout, summary + times)) return WriteFailed(WHO);
    }
    if (!FinishOutput(stdout, WHO)) return WRITE_FAILED;
    return signals.Caught() ? 128 + signals.Caught() : 0;
}

// Seeds are whole numbers of 64 bits, written in decimal. A general integer conversion would
// wrap "-1" round and clamp what does not fit, so two different seeds would play the same table.
std::string CheckSeed(std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return "Value " + text + " is not a seed: a whole number from 0 to " +
               std::to_string(std::numeric_limits<std::uint64_t>::max());
    return {};
}

// NaN compares false with both ends of a range, so it would pass a range check alone.
std::string CheckNumber(std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isnan(value)) return "Value " + text + " is not a number";
    return {};
}

}  // namespace

Command AddSimulateCommand(CLI::App& parser) {
    auto args = std::make_shared<SimulateArgs>();
    CLI::App* sub = parser.add_subcommand("simulate", "Play a single-player table headless");
    sub->add_option("--games", args->games, "Stop after this many games (default: table over)")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--seed", args->seed, "Seed of the table's random numbers (0 to 2^64-1)")
        ->check(CLI::Validator(CheckSeed, "SEED"));
    sub->add_flag("--eights", args->eights, "Play with the eights (28 cards)");
    sub->add_option("--rules", args->rules,
                    "The betting: seed (the table's own, the default) or standard (a raise "
                    "reopens the betting, side pots, checks)")
        ->check(
            CLI::IsMember({ZidoDizi::Settings::SEED_RULES, ZidoDizi::Settings::STANDARD_RULES}));
    sub->add_option("--step", args->step, "Seconds of game time per frame")
        ->check(CLI::Validator(CheckNumber, ""))
        ->check(CLI::Range(0.001, 1.0));
    sub->add_flag("--json", args->json, "One JSON object per game");
    sub->add_option("--record", args->record,
                    "Write each game's record to this folder as game-N.json (shortstud replay)");
    sub->footer(
        "SIGINT or SIGTERM stops the run after the game in progress (exit status 130 or 143); "
        "results that cannot be written give exit status 1.");
    return Command{sub, [args] { return Run(*args); }};
}

}  // namespace app
