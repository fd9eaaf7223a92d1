// The kept hands as the backend answers for them, on both engines: a player's list, newest first
// and paged, and the statistics added up from the kept rows, shown to the player and to its
// friends only.
#include <gtest/gtest.h>

#include "api_harness.h"

using namespace services::backend;
using namespace backend_test;

namespace {

// Hands go straight into the storage and come back through the API, so what the tests check is the
// reading side. The constructor signs in two guests, Hand() stores a hand the two of them shared,
// and each test then calls history/stats or history/list with a guest's ticket. GoogleTest builds
// a new fixture for every test, so the accounts are made again each time.
class HandHistoryApi : public ::testing::TestWithParam<Engine> {
  protected:
    HandHistoryApi() : h(GetParam()) {
        // The ticket comes first and the account id second: the ticket authorises calls, the id
        // goes into seats and playerId.
        std::tie(annTicket, ann) = h.Guest("ann-device");
        std::tie(bobTicket, bob) = h.Guest("bob-device");
    }

    // A hand of ann and bob: ann's part as given, bob's the other side of it.
    std::int64_t Hand(const std::string& stake, std::int64_t pot, std::int64_t net, int flags,
                      bool cancelled = false, std::int64_t time = 1'700'000'000) {
        // The id is left at 0; the one to page by is what AddHand returns.
        HandRow row{0, time, "t1", stake, "seed", true, cancelled, pot, std::string("\x01\x02", 2),
                    {}};
        // The three flag bits become three separate fields: VOLUNTARY | WON is 5, which gives
        // true, false, true.
        row.seats.push_back(
            {ann, 0, net, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, "AsKhQd8c9s"});
        // Bob's net is ann's negated and he wins exactly when she doesn't, so with flags 0 he is
        // the winner.
        row.seats.push_back({bob, 1, -net, true, (flags & 2) != 0, (flags & 4) == 0, "8h8d"});
        return h.storage->AddHand(row);
    }

    ApiHarness h;
    std::string ann, annTicket, bob, bobTicket;
};

// One bit each, matching the masks 1, 2 and 4 in Hand().
constexpr int VOLUNTARY = 1, SHOWDOWN = 2, WON = 4;

// Four of the five hands count. Three of them are voluntary, 3 / 4 = 0.75, and bronze nets 200 -
// 500 + 0 = -300. The silver win had no showdown, so two are reached but one is won.
TEST_P(HandHistoryApi, StatisticsAddUpThePlayersSettledHands) {
    Hand("bronze", 400, 200, VOLUNTARY | SHOWDOWN | WON);
    Hand("bronze", 1000, -500, VOLUNTARY | SHOWDOWN);
    Hand("bronze", 300, 0, 0);
    Hand("silver", 9000, 4500, VOLUNTARY | WON);
    Hand("silver", 7000, 0, VOLUNTARY, true);  // cancelled: counts for nothing
    const auto stats = h.Call("history/stats", Json::object(), annTicket);
    ASSERT_EQ(stats.status, 200) << stats.body;
    EXPECT_EQ(stats.body, (Json{{"playerId", ann},
                                {"handsPlayed", 4},
                                {"handsWon", 2},
                                {"showdownsReached", 2},
                                {"showdownsWon", 1},
                                {"voluntaryShare", 0.75},
                                {"biggestPotWon", 9000},
                                {"netByStake",
                                 {{{"stake", "bronze"}, {"hands", 3}, {"net", -300}},
                                  {{"stake", "silver"}, {"hands", 1}, {"net", 4500}}}}}));

    // A stranger's are refused; once friends, bob sees ann's.
    auto asked = [&] { return h.Call("history/stats", {{"playerId", ann}}, bobTicket); };
    // The same request runs before and after the friendship is stored, so nothing else can explain
    // the change from 403 to 200.
    EXPECT_EQ(asked().status, 403);
    h.storage->AddFriendship(ann, bob, h.now);
    const auto friendly = asked();
    ASSERT_EQ(friendly.status, 200);
    EXPECT_EQ(friendly.body, stats.body);
}

TEST_P(HandHistoryApi, TheListIsNewestFirstInPagesWithThePlayersPart) {
    std::vector<std::int64_t> ids;
    // All hands share one time, so the order can't come from it. The last has i = 52: pot 152, net
    // 52.
    for (int i = 0; i < 53; ++i) ids.push_back(Hand("bronze", 100 + i, i, WON));
    const auto first = h.Call("history/list", Json::object(), annTicket);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body["hands"].size(), 50u);
    EXPECT_EQ(first.body["hands"][0], (Json{{"id", ids.back()},
                                            {"time", 1'700'000'000},
                                            {"table", "t1"},
                                            {"stake", "bronze"},
                                            {"rules", "seed"},
                                            {"eights", true},
                                            {"pot", 152},
                                            {"cancelled", false},
                                            {"seat", 0},
                                            {"net", 52},
                                            {"won", true},
                                            {"showdown", false},
                                            {"cards", {"As", "Kh", "Qd", "8c", "9s"}}}));
    // The hand named by "before" is left out: below ids[3] remain 2, 1 and 0, three hands although
    // five were allowed.
    const auto rest = h.Call("history/list", {{"before", ids[3]}, {"limit", 5}}, annTicket);
    ASSERT_EQ(rest.body["hands"].size(), 3u);
    EXPECT_EQ(rest.body["hands"][2]["id"], ids[0]);
    // 0 and 51 lie just outside the accepted limits.
    for (const Json& bad : {Json{{"limit", 0}}, Json{{"limit", 51}}, Json{{"before", "x"}}})
        EXPECT_EQ(h.Call("history/list", bad, annTicket).status, 400) << bad;
    EXPECT_EQ(h.Call("history/list", Json::object()).status, 401);
}

INSTANTIATE_TEST_SUITE_P(Engines, HandHistoryApi,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
