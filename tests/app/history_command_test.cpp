// `shortstud history` against a server on loopback that kept one played hand of the install's
// guest: the hand comes out as text and as JSON, and a server that cannot be reached or does not
// know the install says so with exit status 3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/net/http_backend_service.h"
#include "server/server_app.h"
#include "services/backend/api.h"
#include "table/rules/computer_table.h"
#include "table/rules/record_bytes.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using namespace ZidoDizi::Rules;

// The server runs inside the test process, on a loopback port the system picks, and the command is
// entered through app::RunShortStud rather than launched as a program. No hand is played over the
// network: a ComputerTable plays a game, and its record goes straight into the server's backend
// under a guest's account id. Signing up comes first, because its reply supplies that id. The
// device id sent then is the one in the folder given to the command, which ties both to one guest.
// The caught output is compared with the game that was kept.
constexpr const char* DEVICE = "0123456789abcdef0123456789abcdef";

// The process id keeps test processes running at once apart. A second call with the same name in
// one process empties the folder the first one made.
fs::path Scratch(const std::string& what) {
    const fs::path dir = fs::temp_directory_path() /
                         ("shortstud-history-" + what + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct Run {
    int code = -1;
    std::string out;
};

// The command run in this process, its standard output caught in a file.
Run History(std::vector<std::string> args, const fs::path& dir) {
    args.insert(args.begin(), {"shortstud", "history"});
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so this comes after the insert above, which
    // moves them; args must not change again before the command returns.
    for (auto& a : args) argv.push_back(a.data());
    const fs::path outFile = dir / "out";
    // Text still buffered from earlier output would otherwise end up in the file.
    std::fflush(stdout);
    const int saved = ::dup(1);
    std::FILE* out = std::fopen(outFile.c_str(), "w");
    ::dup2(::fileno(out), 1);
    Run run;
    run.code = app::RunShortStud(static_cast<int>(argv.size()), argv.data());
    // Flushed while descriptor 1 is still the file; later, the rest of the output would go to the
    // real standard output and be missing from out.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(out);
    std::ifstream in(outFile);
    std::stringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

class HistoryCommand : public ::testing::Test {
  protected:
    fs::path data = Scratch("data");
    fs::path device = Scratch("device");
    std::unique_ptr<server::ServerApp> app;
    std::string url;

    void SetUp() override {
        engine::LogSinks::SetStderr(false);
        auto loaded = server::LoadConfig({"shortstud-server", "--listen", "127.0.0.1:0", "--data",
                                          data.string(), "--threads", "2"},
                                         [](const char*) -> const char* { return nullptr; });
        ASSERT_TRUE(loaded.config) << loaded.message;
        app = std::make_unique<server::ServerApp>(
            *loaded.config,
            [](const services::backend::BackendOptions& o) {
                return services::backend::CreateBackend(o);
            },
            [](const std::string&) {});
        app->Start();
        ASSERT_TRUE(app->WaitForBackend(std::chrono::seconds(20)));
        // The configuration asks for port 0, so the real port is known only from the started
        // server.
        url = "http://127.0.0.1:" + std::to_string(app->Endpoint().port());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a command reads it.
        std::ofstream(device / "device-id") << DEVICE << "\n";
    }
    void TearDown() override {
        // Null when SetUp stopped early or the test has already taken the server down itself.
        if (app) {
            app->Stop();
            app->Wait();
        }
        fs::remove_all(data);
        fs::remove_all(device);
        engine::LogSinks::SetStderr(true);
    }

    // The install's guest, made as the game makes it; its account id.
    std::string SignUpGuest() {
        engine::World world;
        engine::World::Scope scope(world);
        platform::net::HttpBackendService service(world, {url});
        std::optional<platform::BackendResult> got;
        service.Send("login/device",
                     {{"titleId", "ShortStud"}, {"deviceId", DEVICE}, {"createAccount", true}},
                     [&](const platform::BackendResult& r) { got = r; });
        EXPECT_TRUE(service.WaitIdle(10000));
        world.Step(0.016);
        EXPECT_TRUE(got && got->Ok());
        // An empty id stands for a failed sign-up; ASSERT cannot be used here, as it needs a
        // function returning void.
        return got ? got->reply.value("playerId", "") : "";
    }

    // One game of a computer table kept as the guest's at seat 0; the game played.
    PlayedGame KeepOneHand(const std::string& account) {
        ComputerTable table({TableConfig{RuleSet::Seed, 100, 20 * SECOND, false},
                             {"You", "AI - 1", "AI - 2", "AI - 3", "AI - 4"},
                             5000,
                             7});
        PlayedGame game;
        EXPECT_TRUE(table.NextGame(game));
        services::backend::HandRow row;
        // Every kept hand has this same time, so among several only the ids can show their order.
        row.time = 1798000000;
        row.table = "t-1";
        row.stake = "100";
        row.rules = "seed";
        row.eights = false;
        row.pot = game.settled.pot;
        row.record = RecordToBytes(game.record);
        // Only the guest's seat gets a row; the four computer players have no account to keep the
        // hand for.
        row.seats.push_back({account, 0, 0, true, game.settled.showdown, false, ""});
        EXPECT_TRUE(app->Backend()->RecordHand(row));
        return game;
    }
};

TEST_F(HistoryCommand, PrintsTheGuestsKeptHandAsTextAndAsJson) {
    const PlayedGame game = KeepOneHand(SignUpGuest());
    const auto text = History({"--server", url, "--device-folder", device.string()}, device);
    ASSERT_EQ(text.code, 0) << text.out;
    EXPECT_EQ(text.out.rfind("Short Stud Hand #", 0), 0u) << text.out;
    // Seats count from 0 in the record and from 1 in the text: seats[0] is printed as "Seat 1".
    EXPECT_NE(text.out.find("Seat 1: You (" + std::to_string(game.record.seats[0].balance) +
                            " in chips)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Total pot " + std::to_string(game.settled.pot)), std::string::npos)
        << text.out;

    const auto json = History(
        {"--server", url, "--device-folder", device.string(), "--format", "json", "--last", "3"},
        device);
    ASSERT_EQ(json.code, 0);
    // Each hand is one line of JSON, so the first line alone must parse; the newline count below
    // is the number of hands.
    const auto reply = engine::ParseJson(json.out.substr(0, json.out.find('\n')));
    ASSERT_TRUE(reply) << json.out;
    EXPECT_EQ(reply->value("pot", -1LL), game.settled.pot);
    EXPECT_FALSE(reply->value("steps", Json::array()).empty());
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << "one hand kept";
}

TEST_F(HistoryCommand, ReadsPastTheServersPageNewestFirst) {
    const std::string account = SignUpGuest();
    for (int i = 0; i < 55; ++i) KeepOneHand(account);
    const auto run = History(
        {"--server", url, "--device-folder", device.string(), "--format", "json", "--last", "52"},
        device);
    ASSERT_EQ(run.code, 0);
    std::istringstream lines(run.out);
    std::vector<long long> ids;
    for (std::string line; std::getline(lines, line);)
        ids.push_back(engine::ParseJson(line).value_or(Json::object()).value("id", 0LL));
    ASSERT_EQ(ids.size(), 52u);
    // Strictly smaller, so a hand given twice where two pages meet fails as well: ids 9, 8, 8
    // break at the third.
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i], ids[i - 1]) << i;
}

TEST_F(HistoryCommand, AServerThatCannotBeReachedOrDoesNotKnowTheInstallIsTrouble) {
    // No guest was made for this install: the command makes none either.
    EXPECT_EQ(History({"--server", url, "--device-folder", device.string()}, device).code, 3);
    app->Stop();
    app->Wait();
    // With app empty, TearDown does not stop the server again; url still names the port it had.
    app.reset();
    EXPECT_EQ(History({"--server", url, "--device-folder", device.string()}, device).code, 3);
}

}  // namespace
