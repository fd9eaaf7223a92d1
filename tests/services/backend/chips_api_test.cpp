// A player's own requests never decide a balance: a statistics write naming the chips is refused
// whole, and a device's balance is taken over once, only by an account without chips. Every
// refusal leaves the ledger, the balance and the leaderboard as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "api_harness.h"

using namespace backend_test;

namespace {

// Runs its tests on both engines and wraps the two requests with which a client could try to set
// its own chips, so a test states just the ticket and the payload.
class ChipsApiTest : public ::testing::TestWithParam<Engine> {
  protected:
    ApiHarness h{GetParam()};

    Answer Statistics(const std::string& ticket, Json entries) {
        return h.Call("player/statistics", Json{{"statistics", std::move(entries)}}, ticket);
    }
    Answer DeviceBalance(const std::string& ticket, Json coins) {
        return h.Call("player/deviceBalance", Json{{"coins", std::move(coins)}}, ticket);
    }
    // The board as its screen reads it: (name, chips) from the top.
    std::vector<std::pair<std::string, std::int64_t>> Board(const std::string& ticket) {
        // The ticket does not change which rows come back, so a board read by one player can be
        // compared with a reading by another.
        auto a =
            h.Call("leaderboard", Json{{"statistic", "Coins"}, {"start", 0}, {"max", 100}}, ticket);
        EXPECT_EQ(a.status, 200) << a.body;
        std::vector<std::pair<std::string, std::int64_t>> rows;
        // An entry without a Coins statistic adds no row, so it shows as a shorter list in the
        // comparisons.
        for (const auto& e : a.body["entries"])
            for (const auto& s : e["statistics"])
                if (s["name"] == "Coins")
                    rows.emplace_back(e["displayName"].get<std::string>(), s["value"].get<int>());
        return rows;
    }
};

TEST_P(ChipsApiTest, RefusedAttemptsLeaveTheLedgerAndTheLeaderboardUnchanged) {
    std::vector<std::pair<std::string, std::string>> players;
    const std::pair<const char*, std::int64_t> start[] = {{"Ann", 0}, {"Bob", 800}, {"Cy", 5000}};
    for (const auto& [name, chips] : start) {
        players.push_back(h.Guest(name));
        h.Call("player/displayname", Json{{"displayName", name}}, players.back().first);
        if (chips) h.Grant(players.back().second, chips);
    }
    // Made before the board is read, so the exact comparison below also shows that this refusal
    // left the 5000 chips alone.
    ASSERT_EQ(DeviceBalance(players[2].first, 1).status, 409) << "Cy has chips";
    h.Grant(players[0].second, 0);  // Ann on the board at 0
    const auto board = Board(players[0].first);
    ASSERT_EQ(board, (std::vector<std::pair<std::string, std::int64_t>>{
                         {"Cy", 5000}, {"Bob", 800}, {"Ann", 0}}));
    // Ann takes her device's chips over once; after that, nothing of hers decides them.
    ASSERT_EQ(DeviceBalance(players[0].first, 300).status, 200);
    // The claim of 300 passed although a grant of 0 came first, so a balance of 0 counts as having
    // no chips. This board, with 5000, 800 and 300, is what each refused case must leave in place.
    const auto afterClaim = Board(players[0].first);

    struct Case {
        const char* what;
        // Index into `players`: 0 has already taken a device balance, 1 holds 800 granted chips
        // and 2 holds 5000.
        int player;
        const char* operation;
        Json body;
        int status;
        const char* code;
    };
    // The largest signed 32-bit value, so the refusal must come from the statistic's name and not
    // from the range check.
    const Json coins = {{"name", "Coins"}, {"value", 2147483647}};
    // The mixed row puts Wins before Coins: if entries were written one by one up to the refused
    // one, Wins would remain and raise the count checked below. The last two rows sit on either
    // side of the 32-bit limit: 2147483647 is a well-formed request refused for the chips the
    // account has, and one more is malformed.
    const Case cases[] = {
        {"a client writing Coins", 1, "player/statistics",
         Json{{"statistics", Json::array({coins})}}, 403, "ServerKeepsChips"},
        {"Coins beside other statistics", 1, "player/statistics",
         Json{{"statistics", Json::array({{{"name", "Wins"}, {"value", 3}}, coins})}}, 403,
         "ServerKeepsChips"},
        {"Coins at 0", 2, "player/statistics",
         Json{{"statistics", Json::array({{{"name", "Coins"}, {"value", 0}}})}}, 403,
         "ServerKeepsChips"},
        {"a device's balance twice", 0, "player/deviceBalance", Json{{"coins", 300}}, 409,
         "DeviceBalanceTaken"},
        {"a device's balance on an account with chips", 1, "player/deviceBalance",
         Json{{"coins", 2147483647}}, 409, "AccountHasChips"},
        {"a device's balance over the 32-bit limit", 1, "player/deviceBalance",
         Json{{"coins", 2147483648LL}}, 400, "InvalidRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& [ticket, id] = players[static_cast<std::size_t>(c.player)];
        // Taken anew for each case, because the cases act on different players.
        const auto ledger = h.storage->Ledger(id);
        const auto statistics = h.storage->Statistics(id);
        auto a = h.Call(c.operation, c.body, ticket);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.code(), c.code);
        EXPECT_EQ(h.storage->Ledger(id), ledger);
        EXPECT_EQ(h.storage->Statistics(id).size(), statistics.size()) << "nothing of it written";
        EXPECT_EQ(Board(ticket), afterClaim);
    }
    // Sends the refused write again to check the message text, which has to name the statistic.
    EXPECT_NE(Statistics(players[1].first, Json::array({coins}))
                  .body["error"]["message"]
                  .get<std::string>()
                  .find("\"Coins\" is kept by the server"),
              std::string::npos);
    // Other statistics go on as before.
    EXPECT_EQ(Statistics(players[1].first, Json::array({{{"name", "Wins"}, {"value", 3}}})).status,
              200);
}

TEST_P(ChipsApiTest, ADevicesBalanceIsTakenAsALedgerRowUpToItsBound) {
    struct Case {
        std::int64_t device;
        std::int64_t taken;
    };
    using services::backend::MAX_DEVICE_BALANCE;
    // Tests an ordinary amount, the bound itself, one above it and the largest 32-bit value.
    // Amounts over MAX_DEVICE_BALANCE are cut to it and still answered with 200.
    const Case cases[] = {{12500, 12500},
                          {MAX_DEVICE_BALANCE, MAX_DEVICE_BALANCE},
                          {MAX_DEVICE_BALANCE + 1, MAX_DEVICE_BALANCE},
                          {2147483647, MAX_DEVICE_BALANCE}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Uses a new device and so a new account for each case, since an account can take a device
        // balance once.
        auto [ticket, id] = h.Guest("device-" + std::to_string(++n));
        auto a = DeviceBalance(ticket, c.device);
        ASSERT_EQ(a.status, 200) << a.body;
        // The answer gives the amount credited, not the amount sent, so the client sees when it
        // was cut.
        EXPECT_EQ(a.body, (Json{{"coins", c.taken},
                                {"statistics", {{{"name", "Coins"}, {"value", c.taken}}}}}));
        const auto rows = h.storage->Ledger(id);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::tie(rows[0].amount, rows[0].reason, rows[0].reference, rows[0].time),
                  std::make_tuple(c.taken, "device-balance", "first-sign-in", h.now));
    }
}

// Two installs of one account signing in at once: one claim credits, the others are refused.
TEST_P(ChipsApiTest, ParallelDeviceBalanceClaimsMakeOneRow) {
    auto [first, id] = h.Guest("shared");
    std::vector<std::string> tickets{first};
    // Signing in again on the same device gives a further ticket for the same account, so six
    // tickets compete for one balance.
    for (int i = 1; i < 6; ++i) tickets.push_back(h.Guest("shared").first);
    // Sized before the threads start. Each thread writes its own element and the results are read
    // after the joins, so no lock is needed.
    std::vector<int> statuses(tickets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < tickets.size(); ++i)
        threads.emplace_back([&, i] {
            statuses[i] = h.api
                              ->Handle({"player/deviceBalance", Json{{"coins", 4000 + i}}.dump(),
                                        tickets[i], "10.0.0.1"})
                              .status;
        });
    for (auto& t : threads) t.join();
    // Which claim wins is left open; the counts are fixed at one success and five conflicts.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);
    const auto rows = h.storage->Ledger(id);
    ASSERT_EQ(rows.size(), 1u);
    // The claims sent different amounts, 4000 to 4005. A balance equal to the single row's amount
    // shows that just one of them was credited.
    EXPECT_EQ(rows[0].balance, rows[0].amount);
}

INSTANTIATE_TEST_SUITE_P(Engines, ChipsApiTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
