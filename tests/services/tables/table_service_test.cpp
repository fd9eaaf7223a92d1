/*
 * Runs the whole service through the harness and checks what clients are sent, what the bank is
 * told and what the rules hold afterwards. The first tests follow seats from sitting down to
 * standing up: fillers, matchmaking, refusals, drops and cancelled tables. Longer runs then look
 * for leaked cards, lost chips and runs that differ. The last group watches the bank through
 * buy-ins, a settled hand and forged frames. Where a test does not tick, nothing that waits for
 * the clock, such as a filler or a deal, can come in between.
 */
#include "services/tables/table_service.h"

#include <gtest/gtest.h>

#include <set>

#include "table_harness.h"

namespace services::tables::test {
namespace {

using ZidoDizi::Rules::SECOND;

TEST(TableService, ALonePlayerGetsAFillerAndTheGameStarts) {
    TableServiceConfig config;
    config.fillers = {{"Rhea", "local/4"}};
    Harness h(config);
    h.Connect(1, "ann");
    h.Sit(1);
    ASSERT_EQ(h.Of(1, "snapshot").size(), 1u);
    EXPECT_EQ(h.Of(1, "snapshot")[0]["you"], 0);
    // The last tick of this run is at 2.9 seconds, so the wait is not over yet. The next run
    // begins with the tick at 3.0 and goes on to 3.4, and the filler has to sit down in it.
    h.RunFor(3 * SECOND);
    EXPECT_EQ(h.Of(1, "seatJoined").size(), 1u) << "only its own seat before the wait is over";
    h.RunFor(SECOND / 2);
    ASSERT_EQ(h.Of(1, "seatJoined").size(), 2u);
    EXPECT_EQ(h.Of(1, "seatJoined")[1]["seat"], 1);
    EXPECT_EQ(h.Of(1, "seatJoined")[1]["balance"], 5000);
    // The filler sits as a filler user of the config, picture and all, as a person would.
    EXPECT_EQ(h.Of(1, "seatJoined")[1]["name"], "Rhea");
    EXPECT_EQ(h.Of(1, "seatJoined")[1]["avatarUrl"], "local/4");
    EXPECT_EQ(h.Of(1, "seatJoined")[0]["avatarUrl"], "pictures/ann");
    EXPECT_EQ(h.Of(1, "tablePhase").back()["phase"], "starting");
    // Ticks up to 8.4 seconds, at least five seconds after the filler sat down and still before
    // the deal. The last run, up to 9.4, must bring it.
    h.RunFor(5 * SECOND);
    EXPECT_TRUE(h.Of(1, "gameStarted").empty()) << "the countdown, then the reset pause";
    h.RunFor(SECOND);
    ASSERT_EQ(h.Of(1, "gameStarted").size(), 1u);
    EXPECT_EQ(h.Of(1, "gameStarted")[0]["seats"], engine::Json::parse("[0,1]"));
}

TEST(TableService, WhenThePeopleAreGoneTheFillersStandUpAndTheTableCloses) {
    Harness h;
    h.Connect(1, "ann");
    h.Sit(1);
    // Long enough for a filler to sit down but too short for a deal, so both seats still hold
    // their full 5000 when ann leaves.
    h.RunFor(4 * SECOND);
    ASSERT_EQ(h.Of(1, "seatJoined").size(), 2u);
    h.Send(1, {{"type", "leave"}});
    h.RunFor(SECOND);
    // The person's seat closes before the filler's, and the checks below depend on that order.
    ASSERT_EQ(h.closed.size(), 2u);
    EXPECT_EQ(h.closed[0].account, "ann");
    EXPECT_TRUE(h.closed[1].filler);
    EXPECT_EQ(h.closed[1].chips, 5000);
    EXPECT_EQ(h.service.TableCount(), 0u);
}

// The leave itself closes the table, before any tick, and only the table it left.
TEST(TableService, TheLastPersonsLeaveClosesItsTableAtOnce) {
    Harness h;
    h.Connect(1, "ann");
    h.Connect(2, "bob");
    h.Sit(1, "bronze");
    h.Sit(2, "silver");
    // Tables are named t1, t2 and so on in the order they open, which other tests rely on as well.
    ASSERT_TRUE(h.service.Table("t1") && h.service.Table("t2"));
    h.Send(1, {{"type", "leave"}});
    EXPECT_EQ(h.service.Table("t1"), nullptr);
    EXPECT_NE(h.service.Table("t2"), nullptr);
    // No tick has run, so no filler sat at t1 and ann's is the only seat there to close.
    ASSERT_EQ(h.closed.size(), 1u);
    EXPECT_EQ(h.closed[0].account, "ann");
    EXPECT_EQ(h.closed[0].chips, 5000);
    h.Send(2, {{"type", "chat"}, {"text", "still here"}});
    EXPECT_EQ(h.service.TableCount(), 1u) << "a frame at a table with a person keeps it";
}

TEST(TableService, MatchmakingKeepsKindsApart) {
    struct Sitting {
        std::string stake;
        bool eights;
        std::string rules;
        std::string table;
    };
    // Clients 1, 2, 7, 8 and 9 fill the five seats of t1, so client 10, who asks for the same
    // kind, has to open t5. Client 6 goes back to t2, although tables of other kinds were opened
    // after it.
    const Sitting sittings[] = {
        {"bronze", true, "seed", "t1"},  {"bronze", true, "seed", "t1"},
        {"bronze", false, "seed", "t2"}, {"bronze", true, "standard", "t3"},
        {"silver", true, "seed", "t4"},  {"bronze", false, "seed", "t2"},
        {"bronze", true, "seed", "t1"},  {"bronze", true, "seed", "t1"},
        {"bronze", true, "seed", "t1"},  {"bronze", true, "seed", "t5"},
    };
    Harness h;
    ClientId c = 1;
    // No tick runs in this loop; a filler sitting down would take a seat and shift the later
    // matches.
    for (const auto& s : sittings) {
        h.Connect(c, "player" + std::to_string(c));
        h.Sit(c, s.stake, s.eights, s.rules);
        EXPECT_EQ(h.service.TableOf(c).value_or("none"), s.table) << "client " << c;
        ++c;
    }
    // The stake decides both figures: silver has a minimum bet of 500 and a seat brings 25000,
    // against 100 and 5000 for bronze.
    const auto& t4 = *h.service.Table("t4");
    EXPECT_EQ(t4.Rules().config.minBet, 500);
    EXPECT_EQ(t4.Rules().seats[0].balance, 25000);
}

TEST(TableService, OneAccountOneSeatPerTable) {
    Harness h;
    h.Connect(1, "ann");
    h.Connect(2, "ann");
    h.Connect(3, "bob");
    h.Sit(1);
    // t1 has room and is of the right kind, so only the account already sitting there can send
    // this client to a new table.
    h.Sit(2);
    EXPECT_EQ(h.service.TableOf(1).value_or(""), "t1");
    EXPECT_EQ(h.service.TableOf(2).value_or(""), "t2") << "the same account is matched elsewhere";
    h.Sit(1);
    EXPECT_EQ(h.Of(1, "error").back()["reason"], "you already sit at a table; leave it first");
    // Client 2 gives up t2 first, so that the refusal of its join can only be about its account
    // sitting in t1 and not about a table of its own.
    h.Send(2, {{"type", "leave"}});
    h.Send(2, {{"type", "join"}, {"table", "t1"}});
    EXPECT_EQ(h.Of(2, "error").back()["reason"], "you already sit at this table");
    h.Send(3, {{"type", "join"}, {"table", "t1"}, {"seat", 3}});
    EXPECT_EQ(h.service.TableOf(3).value_or(""), "t1") << "an invitation seats a friend";
    EXPECT_EQ(h.Of(3, "snapshot").back()["you"], 3) << "in the seat it offered";
    h.Send(3, {{"type", "leave"}});
    h.Send(3, {{"type", "join"}, {"table", "t99"}});
    EXPECT_EQ(h.Of(3, "error").back()["reason"], "no such table");
}

TEST(TableService, BadInputIsRefusedToItsSenderOnly) {
    Harness h;
    h.Connect(1, "ann");
    h.Connect(2, "bob");
    h.Sit(1, "bronze", true, "standard");
    h.Sit(2, "bronze", true, "standard");
    // Wait for ann's first turn.
    int annSeat = 0;
    // Nobody answers turns in this wait, so a turn of bob's that comes first can only run out.
    // Both the rules and the latest turnStarted frame must name ann's seat before the cases begin.
    ASSERT_TRUE(h.RunUntil([&] {
        auto turns = h.Of(1, "turnStarted");
        return !turns.empty() && h.TableOf(1).Rules().game.current == annSeat &&
               turns.back()["seat"] == annSeat;
    }));
    const std::string big(2000, ' ');
    struct Case {
        ClientId from;
        std::string frame;
        std::string reason;
    };
    // The clock stands still through all of these, so ann's twelve frames arrive at one instant
    // and the default burst has to admit them. Bob's two are well formed and are refused only
    // because the turn is ann's.
    const Case cases[] = {
        {1, "{", "not JSON"},
        {1, big, "too big"},
        {1, R"({"type":"shuffle"})", "unknown kind"},
        {1, R"({"type":"bet","amount":100,"seat":1})", "unknown member \"seat\""},
        {1, R"({"type":"bet"})", "missing member"},
        {1, R"({"type":"bet","amount":"a lot"})", "must be a number"},
        {1, R"({"type":"bet","amount":-500})", "more than nothing"},
        {1, R"({"type":"bet","amount":150.5})", "whole number"},
        {1, R"({"type":"bet","amount":99999999999999})", "more chips than a table holds"},
        {1, R"({"type":"bet","amount":50})", "a bet is at least 100"},
        {1, R"({"type":"rise","amount":100})", "no bet to raise"},
        {1, R"({"type":"bet","amount":2000000000})", ""},
        {2, R"({"type":"call"})", "it is not your turn"},
        {2, R"({"type":"fold"})", "it is not your turn"},
    };
    for (const auto& c : cases) {
        // A copy, since auto drops the reference. With a reference the comparison at the end of
        // the loop would hold the rules against themselves and could not fail.
        const auto before = h.TableOf(1).Rules();
        const std::size_t annFrames = h.Count(1), bobFrames = h.Count(2);
        h.service.Receive(c.from, c.frame);
        const ClientId other = c.from == 1 ? 2 : 1;
        const std::size_t senderBefore = c.from == 1 ? annFrames : bobFrames;
        // One frame more for the sender and, below, none for the other client: a refusal must not
        // reach the rest of the table.
        ASSERT_EQ(h.Count(c.from), senderBefore + 1) << c.frame;
        const auto& error = h.frames[c.from].back();
        EXPECT_EQ(error["type"], "error") << c.frame;
        EXPECT_NE(error["reason"].get<std::string>().find(c.reason), std::string::npos)
            << c.frame << " -> " << error["reason"];
        EXPECT_EQ(h.Count(other), c.from == 1 ? bobFrames : annFrames) << c.frame;
        EXPECT_EQ(h.TableOf(1).Rules(), before) << c.frame;
    }
    // After the time-out the seat's command comes too late.
    h.RunFor(21 * SECOND);
    h.Send(1, {{"type", "call"}});
    EXPECT_EQ(h.frames[1].back()["type"], "error");
}

TEST(TableService, AFloodIsCutOffAtTheBurst) {
    TableServiceConfig config;
    // The sit takes one of the five and four chat lines take the rest, so six of the ten lines are
    // refused. All are sent at one instant, so the count does not depend on how fast room for more
    // comes back.
    config.frameBurst = 5;
    Harness h(config);
    h.Connect(1, "ann");
    h.Connect(2, "bob");
    h.Sit(1);
    h.Sit(2);
    const std::size_t bobFrames = h.Count(2);
    for (int i = 0; i < 10; ++i) h.Send(1, {{"type", "chat"}, {"text", "spam"}});
    EXPECT_EQ(h.Of(1, "error").size(), 6u) << "its sit and four lines fit the burst";
    EXPECT_EQ(h.Of(1, "error").back()["reason"], "too many frames; slow down");
    h.RunFor(SECOND);
    EXPECT_EQ(h.Of(2, "chat").size(), 4u);
    // The limit is kept per client: ann's flood costs bob nothing, and he is not told of her
    // refusals.
    EXPECT_TRUE(h.Of(2, "error").empty());
    EXPECT_GT(h.Count(2), bobFrames);
}

TEST(TableService, ADroppedSeatIsHeldAndTakenBack) {
    Harness h;
    h.Connect(1, "ann");
    h.Connect(2, "bob");
    h.Sit(1);
    h.Sit(2);
    // With two seats, four dealt cards make two rounds, so there are hands on the table for the
    // snapshot to show later.
    ASSERT_TRUE(h.RunUntil([&] { return h.Of(1, "cardDealt").size() >= 4; }));
    h.service.Disconnect(1);
    ASSERT_EQ(h.Of(2, "seatStatus").size(), 1u);
    EXPECT_EQ(h.Of(2, "seatStatus")[0],
              engine::Json::parse(R"({"type":"seatStatus","seat":0,"status":"Disconnected"})"));
    h.RunFor(5 * SECOND);
    // Connecting with the same account is enough to get the seat back. No sit or join is sent, and
    // the client id is a new one, so the seat is found by account.
    h.Connect(3, "ann");
    const auto snapshots = h.Of(3, "snapshot");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0]["you"], 0);
    const auto& rules = h.TableOf(3).Rules();
    const auto& own = snapshots[0]["seats"][0];
    EXPECT_EQ(own["balance"], rules.seats[0].balance);
    ASSERT_TRUE(rules.Running());
    EXPECT_EQ(own["cards"][0]["card"], rules.seats[0].cards[0].ToJson())
        << "its own face-down card again";
    // Bob's first card is listed but without its face, while ann's own first card, checked above,
    // carries it.
    EXPECT_FALSE(snapshots[0]["seats"][1]["cards"][0].contains("card"));
    EXPECT_EQ(snapshots[0]["seats"][1]["avatarUrl"], "pictures/bob");
    EXPECT_EQ(h.Of(2, "seatStatus").back()["status"], "Connected");
    // A held seat stays bought in, so nothing may have been cashed out during the drop.
    EXPECT_TRUE(h.closed.empty());
}

TEST(TableService, AfterTheHoldTheSeatStandsUpWithItsChips) {
    TableServiceConfig config;
    config.holdTime = 10 * SECOND;
    Harness h(config);
    h.Connect(1, "ann");
    h.Connect(2, "bob");
    h.Sit(1);
    h.Sit(2);
    ASSERT_TRUE(h.RunUntil([&] { return !h.Of(1, "turnStarted").empty(); }));
    h.service.Disconnect(1);
    // The clock still stands at the tick that ended the wait, so this is the exact time of the
    // drop.
    const Micros dropped = h.now;
    ASSERT_TRUE(h.RunUntil([&] { return !h.closed.empty(); }));
    // At least, not exactly: a seat with bets in a running game may be cashed out only when that
    // game ends, which can be later than the end of the hold.
    EXPECT_GE(h.now, dropped + 10 * SECOND);
    EXPECT_EQ(h.closed[0].account, "ann");
    EXPECT_FALSE(h.closed[0].filler);
    ASSERT_FALSE(h.Of(2, "seatLeft").empty());
    // What the table is told and what the bank gets back have to be the same sum.
    EXPECT_EQ(h.Of(2, "seatLeft")[0]["balance"], h.closed[0].chips);
    h.Connect(3, "ann");
    EXPECT_TRUE(h.Of(3, "snapshot").empty()) << "the seat is gone";
}

// The server stopping ends every table at once. Whenever it comes (between games, mid-hand, after
// a seat walked away from its bets) every chip leaves through SeatClosed: each seat's balance and
// its bets in a running game go back, none is lost, and each client is told what it left with.
TEST(TableService, CancellingEveryTableReturnsEveryBet) {
    struct Case {
        const char* when;
        bool midHand;
        bool oneWalksAway;
    };
    const Case cases[] = {
        {"while seats wait", false, false},
        {"mid-hand", true, false},
        {"mid-hand after a seat stood up from its bets", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        Harness h;
        for (ClientId id = 1; id <= 3; ++id) {
            h.Connect(id, "p" + std::to_string(id));
            h.Sit(id);
        }
        Players players{h, {1, 2, 3}, 0};
        if (c.midHand) {
            // Waits until each seat in the game has chips in the pot, so that a bet lost in the
            // cancelling would show in the sums below, whoever made it.
            ASSERT_TRUE(h.RunUntil([&] {
                players.Answer();
                const auto& rules = h.TableOf(1).Rules();
                if (!rules.Running()) return false;
                for (const auto& seat : rules.seats)
                    if (seat.inGame && seat.committed == 0) return false;
                return true;
            }));
        }
        Chips walkerOwed = 0;
        if (c.oneWalksAway) {
            // Read before the leave, because afterwards p3 has no seat to look up.
            const auto& seat = h.TableOf(3).Rules().seats[h.TableOf(3).SeatOf("p3")];
            walkerOwed = seat.balance + seat.committed;
            h.Send(3, {{"type", "leave"}});
            EXPECT_TRUE(h.closed.empty()) << "its stay ends with the game its bets are in";
        }
        Chips closedBefore = 0;
        for (const auto& s : h.closed) closedBefore += s.chips;
        const Chips onTables = h.service.ChipsOnTables();
        std::map<std::string, Chips> owed;  // a seat's balance and its bets, by account
        // This reference is good only until CancelAll removes the table, so what each seat should
        // get is worked out into owed beforehand.
        const auto& rules = h.TableOf(1).Rules();
        const bool running = rules.Running();
        for (ClientId id = 1; id <= 3; ++id) {
            const std::string account = "p" + std::to_string(id);
            const int seat = h.TableOf(1).SeatOf(account);
            // The walker has given up its seat and is left out of owed; its chips are checked on
            // their own further down.
            if (seat == NO_SEAT) continue;
            // Committed chips stay on a seat after its game has settled, so they count only while
            // a game is running. Otherwise bets that were already paid out would be owed a second
            // time.
            owed[account] = rules.seats[seat].balance + (running ? rules.seats[seat].committed : 0);
        }
        const std::size_t before = h.closed.size();

        h.service.CancelAll("the server is stopping");

        Chips closed = 0;
        for (const auto& s : h.closed) closed += s.chips;
        // With three bronze seats this comes to 15000 in each case. When p3 has walked away, its
        // chips are part of the sum although it no longer has a seat.
        EXPECT_EQ(closed - closedBefore, onTables) << "every chip on the table went back";
        EXPECT_EQ(h.service.TableCount(), 0u);
        EXPECT_EQ(h.service.ChipsOnTables(), 0);
        for (std::size_t i = before; i < h.closed.size(); ++i) {
            const auto& s = h.closed[i];
            if (owed.contains(s.account)) {
                EXPECT_EQ(s.chips, owed[s.account]) << s.account;
            }
        }
        // The walker left before the cancelling, so only clients 1 and 2 are still at the table to
        // be told.
        for (ClientId id = 1; id <= (c.oneWalksAway ? 2 : 3); ++id) {
            const auto told = h.Of(id, "tableClosed");
            ASSERT_EQ(told.size(), 1u) << id;
            EXPECT_EQ(told[0]["balance"], owed["p" + std::to_string(id)]);
            EXPECT_EQ(h.service.TableOf(id), std::nullopt);
        }
        if (c.oneWalksAway) {
            std::vector<Chips> walker;
            for (const auto& s : h.closed)
                if (s.account == "p3") walker.push_back(s.chips);
            // Its balance and its bets came back in one cash-out when the game was called off.
            EXPECT_EQ(walker, std::vector<Chips>{walkerOwed});
        }
        // Nothing runs afterwards: a tick deals nothing.
        const std::size_t frames = h.Count(1);
        h.RunFor(10 * SECOND);
        EXPECT_EQ(h.Count(1), frames);
    }
}

// Every card a client is sent is the true card, and a face-down card reaches another seat's
// client only when the showdown turns it up, and never for a seat that folded.
void CheckWhatEachViewerSaw(const Harness& h, ClientId viewer) {
    // Until a snapshot says which seat is the viewer's, no card counts as its own.
    int seat = NO_SEAT;
    std::set<int> folded;
    const auto& frames = h.frames.at(viewer);
    for (const auto& f : frames) {
        const std::string type = f["type"];
        if (type == "snapshot") {
            seat = f["you"];
            for (const auto& s : f["seats"]) {
                const auto& cards = s["cards"];
                // The first card is the face-down one. At another seat it may be listed, and may
                // carry its face once it is turned up, but not while it still lies face down.
                if (!cards.empty() && s["seat"] != seat) {
                    EXPECT_FALSE(cards[0].contains("card") && !cards[0]["faceUp"].get<bool>());
                }
            }
        } else if (type == "gameStarted") {
            // A fold counts for one game. Kept longer, it would make the same seat's showdown in
            // the next game look like a leak.
            folded.clear();
        } else if (type == "actionTaken" && f["move"] == "fold") {
            folded.insert(f["seat"].get<int>());
        } else if (type == "cardDealt") {
            // The equality works both ways: a face-up card or one of the viewer's own must be
            // named, and another seat's face-down card must not be.
            EXPECT_EQ(f.contains("card"), f["faceUp"].get<bool>() || f["seat"] == seat) << f;
        } else if (type == "cardsShown") {
            EXPECT_FALSE(folded.contains(f["seat"].get<int>())) << f;
        }
    }
}

TEST(TableService, NoFrameHoldsACardItsViewerMayNotSee) {
    Harness h;
    for (ClientId c : {1, 2, 3}) h.Connect(c, "p" + std::to_string(c));
    for (ClientId c : {1, 2, 3}) h.Sit(c);
    // Every eleventh turn of the three together is a fold, which gives the showdown check some
    // folded seats to look for while other seats play on.
    Players players{h, {1, 2, 3}, 11};
    // Every card a frame names is checked against the deck of its game as it is dealt.
    std::map<ClientId, std::size_t> checked;
    auto checkCards = [&] {
        const auto& rules = h.TableOf(1).Rules();
        for (ClientId c : {1, 2, 3}) {
            auto& frames = h.frames[c];
            for (; checked[c] < frames.size(); ++checked[c]) {
                const auto& f = frames[checked[c]];
                if (f["type"] == "cardDealt" && f.contains("card")) {
                    // The round number is also the card's place in the seat's hand. The check has
                    // to run on each step, while the rules still hold the game the card came from;
                    // after the next deal the same place holds another card.
                    const auto& seat = rules.seats[f["seat"].get<int>()];
                    const int at = f["round"].get<int>();
                    EXPECT_EQ(f["card"], seat.cards[at].ToJson());
                }
            }
        }
    };
    int drops = 0;
    ASSERT_TRUE(h.RunUntil(
        [&] {
            players.Answer();
            checkCards();
            const auto settled = h.Of(1, "settled").size();
            // Client 3 drops in the middle of every fifth game and comes back on a new connection.
            if (settled % 5 == 2 && !h.Of(1, "cardDealt").empty() &&
                drops < static_cast<int>(settled)) {
                // Set one above the count, so that each count drops the client once. That happens
                // at 2, 7, 12 and 17 settled games, and client 3 becomes 13, 23, 33 and 43 in
                // turn.
                drops = static_cast<int>(settled) + 1;
                h.service.Disconnect(players.clients[2]);
                const ClientId next = players.clients[2] + 10;
                h.Connect(next, "p3");
                // The answering list has to follow the new connection, or nobody would answer for
                // this seat and its turns would run out.
                players.clients[2] = next;
            }
            return settled >= 20;
        },
        7200 * SECOND));
    // Goes over the dropped connections as well, each with the frames it got before it was cut.
    for (const auto& [client, frames] : h.frames) CheckWhatEachViewerSaw(h, client);
    EXPECT_GE(h.Of(1, "cardsShown").size(), 2u) << "some games reached a showdown";
}

TEST(TableService, ChipsAreConservedOverManyGamesWithDrops) {
    TableServiceConfig config;
    config.holdTime = 25 * SECOND;
    Harness h(config, 11);
    Chips brought = 0;
    ClientId next = 1;
    std::vector<ClientId> clients;
    for (int i = 0; i < 3; ++i) {
        h.Connect(next, "p" + std::to_string(i));
        h.Sit(next);
        clients.push_back(next++);
    }
    Players players{h, clients, 3};
    // Chips are either still on a table or were cashed out, so these two sums together must equal
    // everything that was ever brought in.
    auto conserved = [&] {
        Chips closed = 0;
        for (const auto& s : h.closed) closed += s.chips;
        // Every seat sat down with the stake's chips: count seatJoined across the run.
        return h.service.ChipsOnTables() + closed;
    };
    int round = 0;
    ASSERT_TRUE(h.RunUntil(
        [&] {
            players.Answer();
            // Client 1 is never dropped, so it gets each settled frame and can do the counting.
            const auto settled = static_cast<int>(h.Of(clients[0], "settled").size());
            if (settled > round && settled % 4 == 1) {
                // A drop that comes back, and one that does not.
                round = settled;
                // A count that leaves 1 when divided by 4 is odd, so the index is always 2, the
                // place of p2.
                const ClientId gone = players.clients[1 + settled % 2];
                h.service.Disconnect(gone);
                // At 1 settled game the account connects again at once under a new client id. At 5
                // it does not, and the hold on its seat is left to run out.
                if (settled % 8 == 1) {
                    h.Connect(next, "p" + std::to_string(1 + settled % 2));
                    players.clients[1 + settled % 2] = next++;
                }
            }
            return settled >= 30;
        },
        36000 * SECOND));
    std::set<std::string> seats;
    // Client 1 sat down first, so it was told of each seat taken after that as well as its own.
    // Each seatJoined adds that seat's buy-in, a filler's included, so the total stays right
    // however many sit down during the run.
    for (const auto& f : h.frames[clients[0]])
        if (f["type"] == "seatJoined") brought += f["balance"].get<Chips>();
    EXPECT_EQ(conserved(), brought);
}

TEST(TableService, EverythingButTheDeckIsDeterministic) {
    auto run = [] {
        Harness h({}, 5);
        for (ClientId c : {1, 2}) h.Connect(c, "p" + std::to_string(c));
        for (ClientId c : {1, 2}) h.Sit(c);
        Players players{h, {1, 2}, 5};
        players.RunGames(5);
        // The drop and the 90 seconds without answers bring in a held seat and turns that run out,
        // which depend on the clock rather than on a client's frames.
        h.service.Disconnect(2);
        h.RunFor(90 * SECOND);
        // The log keeps the frames of all clients in one sequence, so the order between clients is
        // compared too.
        return h.log;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Two empty logs would be equal as well, so the run has to show that it did something.
    EXPECT_GT(first.size(), 100u);
}

}  // namespace
}  // namespace services::tables::test

namespace services::tables::test {
namespace {

// A sit and an invitation's join both buy in before the seat is given; refused, the sender hears
// why and nothing else happens.
TEST(TableBank, TheBuyInComesBeforeTheSeatAndARefusalGivesNone) {
    struct Case {
        const char* what;
        bool join;
        bool broke;
    };
    const Case cases[] = {
        {"a sit", false, false},
        {"a sit over the balance", false, true},
        {"a join", true, false},
        {"a join over the balance", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.Connect(1, "ann");
        h.Sit(1);
        const std::string table = *h.service.TableOf(1);
        if (c.broke) h.bank.broke.insert("bob");
        h.Connect(2, "bob");
        if (c.join)
            h.Send(2, {{"type", "join"}, {"table", table}});
        else
            h.Sit(2);
        // Ann's buy-in is the first entry. A refused one is not recorded, so bob adds a second
        // only when the bank takes his.
        ASSERT_EQ(h.bank.buyIns.size(), c.broke ? 1u : 2u);
        if (c.broke) {
            // The error is the only frame bob has been sent: no snapshot may go out ahead of the
            // bank's answer.
            ASSERT_EQ(h.Count(2), 1u);
            EXPECT_EQ(h.frames[2][0]["type"], "error");
            EXPECT_EQ(h.frames[2][0]["reason"], "not enough chips");
            EXPECT_EQ(h.service.TableOf(2), std::nullopt);
            EXPECT_EQ(h.TableOf(1).SeatOf("bob"), NO_SEAT);
            continue;
        }
        const auto& [stay, chips] = h.bank.buyIns[1];
        EXPECT_EQ(stay.account, "bob");
        EXPECT_EQ(chips, 5000);
        EXPECT_FALSE(stay.singlePlayer);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the id begins with the table's name and a colon, such as "t1:".
        EXPECT_EQ(stay.id.rfind(table + ":", 0), 0u) << stay.id;
        // Both stays are at the same table and share that beginning, so the rest of the id has to
        // tell them apart.
        EXPECT_NE(stay.id, h.bank.buyIns[0].first.id);
        // Standing up ends the stay: its chips go back under the same stay.
        h.Send(2, {{"type", "leave"}});
        // No game has begun and no bets are in, so the leave cashes out by itself, without a tick.
        ASSERT_EQ(h.closed.size(), 1u);
        EXPECT_EQ(h.closed[0].stay, stay);
        EXPECT_EQ(h.closed[0].chips, 5000);
    }
}

// After each settled hand the bank hears every person's balance and what each moved in it (its
// bets and its winnings), as the rules have them.
TEST(TableBank, ASettledHandReportsEachPersonsBalanceAndChipsMoved) {
    Harness h;
    for (ClientId id = 1; id <= 2; ++id) {
        h.Connect(id, "p" + std::to_string(id));
        h.Sit(id);
    }
    Players players{h, {1, 2}, 0};
    // Stops on the very step that reported the hand, while the rules still hold its bets and
    // results for the comparison below.
    ASSERT_TRUE(h.RunUntil([&] {
        players.Answer();
        return !h.bank.settled.empty();
    }));
    ASSERT_EQ(h.bank.settled.size(), 1u);
    const auto& rules = h.TableOf(1).Rules();
    const auto& seats = h.bank.settled[0].second;
    ASSERT_EQ(seats.size(), 2u);
    Chips balances = 0;
    for (const auto& seat : seats) {
        const ZidoDizi::Rules::Seat& ruled = rules.seats[h.TableOf(1).SeatOf(seat.stay.account)];
        EXPECT_EQ(seat.balance, ruled.balance) << seat.stay.account;
        const Chips won = ruled.result ? ruled.result->chips : 0;
        // Bets and winnings are added up, not set against each other: a seat with 300 committed
        // and a result of 600 moved 900, and one with 300 committed and no result moved 300.
        EXPECT_EQ(seat.moved, ruled.committed + won) << seat.stay.account;
        EXPECT_GT(ruled.committed, 0);
        balances += seat.balance;
    }
    EXPECT_EQ(balances, 2 * 5000) << "two people, no filler: the pot went to one of them";
}

// No frame a client makes up moves chips: a claimed result, a balance, a settlement or chips on
// an action are refused to their sender, and the bank hears nothing.
TEST(TableBank, AForgedResultIsRefusedAndMovesNoChips) {
    Harness h;
    for (ClientId id = 1; id <= 2; ++id) {
        h.Connect(id, "p" + std::to_string(id));
        h.Sit(id);
    }
    // With a game running there are bets, balances and a turn that a wrongly accepted frame could
    // change.
    ASSERT_TRUE(h.RunUntil([&] { return h.TableOf(1).Rules().Running(); }));
    // The first four name kinds that no client may send. The others are real kinds with a member
    // too many, and the whole message is refused for it: the leave that claims chips must not even
    // leave.
    const std::string forged[] = {
        R"({"type":"settle","winner":1,"chips":10000})",
        R"({"type":"settled","pot":10000})",
        R"({"type":"balance","balance":2147483647})",
        R"({"type":"cashOut","chips":100000})",
        R"({"type":"leave","chips":100000})",
        R"({"type":"call","balance":100000})",
        R"({"type":"fold","result":{"isWin":true,"chips":9000}})",
        R"({"type":"sit","stake":"bronze","eights":true,"rules":"seed","chips":1})",
    };
    for (const auto& frame : forged) {
        SCOPED_TRACE(frame);
        // Taken anew for each frame, so a failure points at the frame that caused it and not at
        // one before it.
        const auto rules = h.TableOf(1).Rules();
        const auto buyIns = h.bank.buyIns.size();
        const auto closed = h.closed.size();
        const auto settled = h.bank.settled.size();
        const auto frames = h.Count(1);
        h.service.Receive(1, frame);
        ASSERT_EQ(h.Count(1), frames + 1);
        EXPECT_EQ(h.frames[1].back()["type"], "error");
        EXPECT_EQ(h.TableOf(1).Rules(), rules);
        EXPECT_EQ(h.bank.buyIns.size(), buyIns);
        EXPECT_EQ(h.closed.size(), closed);
        EXPECT_EQ(h.bank.settled.size(), settled);
    }
}

}  // namespace
}  // namespace services::tables::test
