// Online tables between processes: shortstud-server and `shortstud bot --server` clients on
// loopback. Whole games with filler players, a master killed in the middle of a turn, a lost
// connection, an invitation's room and seat. Every wait has a deadline; nothing sleeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../platform/net/api_http_server.h"
#include "../platform/net/starting_api.h"
#include "account/poker_backend_manager.h"
#include "account/resource_manager.h"
#include "app/game_config.h"
#include "app/game_start.h"
#include "bot_process.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/world.h"
#include "menu/main_menu_panel.h"
#include "menu/room_selection_panel.h"
#include "menu/ui_manager.h"
#include "platform/backend_service.h"
#include "platform/room_service.h"
#include "platform/table_client.h"
#include "session/game_manager.h"
#include "session/multi_player/level_manager.h"
#include "table/player.h"

namespace {

using namespace app::testing;
using namespace std::chrono_literals;

// Result lines of several clients for one game must be the same but for the bot's name.
Json WithoutBot(Json j) {
    j.erase("bot");
    return j;
}

// The relayed tables, run by their master client.
TEST_F(OnlineProcesses, ClientsAndFillersPlayWholeGamesAgreeAndAServerStopSendsThemToTheMenu) {
    auto StartBot = [this] { return std::ref(OnlineProcesses::StartBot({"--relayed"})); };
    BotProcess& first = StartBot();
    const Json seated = Seated(first);
    ASSERT_EQ(seated.value("master", false), true) << seated;
    const std::string room = seated["room"];
    // Alone, the first bot gets a filler player and a game under way before the others come.
    ASSERT_TRUE(first.WaitForEvent("turn")) << first.Err();
    BotProcess& second = StartBot();
    BotProcess& third = StartBot();
    std::set<std::string> botNames;
    for (BotProcess* bot : {&first, &second, &third}) {
        const Json s = Seated(*bot);
        EXPECT_EQ(s.value("room", ""), room) << s;
        botNames.insert(s.value("bot", ""));
    }
    ASSERT_EQ(botNames.size(), 3u);

    // Two whole games with all three at the table, seen by each of them.
    std::map<int, std::vector<Json>> byGame;
    auto playedByAll = [&](const Json& j) {
        if (!IsResult(j)) return false;
        const auto names = Names(j["balances"]);
        return std::all_of(botNames.begin(), botNames.end(),
                           [&](const std::string& n) { return names.contains(n); });
    };
    for (BotProcess* bot : {&first, &second, &third}) {
        ASSERT_TRUE(bot->WaitUntil([&](const std::vector<Json>& lines) {
            return std::count_if(lines.begin(), lines.end(), playedByAll) >= 2;
        })) << bot->Err();
    }
    for (BotProcess* bot : {&first, &second, &third})
        for (const Json& j : bot->Lines())
            if (IsResult(j)) byGame[j["game"].get<int>()].push_back(j);

    int together = 0;
    bool filler = false;
    for (const auto& [game, seen] : byGame) {
        SCOPED_TRACE("game " + std::to_string(game));
        for (const Json& j : seen) {
            EXPECT_EQ(j["room"], room);
            EXPECT_EQ(WithoutBot(j), WithoutBot(seen.front()));
        }
        if (seen.size() < 3 || !playedByAll(seen.front())) continue;
        ++together;
        const Json& balances = seen.front()["balances"];
        for (const auto& name : Names(balances)) filler = filler || !botNames.contains(name);
        // Every seat sat down with the stake's 5000 chips.
        EXPECT_EQ(Sum(balances), 5000 * static_cast<int>(balances.size()));
        EXPECT_FALSE(seen.front()["winners"].empty());
    }
    EXPECT_GE(together, 2);
    EXPECT_TRUE(filler) << "no filler player sat at the table";

    // The server goes away: each table screen shows its pop-up and goes back to the menu.
    _server->Signal(SIGTERM);
    for (BotProcess* bot : {&first, &second, &third}) {
        const auto gone = bot->WaitForEvent("disconnected");
        ASSERT_TRUE(gone) << bot->Err();
        EXPECT_EQ((*gone)["popup"], (Json{{"shown", true},
                                          {"title", "Network Error"},
                                          {"message", "Connection Disconnected!"}}));
        EXPECT_EQ((*gone)["scene"], "MainMenu");
        EXPECT_EQ(bot->WaitForExit(), 3);
        EXPECT_NE(bot->Err().find("lost the connection"), std::string::npos) << bot->Err();
    }
    EXPECT_EQ(_server->WaitForExit(), 0);
}

TEST_F(OnlineProcesses, AMasterKilledDuringATurnLeavesTheGameToTheOthersWithEveryChip) {
    auto StartBot = [this] { return std::ref(OnlineProcesses::StartBot({"--relayed"})); };
    BotProcess& master = StartBot();
    const Json seated = Seated(master);
    ASSERT_EQ(seated.value("master", false), true) << seated;
    BotProcess& second = StartBot();
    BotProcess& third = StartBot();
    const std::string masterName = seated["bot"];
    std::set<std::string> names = {masterName, Seated(second).value("bot", ""),
                                   Seated(third).value("bot", "")};
    ASSERT_EQ(names.size(), 3u);

    // The first turn of a game that all three play, as the master sees it.
    const auto turn = master.WaitFor([&](const Json& j) {
        if (j.value("event", "") != "turn") return false;
        const auto seats = Names(j["balances"]);
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& n) { return seats.contains(n); });
    });
    ASSERT_TRUE(turn) << master.Err();
    master.Signal(SIGKILL);
    EXPECT_EQ(master.WaitForExit(), 128 + SIGKILL);
    const int game = (*turn)["game"];
    const int chips = Sum((*turn)["balances"]) + (*turn)["pot"].get<int>();

    std::vector<Json> results;
    std::vector<int> takenAway;
    for (BotProcess* bot : {&second, &third}) {
        const auto result =
            bot->WaitFor([&](const Json& j) { return IsResult(j) && j["game"] == game; });
        ASSERT_TRUE(result) << bot->Err();
        results.push_back(*result);
        // What the master's seat held when it went, as this client last saw it.
        const auto left = bot->WaitFor([&](const Json& j) {
            return j.value("event", "") == "left" && j.value("player", "") == masterName;
        });
        ASSERT_TRUE(left) << bot->Err();
        takenAway.push_back((*left)["balance"]);
    }
    EXPECT_EQ(WithoutBot(results[0]), WithoutBot(results[1]));
    EXPECT_EQ(takenAway[0], takenAway[1]);
    EXPECT_FALSE(Names(results[0]["balances"]).contains(masterName)) << results[0];
    EXPECT_FALSE(results[0]["winners"].empty()) << results[0];
    // Chips at the table plus what the killed master took away: not one more or less.
    EXPECT_EQ(Sum(results[0]["balances"]) + takenAway[0], chips);

    // The new master goes on dealing: the next game ends alike on both.
    std::vector<Json> next;
    for (BotProcess* bot : {&second, &third}) {
        const auto result =
            bot->WaitFor([&](const Json& j) { return IsResult(j) && j["game"] == game + 1; });
        ASSERT_TRUE(result) << bot->Err();
        next.push_back(*result);
    }
    EXPECT_EQ(WithoutBot(next[0]), WithoutBot(next[1]));
}

TEST_F(OnlineProcesses, AnInvitationsRoomAndSeatAreHonouredWhenFree) {
    BotProcess& host = StartBot();
    const Json hosted = Seated(host);
    const std::string room = hosted["room"];
    EXPECT_EQ(hosted["seat"], 0);

    BotProcess& invited = StartBot({"--room", room, "--seat", "3"});
    const Json sat = Seated(invited);
    EXPECT_EQ(sat["room"], room);
    EXPECT_EQ(sat["seat"], 3);

    // The same seat again is taken now: the room still is honoured, the seat is another one.
    BotProcess& late = StartBot({"--room", room, "--seat", "3"});
    const Json other = Seated(late);
    EXPECT_EQ(other["room"], room);
    EXPECT_NE(other["seat"], 3);
    EXPECT_NE(other["seat"], 0);

    // A room that is not open: the table screen says so, and the bot says it had no seat.
    BotProcess& stale = StartBot({"--room", "room-0000000000000000", "--seat", "2"});
    const auto refused = stale.WaitForEvent("unavailable");
    ASSERT_TRUE(refused) << stale.Err();
    EXPECT_EQ((*refused)["popup"]["message"], "The table you were invited to is no longer open.");
    EXPECT_EQ((*refused)["popup"]["shown"], true);
    EXPECT_EQ(stale.WaitForExit(), 3);
    EXPECT_NE(stale.Err().find("no seat at the table"), std::string::npos) << stale.Err();

    for (BotProcess* bot : {&host, &invited, &late}) {
        bot->Signal(SIGTERM);
        EXPECT_EQ(bot->WaitForExit(), 128 + SIGTERM) << bot->Err();
    }
}

// A server still opening its database answers 503: the bot says it waits and asks again, and
// signs in once the answer comes, instead of giving up at the first one. (This backend knows
// little more than the sign-in, so the bot stops at the next step, for a reason of its own.)
TEST(StartingServer, TheBotWaitsWithAProgressLineInsteadOfFailingAtOnce) {
    auto api = std::make_shared<StartingApi>(2);
    ApiHttpServer server(api);
    const fs::path home = Scratch("starting");
    BotProcess bot({"--server", server.Url(), "--games", "1"}, home);
    EXPECT_EQ(bot.WaitForExit(), 3);
    const auto operations = api->Operations();
    ASSERT_GE(operations.size(), 4u) << bot.Err();
    EXPECT_EQ(std::vector<std::string>(operations.begin(), operations.begin() + 3),
              (std::vector<std::string>(3, "login/device")));
    EXPECT_NE(bot.Err().find("The game server at " + server.Url() +
                             " is starting (it answered 503); asking again for up to 30 s"),
              std::string::npos)
        << bot.Err();
    EXPECT_EQ(bot.Err().find("The server is starting; try again"), std::string::npos) << bot.Err();
    std::error_code ignored;
    fs::remove_all(home, ignored);
}

// A server whose operator offers stake levels of their own: the bots take their ids from the
// server's title data, not from the levels built into the game.
class OperatorLevels : public OnlineProcesses {
  protected:
    void WriteTitleData(const fs::path& folder) override {
        fs::create_directories(folder);
        std::ofstream(folder / "RoomInfos.json")
            << R"({"_roomInfos":[)"
            << R"({"_id":"practice","_name":"Practice","_chips":5000,"_minBet":100},)"
            << R"({"_id":"bronze","_name":"Bronze","_chips":5000,"_minBet":100},)"
            << R"({"_id":"jade","_name":"Jade Room","_chips":7000,"_minBet":200}]})";
    }
};

TEST_F(OperatorLevels, BotsSitAtTheServersOwnLevelsAndAreToldWhichThereAre) {
    BotProcess& jade = StartBot({"--stake", "jade", "--games", "1"});
    const auto result = jade.WaitFor(IsResult);
    ASSERT_TRUE(result) << jade.Err();
    // Every seat sat down with the jade level's chips, and the pot went back to them.
    const Json& balances = (*result)["balances"];
    EXPECT_EQ(Sum(balances), 7000 * static_cast<int>(balances.size())) << *result;
    EXPECT_EQ(jade.WaitForExit(), 0) << jade.Err();

    // A built-in level this server does not offer.
    BotProcess& gold = StartBot({"--stake", "gold"});
    EXPECT_EQ(gold.WaitForExit(), 2);
    EXPECT_NE(gold.Err().find("no stake level \"gold\" at " + _url +
                              "; the levels are practice, bronze, jade"),
              std::string::npos)
        << gold.Err();
}

// The game as `shortstud --server URL` sets it up, signed in as a guest, opens a table from the
// menu's Multiplayer; a bot of another process, asking for the same stake, sits down at it.
TEST_F(OnlineProcesses, TheGameOnAServerAndABotOfAnotherProcessMeetAtOneTable) {
    using namespace ZidoDizi;
    engine::LogSinks::SetStderr(false);
    engine::World world(3);
    engine::World::Scope scope(world);
    app::ConnectServices(world, (_data / "game").string(), _url);
    app::PrepareWorld(
        world, [](const std::string&, int, bool) { return app::GlyphMask{}; }, MAIN_MENU_SCENE);
    // Frames at twice real time while the network answers, as the bots run at their pace.
    using Clock = std::chrono::steady_clock;
    constexpr double DT = 1.0 / 30;
    auto until = [&](const std::function<bool()>& done) {
        const auto deadline = Clock::now() + WAIT;
        auto frame = Clock::now();
        while (!done() && Clock::now() < deadline) {
            world.Step(DT);
            frame += std::chrono::microseconds(static_cast<int>(DT / 2 * 1e6));
            std::this_thread::sleep_until(frame);
        }
        return done();
    };
    auto* backend = PokerBackendManager::Instance();
    ASSERT_NE(backend, nullptr);
    bool signedIn = false;
    backend->LogInAsGuest("Player One", [&](std::optional<BackendError> error) {
        EXPECT_FALSE(error) << error->ErrorMessage;
        signedIn = !error;
    });
    ASSERT_TRUE(until([&] { return signedIn; }));

    auto* menu = world.FindObjectOfType<Menu::MainMenuPanel>(true);
    auto* ui = Menu::UIManager::Instance();
    ASSERT_TRUE(menu && ui && ui->RoomSelectionPanel());
    menu->OnClickMultiPlayer();
    const auto levels = ResourceManager::RoomInfos();
    ASSERT_GT(levels.size(), 1u);
    ASSERT_TRUE(ui->RoomSelectionPanel()->RoomSelectedListener);
    ui->RoomSelectionPanel()->RoomSelectedListener(levels[1].Id());  // the bots' default stake
    auto driver = [] { return LevelManager::Instance(); };
    ASSERT_TRUE(until(
        [&] { return driver() && driver()->GetConnectionState() == ConnectionState::Connected; }));
    // A table the server deals.
    const std::string roomName = driver()->InvitationTable();
    ASSERT_FALSE(roomName.empty());

    BotProcess& bot = StartBot();
    std::optional<Json> seated;
    ASSERT_TRUE(until([&] { return (seated = bot.WaitForEvent("seated", 0ms)).has_value(); }))
        << bot.Err();
    EXPECT_EQ((*seated)["room"], roomName);
    EXPECT_EQ((*seated)["master"], false);
    const std::string botName = (*seated)["bot"];
    // The bot's seat is at the game's table too.
    EXPECT_TRUE(until([&] {
        for (auto* p : world.FindObjectsOfType<Player>())
            if (p->PlayerName() == botName && p->GetPlayerAdapter()) return true;
        return false;
    }));
    bot.Signal(SIGTERM);
    EXPECT_EQ(bot.WaitForExit(), 128 + SIGTERM);
    platform::TableClient::Install(world, nullptr);
    platform::RoomService::Install(world, nullptr);
    platform::BackendService::Install(world, nullptr);
    engine::LogSinks::SetStderr(true);
}

}  // namespace
