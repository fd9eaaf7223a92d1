// The shortstud program run as scripts run it, each run under a time limit: what bad arguments,
// a full disk, a missing font and a stop signal give in exit status, output and error text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"

namespace fs = std::filesystem;

namespace {

// Past this a run counts as hung: `timeout` kills it and the status is 137.
constexpr const char* TIME_LIMIT = "60";

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path Scratch() {
    // ctest runs tests side by side in separate processes: one folder per process.
    const fs::path dir = fs::temp_directory_path() / ("shortstud-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// The stop signals as a shell leaves them for a program it starts in the foreground.
void DefaultSignals() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

// Runs the program with `args`; standard output goes to `outPath` (a file of our own when
// empty), `env` is added to the environment.
Outcome Shortstud(const std::vector<std::string>& args, const std::string& input,
                  const std::string& outPath, const std::map<std::string, std::string>& env) {
    const fs::path dir = Scratch();
    std::ofstream(dir / "in", std::ios::binary) << input;
    const std::string out = outPath.empty() ? (dir / "out").string() : outPath;
    std::vector<std::string> argv = {"timeout", "--signal=KILL", TIME_LIMIT, SHORTSTUD_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        DefaultSignals();
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        const int in = ::open((dir / "in").c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> v;
        for (auto& a : argv) v.push_back(a.data());
        v.push_back(nullptr);
        ::execvp(v[0], v.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (outPath.empty()) run.out = ReadFile(dir / "out");
    run.err = ReadFile(dir / "err");
    return run;
}

// A fontconfig setup that knows only the fonts linked into `fonts` (none when it is empty).
std::string FontConfig(const std::string& name, const std::vector<std::string>& fonts) {
    const fs::path dir = Scratch() / name;
    fs::create_directories(dir / "fonts");
    for (const auto& font : fonts)
        if (!fs::exists(dir / "fonts" / fs::path(font).filename()))
            fs::create_symlink(font, dir / "fonts" / fs::path(font).filename());
    std::ofstream(dir / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
        << (dir / "fonts").string() << "</dir><cachedir>" << (dir / "cache").string()
        << "</cachedir></fontconfig>\n";
    return (dir / "fonts.conf").string();
}

TEST(CommandLine, TheHelpNamesTheDeveloperFlagAndWhatItsKeysDo) {
    const Outcome run = Shortstud({"--help"}, "", "", {});
    EXPECT_EQ(run.code, 0) << run.err;
    for (const char* piece :
         {"--developer", "S credits 30,000,000 chips", "M sends a test", "U cycles the presence"})
        EXPECT_NE(run.out.find(piece), std::string::npos) << piece << " in\n" << run.out;
}

TEST(CommandLine, BadArgumentsFullDisksAndMissingFontsGiveAClearErrorAndStatus) {
    std::string manyHands;
    for (int i = 0; i < 20000; ++i) manyHands += "As Kd 9h Tc 8s\n";
    const std::string noFonts = FontConfig("no-fonts", {});
    const std::string shot = (Scratch() / "shot.png").string();
    struct Case {
        std::vector<std::string> args;
        const char* input;
        const char* stdoutTo;  // "" for a file the test reads
        std::map<std::string, std::string> env;
        int code;
        const char* out;  // all of standard output, or nullptr for "not checked"
        const char* err;  // a piece of standard error ("" when nothing is expected)
    };
    const Case cases[] = {
        // Numbers that a plain conversion would take.
        {{"simulate", "--step", "nan"}, "", "", {}, 2, "", "--step: Value nan is not a number"},
        {{"simulate", "--step", "-nan"}, "", "", {}, 2, "", "--step: Value -nan is not a number"},
        {{"simulate", "--step", "inf"}, "", "", {}, 2, "", "--step: Value inf not in range"},
        {{"simulate", "--step", "0"}, "", "", {}, 2, "", "--step: Value 0 not in range"},
        {{"simulate", "--seed", "-1"},
         "",
         "",
         {},
         2,
         "",
         "--seed: Value -1 is not a seed: a whole number from 0 to 18446744073709551615"},
        {{"simulate", "--seed", "18446744073709551616"},
         "",
         "",
         {},
         2,
         "",
         "--seed: Value 18446744073709551616 is not a seed"},
        {{"simulate", "--seed", "99999999999999999999999"}, "", "", {}, 2, "", "is not a seed"},
        // Bots: a server's http address, one that answers, an invitation's room with its seat,
        // and only stake levels that exist.
        {{"bot", "--server", "ws://127.0.0.1:1"},
         "",
         "",
         {},
         2,
         "",
         "--server wants a shortstud-server's address, http://HOST:PORT"},
        {{"bot", "--server", "http://127.0.0.1:1", "--json"},
         "",
         "",
         {},
         3,
         "",
         "cannot sign in at http://127.0.0.1:1: Cannot reach the game server"},
        {{"bot", "--seat", "2"}, "", "", {}, 2, "", "--seat comes with an invitation's --room"},
        {{"bot", "--speed", "nan"}, "", "", {}, 2, "", "--speed: Value nan is not a number"},
        {{"bot", "--stake", "nowhere"}, "", "", {}, 2, "", "no stake level \"nowhere\""},
        // A folder that cannot keep the bots' device ids (it would be under a file).
        {{"bot", "--server", "http://127.0.0.1:1", "--device-folder", "/dev/null/devices"},
         "",
         "",
         {},
         2,
         "",
         "the device identifier cannot be written to /dev/null/devices/bot-1/device-id"},
        {{"simulate", "--seed", "7x"}, "", "", {}, 2, "", "--seed: Value 7x is not a seed"},
        {{"simulate", "--seed", "18446744073709551615", "--games", "1"},
         "",
         "",
         {},
         0,
         nullptr,
         ""},
        // Hands that hold a card twice.
        {{"hand", "As", "As"}, "", "", {}, 2, "", "shortstud hand: the card As is given twice"},
        {{"hand", "As", "Ah", "Ad", "Ac", "As"}, "", "", {}, 2, "", "the card As is given twice"},
        {{"hand", "--compare", "Kd Kd", "As Qs"},
         "",
         "",
         {},
         2,
         "",
         "first hand: the card Kd is given twice"},
        {{"hand", "--compare", "As Kd", "Qs 9h Qs"},
         "",
         "",
         {},
         2,
         "",
         "second hand: the card Qs is given twice"},
        {{"hand", "-"},
         "As Kd\nTc 8s tc\n",
         "",
         {},
         2,
         "HighCard 27 As | Kd\n",
         "line 2: the card Tc is given twice"},
        // Results that cannot be written: every write and the close are checked.
        {{"hand", "As", "Kd"},
         "",
         "/dev/full",
         {},
         1,
         nullptr,
         "shortstud hand: cannot write the results: No space left on device"},
        {{"hand", "--compare", "As", "Kd"},
         "",
         "/dev/full",
         {},
         1,
         nullptr,
         "cannot write the results"},
        {{"hand", "-"}, manyHands.c_str(), "/dev/full", {}, 1, nullptr, "cannot write the results"},
        {{"simulate", "--games", "3"},
         "",
         "/dev/full",
         {},
         1,
         nullptr,
         "shortstud simulate: cannot write the results: No space left on device"},
        {{"simulate", "--games", "40", "--json"},
         "",
         "/dev/full",
         {},
         1,
         nullptr,
         "shortstud simulate: cannot write the results"},
        // No font at all: the game says so instead of drawing a screen without words.
        {{"--screenshot", shot},
         "",
         "",
         {{"FONTCONFIG_FILE", noFonts}},
         1,
         nullptr,
         "shortstud: no font to draw texts with"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "'" + a + "' ";
        SCOPED_TRACE(shown + (*c.stdoutTo ? std::string(">") + c.stdoutTo : ""));
        const Outcome run = Shortstud(c.args, c.input, c.stdoutTo, c.env);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.out) {
            EXPECT_EQ(run.out, c.out);
        }
        if (*c.err) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
            // One clear line, not a second message for the same fault.
            EXPECT_EQ(run.err.find(c.err), run.err.rfind(c.err)) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
    EXPECT_FALSE(fs::exists(shot)) << "a screenshot was written without a font";
    fs::remove_all(Scratch());
}

// Reads what a child writes to `fd` until it closes; false when nothing came for `seconds`.
bool ReadSome(int fd, std::string& text, int seconds, std::size_t until = SIZE_MAX) {
    char buffer[65536];
    while (text.size() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) <= 0) return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return true;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

TEST(CommandLine, BotsAtOneTablePrintTheSameResultForEveryGame) {
    const Outcome run = Shortstud({"bot", "--bots", "3", "--games", "3", "--json"}, "", "", {});
    ASSERT_EQ(run.code, 0) << run.err;
    std::map<int, std::vector<engine::Json>> byGame;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto j = engine::ParseJson(line);
        ASSERT_TRUE(j && j->is_object()) << line;
        for (const char* key : {"game", "winners", "winType", "pot", "share", "balances", "room"})
            EXPECT_TRUE(j->contains(key)) << key;
        byGame[(*j)["game"].get<int>()].push_back(*j);
    }
    ASSERT_EQ(byGame.size(), 3u);
    std::string room;
    for (auto& [game, seen] : byGame) {
        SCOPED_TRACE("game " + std::to_string(game));
        ASSERT_EQ(seen.size(), 3u);
        std::set<std::string> bots;
        for (auto& j : seen) {
            bots.insert(j["bot"].get<std::string>());
            j.erase("bot");
            EXPECT_EQ(j, seen.front());
            int chips = 0;
            for (const auto& [name, balance] : j["balances"].items()) chips += balance.get<int>();
            EXPECT_EQ(chips, 3 * 5000);  // bronze seats of 5000, and not a chip lost
        }
        EXPECT_EQ(bots.size(), 3u);
        if (room.empty()) room = seen.front()["room"].get<std::string>();
        EXPECT_EQ(seen.front()["room"], room);
    }
}

// The cards of each run's first two games, as the table showed them at the settlements.
std::string FirstGamesCards(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"bot", "--games", "2", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome run = Shortstud(all, "", "", {});
    EXPECT_EQ(run.code, 0) << run.err;
    std::string cards;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (auto j = engine::ParseJson(line); j && j->contains("cards"))
            cards += (*j)["cards"].dump() + "\n";
    EXPECT_FALSE(cards.empty()) << run.out;
    return cards;
}

// A relayed table deals from its master's seed; a dealt one from the table service's own random
// source, which no seed reaches: two runs alike never deal alike.
TEST(CommandLine, BotRunsDealDifferentGamesUnlessARelayedTableIsGivenOneSeed) {
    const struct Case {
        const char* name;
        std::vector<std::string> first, second;
        bool same;
    } cases[] = {
        {"no seed", {"--relayed"}, {"--relayed"}, false},
        {"one seed", {"--relayed", "--seed", "5"}, {"--relayed", "--seed", "5"}, true},
        {"two seeds", {"--relayed", "--seed", "5"}, {"--relayed", "--seed", "6"}, false},
        {"a dealt table, one seed", {"--seed", "5"}, {"--seed", "5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = FirstGamesCards(c.first);
        const std::string second = FirstGamesCards(c.second);
        EXPECT_EQ(first == second, c.same) << first << "\n" << second;
    }
}

TEST(CommandLine, AStopSignalEndsSimulateAfterAWholeRecord) {
    // Seed 7 plays thousands of games, for seconds: the signal comes while it runs.
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            DefaultSignals();
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(SHORTSTUD_PROGRAM, SHORTSTUD_PROGRAM, "simulate", "--json", "--seed", "7",
                    "--step", "0.1", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        // A first block of output shows the games are being played.
        const bool started = ReadSome(out[0], text, 60, 1);
        ::kill(pid, signal);
        const bool ended = started && ReadSome(out[0], text, 60);
        if (!ended) ::kill(pid, SIGKILL);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(ended) << "simulate did not stop";
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping";
        EXPECT_EQ(WEXITSTATUS(status), code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n') << "the last record is cut";
        std::istringstream lines(text);
        std::string line;
        int records = 0;
        while (std::getline(lines, line)) {
            ++records;
            const auto json = engine::ParseJson(line);
            ASSERT_TRUE(json && json->is_object()) << "record " << records << ": " << line;
        }
        // The whole table plays thousands of games; stopping early shows the signal was heard.
        EXPECT_LT(records, 2000);
    }
}

}  // namespace
