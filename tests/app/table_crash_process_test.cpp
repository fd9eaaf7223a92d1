// shortstud-server killed with SIGKILL mid-hand at a table of `shortstud bot --server` processes,
// then started again on the same database: every seat's chips come back before it serves, at the
// balance of the last settled hand (the hand in flight called off, its bets returned), and every
// account's ledger adds up to its balance. Twenty times real time; every wait has a deadline.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "../support/recording_proxy.h"
#include "bot_process.h"
#include "client_sight.h"
#include "services/backend/storage.h"

namespace {

using namespace app::testing;
namespace backend = services::backend;

constexpr int STAKE_CHIPS = 5000;  // a seat sits down at the bots' stake level with these

class KilledServer : public OnlineProcesses {};

TEST_F(KilledServer, ARestartGivesEverySeatBackAtItsLastSettledBalance) {
    const fs::path database = _data / "data" / "shortstud.db";
    // The first bot's table connection passes through a proxy that shows this test its frames.
    test_support::RecordingProxy proxy(_port, "/tables");
    std::vector<BotProcess*> bots = {&StartBot({}, proxy.Url()), &StartBot()};
    std::map<std::string, std::string> accountOf;  // by the bot's name
    for (BotProcess* bot : bots) {
        const Json seated = Seated(*bot);
        accountOf[seated.value("bot", "")] = seated.value("account", "");
    }
    ASSERT_FALSE(HasFailure());

    // A game settled (its balances written), then killed in the next one while a turn waits,
    // with bets in the pot.
    ClientSight sight;
    std::size_t read = 0;
    ASSERT_TRUE(proxy.WaitUntil(
        [&](const std::deque<test_support::RecordedConnection>& connections) {
            if (connections.empty()) return false;
            const auto& messages = connections.front().messages;
            for (; read < messages.size(); ++read) {
                sight.Read(messages[read]);
                if (sight.Settled() >= 1 && sight.Turn() >= 0 && sight.Pot() > 0) return true;
            }
            return false;
        },
        WAIT))
        << bots[0]->Err();
    _server->Signal(SIGKILL);
    EXPECT_EQ(_server->WaitForExit(), 128 + SIGKILL);
    EXPECT_EQ(sight.Faults(), std::vector<std::string>{});
    // Each person's seat as the last settled hand left it: its balance now and its bets.
    std::map<std::string, long long> lastSettled;
    for (const auto& seat : sight.Seats())
        if (seat.occupied && accountOf.contains(seat.name))
            lastSettled[seat.name] = seat.balance + seat.committed;
    ASSERT_EQ(lastSettled.size(), accountOf.size());
    {
        auto storage = backend::OpenStorage(database.string(), backend::StorageAccess::ReadOnly);
        EXPECT_EQ(storage->OpenSeats("main").size(), accountOf.size()) << "both seats still open";
    }

    auto again = StartServer(_data / "data", _serverSettings);
    ASSERT_NE(again.port, 0);
    EXPECT_TRUE(again.process->WaitForLine("gave back the chips of 2 table seats", 0ms));
    auto storage = backend::OpenStorage(database.string(), backend::StorageAccess::ReadOnly);
    EXPECT_TRUE(storage->OpenSeats("main").empty());
    for (const auto& [name, account] : accountOf) {
        SCOPED_TRACE(name);
        const auto rows = storage->Ledger(account);
        const auto buyIn = std::find_if(rows.begin(), rows.end(),
                                        [](const auto& row) { return row.reason == "buy-in"; });
        ASSERT_NE(buyIn, rows.end());
        EXPECT_EQ(buyIn->amount, -STAKE_CHIPS);
        const auto& cashOut = rows.back();
        EXPECT_EQ(cashOut.reason, "cash-out");
        EXPECT_EQ(cashOut.reference, buyIn->reference);
        // Neither the bets of the hand in flight lost, nor a result made up for it.
        EXPECT_EQ(cashOut.amount, lastSettled[name]);
        std::int64_t sum = 0;
        for (const auto& row : rows) sum += row.amount;
        EXPECT_EQ(sum, cashOut.balance);
    }
}

}  // namespace
