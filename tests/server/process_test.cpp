// The shortstud-server binary itself: start, sign-in, stop, and what a SIGKILL leaves behind.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "relay_server.h"
#include "server_harness.h"
#include "server_process.h"

namespace server::testing {
namespace {

using boost::beast::http::verb;
using Json = nlohmann::json;

// Starts the real server binary as a child process and judges it by its replies, its log lines and
// its exit status. A test usually launches a ServerProcess with these arguments, asks it for the
// port, since port 0 leaves the choice to the system, and waits for "database open" before the
// first request. SignInGuest then gives the ticket that Bearer turns into a header for player
// calls. At the end a signal stops the process, and the log and the data folder can be looked at.
// The kill test runs the same steps on SQLite and on PostgreSQL.
std::vector<std::string> ServerArgs(const std::filesystem::path& data) {
    return {"--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "2"};
}

std::string Bearer(const std::string& ticket) {
    return "Bearer " + ticket;
}

// Signs in the device as a guest and returns the reply.
Json SignInGuest(Client& client, const std::string& deviceId) {
    auto reply = client.Request1(
        verb::post, "/api/login/device",
        Json{{"titleId", "shortstud"}, {"deviceId", deviceId}, {"createAccount", true}}.dump(),
        {{"Content-Type", "application/json"}});
    // A failed sign-in gives a null value, so callers check for "ticket" first and get a test
    // failure instead of a parse error.
    if (!reply || reply->status != 200) return {};
    return Json::parse(reply->body);
}

// Follows one guest from sign-in to an open table, then stops the server while that table is still
// in use.
TEST(ServerProcessTest, StartsSignsInAGuestAndStopsOnSigterm) {
    auto data = TempFolder("process") / "data";  // made by the server
    ServerProcess server(ServerArgs(data));
    auto port = server.Port();
    ASSERT_TRUE(port);
    // The port is open before the database is, and an API call in between would be answered with
    // 503.
    ASSERT_TRUE(server.WaitForLine("database open"));

    Client client(*port);
    auto health = client.Request1(verb::get, "/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    auto signIn = SignInGuest(client, "device-one");
    ASSERT_TRUE(signIn.contains("ticket")) << signIn.dump();
    EXPECT_TRUE(signIn["newlyCreated"].get<bool>());
    std::string ticket = signIn["ticket"];
    auto info =
        client.Request1(verb::post, "/api/player/info", "{}", {{"Authorization", Bearer(ticket)}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200);
    // The ticket has to lead back to the player that the sign-in named.
    EXPECT_EQ(Json::parse(info->body)["playerId"], signIn["playerId"]);
    auto token = client.Request1(verb::post, "/api/realtime/token", R"({"appId":"rooms"})",
                                 {{"Authorization", Bearer(ticket)}});
    ASSERT_TRUE(token);
    EXPECT_EQ(token->status, 200);
    std::string realtimeToken = Json::parse(token->body)["token"];

    // The backend's token opens the room relay on the same port; a table is open at the stop.
    std::string playerId = signIn["playerId"];
    // Connects to the same port as the HTTP client: the relay takes over its connection from the
    // public listener.
    RawRelayClient rooms(*port);
    rooms.Send(services::rooms::Connect{
        "2.0", "one", services::rooms::AuthValues{playerId, playerId, realtimeToken}});
    auto lobby = rooms.Until<services::rooms::JoinedLobby>();
    ASSERT_TRUE(lobby);
    // The relay's first message has to confirm the player id that was sent with the token, before
    // the lobby is joined.
    EXPECT_EQ(lobby->front(), services::rooms::ServerMessage{services::rooms::Connected{playerId}});
    rooms.Send(services::rooms::CreateRoom{"", {}});
    ASSERT_TRUE(rooms.Until<services::rooms::JoinedRoom>());
    auto metrics = client.Request1(verb::get, "/metrics");
    ASSERT_TRUE(metrics);
    // Shows that the relay reports to the same metrics as the HTTP side. The newline pins the
    // value to 1.
    EXPECT_NE(metrics->body.find("shortstud_relay_rooms 1\n"), std::string::npos);

    // The open table must not delay the end: the relay's connection is closed and the process
    // still exits with 0.
    server.Signal(SIGTERM);
    EXPECT_TRUE(rooms.ClosedByServer());
    EXPECT_EQ(server.WaitForExit(), 0);
    // Taken after the exit, so the lines written while stopping are searched for the two secrets
    // as well.
    auto log = server.Log();
    for (const auto& line : log) {
        EXPECT_EQ(line.find(ticket), std::string::npos) << line;
        EXPECT_EQ(line.find(realtimeToken), std::string::npos) << line;
    }
    EXPECT_TRUE(server.WaitForLine("POST /api/login/device 200 "));
    // The generated secret is kept for the next start, readable by the server's user only.
    struct stat info2 {};
    ASSERT_EQ(::stat((data / "realtime.secret").c_str(), &info2), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info2.st_mode & 0777, 0600u);
}

// Walks through a social sign-in with the built-in test network: list the identities, get an
// access token for one, and sign in with it. The stop is by SIGINT here, which has to end as
// cleanly as SIGTERM.
TEST(ServerProcessTest, SignsInWithTheStandInNetworkAndStopsOnSigint) {
    auto data = TempFolder("process-social");
    ServerProcess server(ServerArgs(data), {"SHORTSTUD_SOCIAL_PROVIDER=standin"});
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    // The server has to say in its log that this network is on, so that it can't be left enabled
    // unnoticed.
    EXPECT_TRUE(server.WaitForLine("the STAND-IN social network is for tests only"));
    Client client(*port);
    auto people = client.Request1(verb::post, "/api/standin/identities", "{}");
    ASSERT_TRUE(people);
    ASSERT_EQ(people->status, 200);
    EXPECT_EQ(Json::parse(people->body)["identities"][0]["id"], "alice");
    auto token = client.Request1(verb::post, "/api/standin/token", R"({"identityId":"alice"})");
    ASSERT_TRUE(token);
    ASSERT_EQ(token->status, 200);
    std::string accessToken = Json::parse(token->body)["accessToken"];
    auto signIn = client.Request1(
        verb::post, "/api/login/social",
        Json{{"titleId", "shortstud"}, {"accessToken", accessToken}, {"createAccount", true}}
            .dump());
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->status, 200) << signIn->body;

    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitForExit(), 0);
    // The social access token is a secret like the ticket and must stay out of the log.
    for (const auto& line : server.Log()) EXPECT_EQ(line.find(accessToken), std::string::npos);
}

// The counterpart of the test above: without the environment setting the social operations must
// lead nowhere.
TEST(ServerProcessTest, ADefaultServerHasNoSocialNetwork) {
    auto data = TempFolder("process-no-social");
    ServerProcess server(ServerArgs(data));
    auto port = server.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(server.WaitForLine("database open"));
    EXPECT_TRUE(server.WaitForLine("social sign-in: none"));
    Client client(*port);
    // A real ticket goes with all the requests, so a refusal can't be put down to a missing
    // sign-in.
    std::string ticket = SignInGuest(client, "device-no-social")["ticket"];
    const std::string socialSignIn =
        Json{{"titleId", "shortstud"}, {"accessToken", "any"}, {"createAccount", true}}.dump();
    struct Case {
        std::string operation;
        std::string body;
        int status;
        std::string code;
    };
    const Case cases[] = {
        {"standin/identities", "{}", 404, "NotFound"},
        {"standin/token", R"({"identityId":"alice"})", 404, "NotFound"},
        {"login/social", socialSignIn, 403, "NoSocialNetwork"},
        {"link/social", R"({"accessToken":"any"})", 403, "NoSocialNetwork"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        auto reply = client.Request1(verb::post, "/api/" + c.operation, c.body,
                                     {{"Authorization", Bearer(ticket)}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        auto error = Json::parse(reply->body)["error"];
        EXPECT_EQ(error["code"], c.code);
        if (c.code == "NoSocialNetwork") {
            EXPECT_EQ(error["message"], "No social network is configured on this server.");
        }
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitForExit(), 0);
}

// Failures that come from the machine and not from the settings end with status 1 and a line
// naming the address or folder at fault.
TEST(ServerProcessTest, WhatKeepsItFromStartingIsSaidAndItExitsWithOne) {
    boost::asio::io_context io;
    // Binds a port and keeps it for the whole test, so that "in use" is certain and doesn't depend
    // on a guessed number.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string inUse = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    auto folder = TempFolder("process-start");
    // The temporary stream is closed at the end of this statement, so the file exists before a
    // server starts. A path that goes on below a plain file can't be created by anybody.
    std::ofstream(folder / "a-file") << "not a folder\n";
    const std::string underAFile = (folder / "a-file" / "data").string();
    auto data = [&](const char* name) { return (folder / name).string(); };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {"a port in use",
         {"--listen", inUse, "--data", data("one")},
         "cannot listen on " + inUse + ": Address already in use"},
        {"an address not on this machine",
         {"--listen", "192.0.2.1:0", "--data", data("two")},
         "cannot listen on 192.0.2.1:0: Cannot assign requested address"},
        {"a metrics port in use",
         {"--listen", "127.0.0.1:0", "--metrics-listen", inUse, "--data", data("three")},
         "cannot listen on " + inUse + ": Address already in use"},
        {"a data folder that cannot be made",
         {"--listen", "127.0.0.1:0", "--data", underAFile},
         "cannot use the data folder " + underAFile + ": Not a directory"},
        // Not even root may write there.
        {"a data folder it cannot write",
         {"--listen", "127.0.0.1:0", "--data", "/proc"},
         "cannot use the data folder /proc: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServerProcess server(c.args);
        EXPECT_EQ(server.WaitForExit(), 1);
        // The process has ended, so a wait of zero is enough to look through what it wrote.
        EXPECT_TRUE(server.WaitForLine(c.said, std::chrono::milliseconds(0)));
        // Matters most for the metrics port: the public address was free, and still the server
        // must not announce that it is listening.
        EXPECT_FALSE(server.WaitForLine("listening on", std::chrono::milliseconds(0)));
    }
}

// A wrong configuration exits with 2, which sets it apart from the 1 of a failed start. Asking for
// help is a success.
TEST(ServerProcessTest, RefusesABadConfigAndAnswersHelp) {
    ServerProcess help({"--help"});
    EXPECT_EQ(help.WaitForExit(), 0);
    EXPECT_TRUE(help.WaitForLine("--listen"));

    // No "--data" is given, and the server must say so rather than pick a folder by itself.
    ServerProcess noData({"--listen", "127.0.0.1:0"});
    EXPECT_EQ(noData.WaitForExit(), 2);
    EXPECT_TRUE(noData.WaitForLine("data folder is not set"));

    auto data = TempFolder("process-bad");
    ServerProcess badSecret(ServerArgs(data), {"SHORTSTUD_REALTIME_SECRET=tooshort"});
    EXPECT_EQ(badSecret.WaitForExit(), 2);
    // The error may name the setting but must not repeat its value, which could be a real secret
    // with a typing mistake.
    EXPECT_FALSE(badSecret.WaitForLine("tooshort", std::chrono::milliseconds(0)));
}

// Signs in, writes a statistic, is killed the moment the write is acknowledged, starts again on
// the same storage and reads the statistic back.
void StatisticSurvivesSigkill(const std::filesystem::path& data, std::vector<std::string> extra) {
    auto args = ServerArgs(data);
    // Both starts use these same arguments, which is what makes the second server find the first
    // one's storage.
    args.insert(args.end(), extra.begin(), extra.end());
    // A new value between 100000 and 999999 for each run, so a number left in a lasting database
    // by an earlier run is very unlikely to pass for this one.
    std::mt19937_64 random(std::random_device{}());
    const long long chips = 100000 + static_cast<long long>(random() % 900000);
    {
        ServerProcess server(args);
        auto port = server.Port();
        ASSERT_TRUE(port);
        ASSERT_TRUE(server.WaitForLine("database open"));
        Client client(*port);
        auto signIn = SignInGuest(client, "durable-device");
        ASSERT_TRUE(signIn.contains("ticket")) << signIn.dump();
        // The inner braces matter: "statistics" must be a list holding one object, and with one
        // pair fewer it would become the object itself.
        auto write =
            client.Request1(verb::post, "/api/player/statistics",
                            Json{{"statistics", {{{"name", "Chips"}, {"value", chips}}}}}.dump(),
                            {{"Authorization", Bearer(signIn["ticket"])}});
        ASSERT_TRUE(write);
        ASSERT_EQ(write->status, 200) << write->body;
        // SIGKILL can't be caught, so the server gets no chance to write anything on its way out.
        // What it has confirmed with a 200 must be in the storage already.
        server.Signal(SIGKILL);
        // The status follows the shell's convention for a death by signal: 128 + 9 is 137.
        EXPECT_EQ(server.WaitForExit(), 128 + SIGKILL);
    }
    ServerProcess again(args);
    auto port = again.Port();
    ASSERT_TRUE(port);
    ASSERT_TRUE(again.WaitForLine("database open"));
    Client client(*port);
    auto signIn = SignInGuest(client, "durable-device");
    ASSERT_TRUE(signIn.contains("ticket"));
    // The account itself has survived too: the same device finds it and doesn't get a new one.
    EXPECT_FALSE(signIn["newlyCreated"].get<bool>());
    auto info = client.Request1(verb::post, "/api/player/info", "{}",
                                {{"Authorization", Bearer(signIn["ticket"])}});
    ASSERT_TRUE(info);
    ASSERT_EQ(info->status, 200);
    auto statistics = Json::parse(info->body)["statistics"];
    // -1 is outside the range of values written, so a missing statistic fails the comparison
    // below.
    long long seen = -1;
    for (const auto& s : statistics)
        if (s["name"] == "Chips") seen = s["value"];
    EXPECT_EQ(seen, chips) << info->body;
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(), 0);
}

TEST(ServerProcessTest, AnAcknowledgedStatisticSurvivesSigkillOnSqlite) {
    StatisticSurvivesSigkill(TempFolder("durable-sqlite"), {});
}

TEST(ServerProcessTest, AnAcknowledgedStatisticSurvivesSigkillOnPostgres) {
    const auto database = PostgresTestDatabase();
    // As in the ledger tests, a missing PostgreSQL address is a failure and not a skip.
    ASSERT_FALSE(database.empty());
    // The data folder is still passed along with the database address, because ServerArgs sets it
    // for either engine.
    StatisticSurvivesSigkill(TempFolder("durable-postgres"), {"--database", database});
}

}  // namespace
}  // namespace server::testing
