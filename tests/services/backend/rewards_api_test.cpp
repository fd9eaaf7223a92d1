// The daily reward and the loyalty bonus through the backend's operations, on both engines: the
// server's clock decides, every install of an account sees the same records, and a claim that is
// not due, or made twice at once, credits nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "api_harness.h"
#include "ledger_fixture.h"
#include "services/backend/reward_claims.h"
#include "services/backend/title_data.h"

using namespace services::backend;
using namespace backend_test;

namespace {

constexpr std::int64_t DAY = 24 * 3600;
// A UTC midnight; At(1, 8) is 08:00 on the next date.
constexpr std::int64_t D0 = 19676LL * DAY;
constexpr std::int64_t At(int date, int hour, int minute = 0) {
    return D0 + date * DAY + hour * 3600 + minute * 60;
}

const std::vector<LoyaltyDay>& Table() {
    static const auto table = LoyaltyTable(TitleData::BuiltIn("RoyaltyBonus"));
    return table;
}
const std::int64_t BONUS = DailyBonus(TitleData::BuiltIn("GameSettings"));

class RewardsApiTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        h = std::make_unique<ApiHarness>(GetParam());
        h->now = At(1, 8);
        auto reg = h->Call("register", Json{{"titleId", "T"},
                                            {"displayName", "Ann"},
                                            {"email", "ann@example.com"},
                                            {"password", "secret-1"}});
        ASSERT_EQ(reg.status, 200) << reg.body;
        installs[0] = {reg.body["ticket"].get<std::string>(), h->now};
        account = reg.body["playerId"];
    }

    // Install 0 or 1 of the same account, each with its own sign-in; a ticket lasts a day, so
    // an install signs in again when the clock has moved past it.
    std::string Ticket(int install, std::int64_t at) {
        auto& [t, issued] = installs[install];
        if (t.empty() || at >= issued + DAY - 60 || at < issued) {
            h->now = at;
            auto a = h->Call(
                "login/email",
                Json{{"titleId", "T"}, {"email", "ann@example.com"}, {"password", "secret-1"}});
            EXPECT_EQ(a.status, 200) << a.body;
            t = a.body.value("ticket", "");
            issued = at;
        }
        return t;
    }
    Answer Op(const std::string& op, std::int64_t at, Json body = Json::object(), int install = 0) {
        const std::string t = Ticket(install, at);
        h->now = at;
        return h->Call(op, body, t);
    }
    Json Loyalty(std::int64_t at, bool startUp) {
        auto a = Op("rewards/loyalty", at, {{"startUp", startUp}});
        EXPECT_EQ(a.status, 200) << a.body;
        return a.body;
    }
    std::vector<LedgerRow> Rows() { return h->storage->Ledger(account); }
    std::int64_t Balance() { return Rows().empty() ? 0 : Rows().back().balance; }

    std::unique_ptr<ApiHarness> h;
    std::pair<std::string, std::int64_t> installs[2];
    std::string account;
};

TEST_P(RewardsApiTest, TheDailyRewardIsDueTwentyFourHoursAfterItsClaimByTheServersClock) {
    auto first = Op("rewards/daily", At(1, 8));
    EXPECT_EQ(first.body, (Json{{"due", true}, {"chips", BONUS}, {"nextAt", nullptr}}));

    auto claim = Op("rewards/daily/claim", At(1, 20));
    ASSERT_EQ(claim.status, 200) << claim.body;
    EXPECT_EQ(claim.body["chips"], BONUS);
    EXPECT_EQ(claim.body["balance"], Balance());
    EXPECT_EQ(Rows().back().reason, "daily-reward");
    EXPECT_EQ(Rows().back().amount, BONUS);

    struct Case {
        const char* what;
        std::int64_t at;
        bool due;
    };
    const Case cases[] = {
        {"a minute later", At(1, 20, 1), false},
        {"at midnight", At(2, 0), false},
        {"next day 19:59", At(2, 19, 59), false},
        {"next day 20:00", At(2, 20), true},
        {"a week later", At(8, 20), true},
        {"a server clock before the claim", At(1, 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both installs see the server's records, whatever their own clocks say.
        for (int install : {0, 1}) {
            auto status = Op("rewards/daily", c.at, Json::object(), install);
            EXPECT_EQ(status.body["due"], c.due);
            EXPECT_EQ(status.body["nextAt"], At(2, 20));
        }
    }

    // The second install starts (a new date clears the loyalty credit) and claims the next
    // one; the first is told it is collected.
    Loyalty(At(2, 20, 30), true);
    ASSERT_EQ(Op("rewards/daily/claim", At(2, 21), Json::object(), 1).status, 200);
    EXPECT_EQ(Op("rewards/daily", At(2, 21, 5)).body["due"], false);
    // The reward counts toward the loyalty bonus too.
    EXPECT_EQ(Loyalty(At(2, 21, 5), false)["todayCreditCoins"], BONUS);
}

TEST_P(RewardsApiTest, TheWorkedLoyaltyTimeline) {
    // D1 08:00: the start-up restarts the schedule.
    auto s = Loyalty(At(1, 8), true);
    EXPECT_EQ(s["todayCreditCoins"], 0);
    EXPECT_EQ(s["completedDays"], 0);
    EXPECT_EQ(s["rewardAvailable"], false);
    // D1 15:00: the tables report chips moved; day 1 is completed, not collectable yet.
    h->api->CreditLoyalty(account, Table()[0].collectChips, At(1, 15));
    s = Loyalty(At(1, 15, 1), false);
    EXPECT_EQ(s["completedDays"], 1);
    EXPECT_EQ(s["days"][0]["dayComplete"], true);
    EXPECT_EQ(s["rewardAvailable"], false);
    EXPECT_EQ(Op("rewards/loyalty/claim", At(1, 16)).code(), "NothingToCollect");
    // D2 10:00: a new date clears the credit; day 1 is collectable and today's tile.
    s = Loyalty(At(2, 10), true);
    EXPECT_EQ(s["todayCreditCoins"], 0);
    EXPECT_EQ(s["rewardAvailable"], true);
    EXPECT_EQ(s["rewardAvailableDay"], 1);
    EXPECT_EQ(s["rewardCollectedDay"], 0);
    EXPECT_EQ(s["progressDay"], 1);
    EXPECT_EQ(s["days"][0], (Json{{"day", 1},
                                  {"collectChips", Table()[0].collectChips},
                                  {"rewardChips", Table()[0].rewardChips},
                                  {"dayComplete", true},
                                  {"today", true},
                                  {"rewardAvailable", true}}));
    // D2 10:05: collecting pays day 1's reward, as a ledger row, and nothing is left.
    const std::int64_t before = Balance();
    auto claim = Op("rewards/loyalty/claim", At(2, 10, 5));
    ASSERT_EQ(claim.status, 200) << claim.body;
    EXPECT_EQ(claim.body["chips"], Table()[0].rewardChips);
    EXPECT_EQ(claim.body["balance"], before + Table()[0].rewardChips);
    EXPECT_EQ(Rows().back().reason, "loyalty-bonus");
    EXPECT_EQ(claim.body["loyalty"]["rewardCollectedDay"], 1);
    EXPECT_EQ(claim.body["loyalty"]["rewardAvailable"], false);
    // The collected chips count as moved.
    EXPECT_EQ(claim.body["loyalty"]["todayCreditCoins"], Table()[0].rewardChips);
    // Day 2 completes from D2 15:00 on, not before.
    h->api->CreditLoyalty(account, Table()[1].collectChips, At(2, 14, 59));
    EXPECT_EQ(Loyalty(At(2, 14, 59), false)["completedDays"], 1);
    h->api->CreditLoyalty(account, 0, At(2, 15));
    EXPECT_EQ(Loyalty(At(2, 15), false)["completedDays"], 2);
    // Another install sees the same schedule.
    EXPECT_EQ(Op("rewards/loyalty", At(2, 16), Json::object(), 1).body, Loyalty(At(2, 16), false));
}

TEST_P(RewardsApiTest, ClaimsNotDueAreRefusedAndLeaveEverythingAsItWas) {
    ASSERT_EQ(Op("rewards/daily/claim", At(1, 9)).status, 200);
    Loyalty(At(1, 9), true);
    struct Case {
        const char* what;
        const char* op;
        const char* code;
    };
    const Case cases[] = {
        {"the daily reward again within 24 hours", "rewards/daily/claim", "NotDue"},
        {"a loyalty reward before any day is complete", "rewards/loyalty/claim",
         "NothingToCollect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = Rows();
        const auto loyalty = Loyalty(At(1, 10), false);
        auto refused = Op(c.op, At(1, 10));
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.code(), c.code);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Loyalty(At(1, 10), false), loyalty);
    }
    // No ticket, no reward.
    h->now = At(1, 10);
    EXPECT_EQ(h->Call("rewards/daily/claim", Json::object(), "").status, 401);
}

TEST_P(RewardsApiTest, ParallelClaimsCreditOnce) {
    // Day 1 completed yesterday: both rewards are there to take.
    Loyalty(At(1, 8), true);
    h->api->CreditLoyalty(account, Table()[0].collectChips, At(1, 15));
    Loyalty(At(2, 10), true);
    for (const char* op : {"rewards/daily/claim", "rewards/loyalty/claim"}) {
        SCOPED_TRACE(op);
        const std::size_t rowsBefore = Rows().size();
        constexpr int CLAIMS = 8;
        const std::string ticket = Ticket(0, At(2, 10));
        std::vector<int> statuses(CLAIMS);
        std::vector<std::thread> threads;
        for (int i = 0; i < CLAIMS; ++i)
            threads.emplace_back([&, i] {
                statuses[i] = h->api->Handle({op, "{}", ticket, "10.0.0.1"}).status;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), CLAIMS - 1);
        EXPECT_EQ(Rows().size(), rowsBefore + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RewardsApiTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), EngineParamName);

}  // namespace
