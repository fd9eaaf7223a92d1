// Tables dealt by shortstud-server, played by `shortstud bot --server` processes whose table
// connections pass through a recording proxy in this process: every frame that reached a bot is
// read again here. No frame gives a client a card it may not see; two servers started alike deal
// different games; a seat dropped mid-hand is held for its account and, after the hold, freed
// with its chips. The tables' clock and the bots' run many times as fast as real time; every
// wait has a deadline, nothing sleeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/recording_proxy.h"
#include "bot_process.h"
#include "client_sight.h"

namespace {

using namespace app::testing;
using test_support::RecordedConnection;
using test_support::RecordingProxy;

constexpr int STAKE_CHIPS = 5000;  // a seat sits down at the bots' stake level with these

bool Is(const Json& frame, const char* type) {
    return frame.value("type", "") == type;
}

// What reached the clients through one proxy, read along as it comes: each connection's frames
// once, in order, through a ClientSight of its own. A connection is read only as far as a wait
// on it (or on all) needs, so that the next wait on it goes on from there.
class Watch {
  public:
    static constexpr std::size_t ANY = static_cast<std::size_t>(-1);
    // Sees each frame once, after the connection's sight has read it; true to stop there.
    using Match = std::function<bool(const Json& frame, const ClientSight& sight)>;

    explicit Watch(RecordingProxy& proxy) : _proxy(proxy) {}

    // Reads `connection` on (every connection, with ANY) until `match` takes a frame: which
    // connection, and the frame. At most `wait`.
    std::optional<std::pair<std::size_t, Json>> Until(std::size_t connection, const Match& match,
                                                      milliseconds wait = WAIT) {
        std::optional<std::pair<std::size_t, Json>> found;
        _proxy.WaitUntil(
            [&](const std::deque<RecordedConnection>& connections) {
                while (_read.size() < connections.size()) _read.emplace_back();
                for (std::size_t i = 0; i < connections.size(); ++i) {
                    if (connection != ANY && i != connection) continue;
                    Connection& mine = _read[i];
                    const auto& messages = connections[i].messages;
                    while (mine.next < messages.size()) {
                        const std::string& text = messages[mine.next++];
                        mine.sight.Read(text);
                        if (!match) continue;
                        const Json frame = engine::ParseJson(text).value_or(Json::object());
                        if (match(frame, mine.sight)) {
                            found.emplace(i, frame);
                            return true;
                        }
                    }
                }
                return false;
            },
            wait);
        return found;
    }

    // Everything that has come so far, on every connection.
    void ReadAll() { Until(ANY, nullptr, 0ms); }

    const ClientSight& Sight(std::size_t connection) const { return _read.at(connection).sight; }
    std::size_t Count() const { return _read.size(); }

    // The `nth` connection (from 0) signed in as `account`, waiting for it at most `wait`.
    std::optional<std::size_t> Of(const std::string& account, int nth = 0,
                                  milliseconds wait = WAIT) {
        std::optional<std::size_t> found;
        _proxy.WaitUntil(
            [&](const std::deque<RecordedConnection>& connections) {
                int seen = 0;
                for (std::size_t i = 0; i < connections.size(); ++i) {
                    if (connections[i].messages.empty()) continue;
                    const auto first = engine::ParseJson(connections[i].messages.front());
                    if (first && Is(*first, "signedIn") && first->value("user", "") == account &&
                        seen++ == nth) {
                        found = i;
                        return true;
                    }
                }
                return false;
            },
            wait);
        return found;
    }

    // Whatever was wrong with what reached the clients, one line each; empty when nothing was.
    std::string Faults() {
        ReadAll();
        const auto connections = _proxy.Connections();
        std::vector<std::string> faults;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            const std::string which = "connection " + std::to_string(i) + ": ";
            if (!connections[i].upgraded) faults.push_back(which + "no WebSocket");
            if (!connections[i].trouble.empty())
                faults.push_back(which + "unreadable: " + connections[i].trouble);
            if (i < _read.size())
                for (const auto& fault : _read[i].sight.Faults()) faults.push_back(which + fault);
        }
        // The first ones tell what went wrong; a leak in every deal would fill pages.
        constexpr std::size_t SHOWN = 10;
        std::string text;
        for (std::size_t i = 0; i < std::min(faults.size(), SHOWN); ++i) text += faults[i] + "\n";
        if (faults.size() > SHOWN)
            text += "and " + std::to_string(faults.size() - SHOWN) + " more\n";
        return text;
    }

  private:
    struct Connection {
        std::size_t next = 0;
        ClientSight sight;
    };
    RecordingProxy& _proxy;
    std::vector<Connection> _read;
};

// The dealt tables at `pace` times real time, the bots at the same speed.
class DealtProcesses : public OnlineProcesses {
  protected:
    explicit DealtProcesses(double pace, std::vector<std::string> settings = {}) {
        _speed = pace;
        _serverSettings = std::move(settings);
        _serverSettings.push_back("SHORTSTUD_TABLE_PACE=" + Number(pace));
    }

    void SetUp() override {
        OnlineProcesses::SetUp();
        if (HasFatalFailure()) return;
        _proxy = std::make_unique<RecordingProxy>(_port, "/tables");
        _watch = std::make_unique<Watch>(*_proxy);
    }

    // A bot whose table connection passes through the proxy.
    BotProcess& StartWatched(std::vector<std::string> extra = {}) {
        return StartBot(std::move(extra), _proxy->Url());
    }

    std::unique_ptr<RecordingProxy> _proxy;
    std::unique_ptr<Watch> _watch;
};

// Fifty times real time: twenty games take some twenty seconds.
class DealtCards : public DealtProcesses {
  protected:
    DealtCards() : DealtProcesses(50) {}
};

TEST_F(DealtCards, NoFrameToAnyClientOverTwentyGamesHoldsACardItMayNotSee) {
    // The standard betting goes to a showdown more often, where the hands still in are turned up.
    std::vector<BotProcess*> bots;
    for (int i = 0; i < 3; ++i) bots.push_back(&StartWatched({"--rules", "standard"}));
    std::set<std::string> tables;
    for (BotProcess* bot : bots) tables.insert(Seated(*bot).value("room", ""));
    EXPECT_EQ(tables.size(), 1u) << "the three bots sat at different tables";

    const auto twenty = _watch->Until(
        Watch::ANY, [](const Json&, const ClientSight& sight) { return sight.Settled() >= 20; });
    ASSERT_TRUE(twenty) << "no client saw twenty games; " << bots[0]->Err();
    EXPECT_EQ(_watch->Faults(), "");
    ASSERT_EQ(_watch->Count(), 3u);
    int showdowns = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const ClientSight& sight = _watch->Sight(i);
        // Each was dealt cards and saw games end: the checks had something to check.
        EXPECT_GT(sight.CardsSeen(), 0) << "connection " << i;
        EXPECT_GT(sight.Settled(), 0) << "connection " << i;
        showdowns = std::max(showdowns, sight.Showdowns());
    }
    RecordProperty("showdowns", showdowns);
}

// The round-1 cards of each of the first games a table dealt: the face-up ones, dealt to every
// seat from the same places of each deck whoever bets what, so they are the decks' own.
using Deals = std::map<int, std::multiset<std::string>>;

TEST(TwoServers, StartedAlikeTheyDealDifferentGames) {
    constexpr int GAMES = 3;
    const fs::path scratch = Scratch("alike");
    // Two data folders made alike, down to the realtime secret; the same settings.
    std::vector<StartedServer> servers;
    for (const char* name : {"one", "two"}) {
        const fs::path data = scratch / name;
        fs::create_directories(data);
        const fs::path secret = data / "realtime.secret";
        std::ofstream(secret) << std::string(64, 'a') << "\n";
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
        servers.push_back(StartServer(data, {"SHORTSTUD_TABLE_PACE=50"}));
        ASSERT_NE(servers.back().port, 0);
    }
    std::vector<Deals> dealt(2);
    std::vector<std::map<int, int>> seats(2);
    for (std::size_t s = 0; s < servers.size(); ++s) {
        RecordingProxy proxy(servers[s].port, "/tables");
        std::vector<std::string> args = {"--server", proxy.Url(), "--games", std::to_string(GAMES)};
        for (const auto& a : BotPace(50)) args.push_back(a);
        BotProcess bot(args, scratch);
        Watch watch(proxy);
        // Alone at its table, the bot gets a filler player.
        const auto played = watch.Until(0, [&](const Json& frame, const ClientSight& sight) {
            if (Is(frame, "gameStarted"))
                seats[s][sight.Game()] = static_cast<int>(frame["seats"].size());
            if (Is(frame, "cardDealt") && frame.value("round", -1) == 1)
                dealt[s][sight.Game()].insert(frame.value("card", Json()).dump());
            return sight.Settled() >= GAMES;
        });
        ASSERT_TRUE(played) << bot.Err();
        EXPECT_EQ(watch.Faults(), "");
    }
    for (int game = 1; game <= GAMES; ++game) {
        // Two seats in each game at each table: the same places of the decks.
        EXPECT_EQ(seats[0][game], 2) << "game " << game;
        EXPECT_EQ(seats[1][game], 2) << "game " << game;
        EXPECT_EQ(dealt[0][game].size(), 2u) << "game " << game;
    }
    // Decks drawn alike would deal these alike; drawn at random, all three agree once in some
    // hundred million runs.
    EXPECT_NE(dealt[0], dealt[1]) << ::testing::PrintToString(dealt[0]);
    servers.clear();
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

// Twenty times real time; a dropped seat is held 160 s of table time (8 s of real time), long
// enough for a bot process to start again and sign in.
class DroppedSeat : public DealtProcesses {
  protected:
    DroppedSeat() : DealtProcesses(20, {"SHORTSTUD_TABLE_HOLD_SECONDS=160"}) {}
};

TEST_F(DroppedSeat, ABotKilledMidHandComesBackToItsSeatAndAfterTheHoldItsChipsAreKept) {
    const std::vector<std::string> sameGuest = {"--device-folder", (_data / "devices").string()};
    BotProcess* dropped = &StartWatched(sameGuest);
    const Json first = Seated(*dropped);
    BotProcess& other = StartWatched();
    BotProcess& third = StartWatched();
    const Json seen = Seated(other);
    const Json thirdSeated = Seated(third);
    ASSERT_FALSE(HasFailure());
    const std::string table = first["room"], account = first["account"], name = first["bot"];
    const int seat = first["seat"], otherSeat = seen["seat"], thirdSeat = thirdSeated["seat"];
    EXPECT_EQ(seen["room"], table);
    EXPECT_EQ(thirdSeated["room"], table);
    const auto mine = _watch->Of(account);
    const auto theirs = _watch->Of(seen["account"]);
    const auto thirds = _watch->Of(thirdSeated["account"]);
    ASSERT_TRUE(mine && theirs && thirds);
    auto seatFrame = [seat](const Json& frame, const char* type) {
        return Is(frame, type) && frame.value("seat", -1) == seat;
    };

    // Killed on its turn, in a hand the other two are dealt into.
    const auto turn = _watch->Until(*mine, [&](const Json& frame, const ClientSight& s) {
        return seatFrame(frame, "turnStarted") && s.Seats()[otherSeat].inGame &&
               s.Seats()[thirdSeat].inGame;
    });
    ASSERT_TRUE(turn) << dropped->Err();
    dropped->Signal(SIGKILL);
    const ClientSight killed = _watch->Sight(*mine);
    EXPECT_EQ(dropped->WaitForExit(), 128 + SIGKILL);
    const auto& mySeat = killed.Seats()[seat];
    ASSERT_FALSE(mySeat.cards.empty());
    ASSERT_FALSE(mySeat.cards.front().is_null()) << "its own face-down card";

    // The others see the seat drop, on its turn still, with its balance.
    const auto drop = _watch->Until(*theirs, [&](const Json& frame, const ClientSight&) {
        return seatFrame(frame, "seatStatus");
    });
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->second["status"], "Disconnected");
    {
        const ClientSight& others = _watch->Sight(*theirs);
        EXPECT_EQ(others.Game(), killed.Game());
        EXPECT_EQ(others.Turn(), seat);
        EXPECT_EQ(others.Seats()[seat].balance, mySeat.balance);
        EXPECT_TRUE(others.Seats()[seat].inGame && !others.Seats()[seat].folded);
    }

    // Started again as the same guest within the hold: the same seat, its balance, and the
    // table as it is now, the hand in progress if it still runs.
    dropped = &StartWatched(sameGuest);
    const Json again = Seated(*dropped);
    EXPECT_EQ(again["account"], account);
    EXPECT_EQ(again["bot"], name);
    EXPECT_EQ(again["room"], table);
    EXPECT_EQ(again["seat"], seat);
    const auto back = _watch->Of(account, 1);
    ASSERT_TRUE(back);
    ASSERT_TRUE(_watch->Until(
        *back, [](const Json& frame, const ClientSight&) { return Is(frame, "snapshot"); }));
    {
        const ClientSight& sight = _watch->Sight(*back);
        EXPECT_EQ(sight.You(), seat);
        EXPECT_EQ(sight.Seats()[seat].balance, mySeat.balance);
        const bool sameHand = sight.Game() == killed.Game();
        RecordProperty("backInTheSameHand", sameHand ? "yes" : "no");
        if (sameHand) {
            // Its own cards, the face-down one too, as it had them; nothing more dealt to it since.
            EXPECT_EQ(sight.Seats()[seat].cards, mySeat.cards);
            EXPECT_EQ(sight.Seats()[seat].committed, mySeat.committed);
        } else {
            EXPECT_GT(sight.Game(), killed.Game());
        }
    }
    const auto connected = _watch->Until(*theirs, [&](const Json& frame, const ClientSight&) {
        return seatFrame(frame, "seatStatus");
    });
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->second["status"], "Connected");
    // Then it is dealt into the next game, its own face-down card with it.
    const int rejoined = _watch->Sight(*back).Game();
    EXPECT_TRUE(_watch->Until(*back, [&](const Json& frame, const ClientSight& s) {
        return seatFrame(frame, "cardDealt") && s.Game() > rejoined && frame["round"] == 0 &&
               frame.contains("card");
    })) << dropped->Err();

    // Killed again with chips in the pot, and not started again.
    const auto bet = _watch->Until(*back, [&](const Json& frame, const ClientSight& s) {
        return seatFrame(frame, "pot") && frame["committed"] > 0 && !s.Seats()[seat].folded;
    });
    ASSERT_TRUE(bet) << dropped->Err();
    dropped->Signal(SIGKILL);
    EXPECT_EQ(dropped->WaitForExit(), 128 + SIGKILL);

    // After the hold the others see the seat go with the chips they saw it hold (its bets may
    // still have won the pot, when the others folded before its turn ran out).
    long long balance = -1;
    const auto left = _watch->Until(*theirs, [&](const Json& frame, const ClientSight& s) {
        if (seatFrame(frame, "seatLeft")) return true;
        balance = s.Seats()[seat].balance;
        return false;
    });
    ASSERT_TRUE(left);
    EXPECT_EQ(left->second["balance"], balance);
    const auto closed = _server->WaitForLine(" of " + account + " cashed out with ");
    ASSERT_TRUE(closed);
    EXPECT_NE(closed->find("/" + table + ":"), std::string::npos) << *closed;
    EXPECT_NE(closed->find(" with " + std::to_string(balance) + " chips"), std::string::npos)
        << *closed;
    const auto gone = other.WaitFor([&](const Json& j) {
        return j.value("event", "") == "left" && j.value("player", "") == name;
    });
    ASSERT_TRUE(gone) << other.Err();
    EXPECT_EQ((*gone)["balance"], balance);

    // Every chip of the run: on the table as the others see it, plus what stood up with the
    // seats that left, is what sat down.
    EXPECT_EQ(_watch->Faults(), "");
    for (const auto i : {*theirs, *thirds}) {
        const ClientSight& sight = _watch->Sight(i);
        EXPECT_EQ(sight.OnTable() + sight.TakenAway(), sight.SatDown()) << "connection " << i;
        EXPECT_EQ(sight.SatDown(), STAKE_CHIPS * sight.SeatsSatDown()) << "connection " << i;
        EXPECT_GE(sight.TakenAway(), balance) << "connection " << i;
    }
}

}  // namespace
