// A table's seat in the ledger on both engines: one buy-in and one cash-out with the seat's
// reference, its balance kept after each settled hand, the refusals that leave the ledger as it
// was, and the seats a killed server left open given back at its next start.
#include <gtest/gtest.h>

#include <map>

#include "api_harness.h"

using namespace services::backend;
using namespace backend_test;

namespace {

using SeatBuyIn = Api::SeatBuyIn;

class OpenSeatTest : public ::testing::TestWithParam<Engine> {
  protected:
    OpenSeatTest() : h(GetParam()) {}

    std::string Account(const std::string& device, std::int64_t chips) {
        const auto id = h.storage->DeviceAccount(device, true, "acct-" + device, h.now)->accountId;
        EXPECT_EQ(h.storage->MoveChips(id, chips, ChipReason::Grant, "start", h.now).outcome,
                  ChipMoveOutcome::Moved);
        return id;
    }
    std::int64_t Balance(const std::string& id) {
        for (const auto& s : h.storage->Statistics(id))
            if (s.name == CHIPS_STATISTIC) return s.value;
        return 0;
    }
    // What one account's chips are: the balance, the ledger and the seats open on both nodes.
    struct Books {
        std::int64_t balance;
        std::vector<LedgerRow> rows;
        std::vector<OpenSeatRecord> open;
        bool operator==(const Books&) const = default;
    };
    Books BooksOf(const std::string& id) {
        auto open = h.storage->OpenSeats("n1");
        for (auto& seat : h.storage->OpenSeats("n2")) open.push_back(seat);
        return {Balance(id), h.storage->Ledger(id), open};
    }

    ApiHarness h;
};

TEST_P(OpenSeatTest, AStayIsOneBuyInAndOneCashOutUnderTheSeatsReference) {
    struct Case {
        const char* what;
        bool singlePlayer;
        const char* buyInReason;
        const char* cashOutReason;
        const char* cashOutReference;
    };
    const Case cases[] = {
        {"a table", false, "buy-in", "cash-out", "n1/r/t1:1"},
        {"a single player's table", true, "single-player", "single-player", "n1/r/t1:1:end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = Account(std::string("p-") + c.what, 10000);
        ASSERT_EQ(h.api->BuyInSeat(id, "n1/r/t1:1", "n1", 5000, c.singlePlayer), SeatBuyIn::Taken);
        EXPECT_EQ(Balance(id), 5000);
        EXPECT_EQ(h.storage->OpenSeats("n1"),
                  (std::vector<OpenSeatRecord>{{"n1/r/t1:1", id, "n1", c.singlePlayer, 5000}}));
        // Two settled hands: the last balance is the one kept.
        ASSERT_TRUE(h.api->WriteSeatChips({{"n1/r/t1:1", 6100}}));
        ASSERT_TRUE(h.api->WriteSeatChips({{"n1/r/t1:1", 7200}}));
        EXPECT_EQ(h.storage->OpenSeats("n1")[0].chips, 7200);
        ASSERT_TRUE(h.api->CashOutSeat("n1/r/t1:1", 7200));
        EXPECT_EQ(Balance(id), 12200);
        EXPECT_TRUE(h.storage->OpenSeats("n1").empty());
        const auto rows = h.storage->Ledger(id);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(std::tie(rows[1].amount, rows[1].reason, rows[1].reference),
                  std::make_tuple(std::int64_t{-5000}, std::string(c.buyInReason),
                                  std::string("n1/r/t1:1")));
        EXPECT_EQ(std::tie(rows[2].amount, rows[2].reason, rows[2].reference),
                  std::make_tuple(std::int64_t{7200}, std::string(c.cashOutReason),
                                  std::string(c.cashOutReference)));
    }
}

// Each attempt is refused and leaves the account's books exactly as they were.
TEST_P(OpenSeatTest, RefusedSeatMovesLeaveTheLedgerUnchanged) {
    const auto id = Account("ann", 3000);
    // A stay that has ended, and one that is still open.
    ASSERT_EQ(h.api->BuyInSeat(id, "n1/r/t1:1", "n1", 1000, false), SeatBuyIn::Taken);
    ASSERT_TRUE(h.api->CashOutSeat("n1/r/t1:1", 1500));
    ASSERT_EQ(h.api->BuyInSeat(id, "n1/r/t2:2", "n1", 1000, false), SeatBuyIn::Taken);
    struct Case {
        const char* what;
        std::function<bool()> attempt;  // true: it was refused as it should be
    };
    const Case cases[] = {
        {"a buy-in over the balance",
         [&] {
             return h.api->BuyInSeat(id, "n1/r/t3:3", "n1", 3501, false) == SeatBuyIn::OverBalance;
         }},
        {"a buy-in of an account that does not exist",
         [&] {
             return h.api->BuyInSeat("nobody", "n1/r/t3:4", "n1", 10, false) ==
                    SeatBuyIn::UnknownAccount;
         }},
        {"a stay bought in again",
         [&] {
             return h.api->BuyInSeat(id, "n1/r/t2:2", "n1", 100, false) == SeatBuyIn::Unavailable;
         }},
        {"an ended stay bought in again",
         [&] {
             return h.api->BuyInSeat(id, "n1/r/t1:1", "n1", 100, false) == SeatBuyIn::Unavailable;
         }},
        {"a cash-out of a seat never held", [&] { return !h.api->CashOutSeat("n1/r/t9:9", 5000); }},
        {"a cash-out of a seat already cashed out",
         [&] { return !h.api->CashOutSeat("n1/r/t1:1", 5000); }},
        {"a cash-out over the most an account holds",
         [&] { return !h.api->CashOutSeat("n1/r/t2:2", MAX_CHIPS); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Books before = BooksOf(id);
        EXPECT_TRUE(c.attempt());
        EXPECT_EQ(BooksOf(id), before);
    }
    // A balance written for a seat not open changes no seat.
    const Books before = BooksOf(id);
    ASSERT_TRUE(h.api->WriteSeatChips({{"n1/r/t1:1", 99999}}));
    EXPECT_EQ(BooksOf(id), before);
}

// A server killed mid-hand left its seats open at their last settled balances: its next start
// gives them back, once, and leaves another node's seats to that node.
TEST_P(OpenSeatTest, AStartGivesBackTheSeatsItsNodeLeftOpen) {
    const auto ann = Account("ann", 10000);
    const auto bob = Account("bob", 10000);
    ASSERT_EQ(h.api->BuyInSeat(ann, "n1/r1/t1:1", "n1", 5000, false), SeatBuyIn::Taken);
    ASSERT_EQ(h.api->BuyInSeat(bob, "n1/r1/t1:2", "n1", 5000, false), SeatBuyIn::Taken);
    ASSERT_EQ(h.api->BuyInSeat(bob, "n2/r7/t1:1", "n2", 2000, false), SeatBuyIn::Taken);
    // One settled hand, ann won 800 of bob's; the next hand's bets were never written.
    ASSERT_TRUE(h.api->WriteSeatChips({{"n1/r1/t1:1", 5800}, {"n1/r1/t1:2", 4200}}));

    EXPECT_EQ(h.api->RecoverSeats("n1"), 2);
    EXPECT_EQ(Balance(ann), 10800);
    EXPECT_EQ(Balance(bob), 10000 - 5000 - 2000 + 4200);
    EXPECT_TRUE(h.storage->OpenSeats("n1").empty());
    EXPECT_EQ(h.storage->OpenSeats("n2").size(), 1u) << "another server's seat stays its own";
    EXPECT_EQ(h.api->RecoverSeats("n1"), 0) << "given back once";
    EXPECT_EQ(Balance(ann), 10800);
}

// The player's own view: how many seats still hold its chips, on any node, so that a game that
// left a table mid-hand knows its cash-out is still to come.
TEST_P(OpenSeatTest, ThePlayersInfoCountsItsOpenSeatsOnEveryNode) {
    const auto [ticket, id] = h.Guest("info-device");
    h.Grant(id, 20000);
    const auto seatsOpen = [&, ticket = ticket] {
        return h.Call("player/info", Json::object(), ticket).body.value("seatsOpen", -1);
    };
    EXPECT_EQ(seatsOpen(), 0);
    ASSERT_EQ(h.api->BuyInSeat(id, "n1/r/t1:1", "n1", 5000, false), SeatBuyIn::Taken);
    ASSERT_EQ(h.api->BuyInSeat(id, "n2/r/t4:2", "n2", 5000, true), SeatBuyIn::Taken);
    EXPECT_EQ(seatsOpen(), 2);
    EXPECT_EQ(h.storage->AccountOpenSeats(id).size(), 2u);
    ASSERT_TRUE(h.api->CashOutSeat("n1/r/t1:1", 5000));
    ASSERT_TRUE(h.api->CashOutSeat("n2/r/t4:2", 100));
    EXPECT_EQ(seatsOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, OpenSeatTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
