// The chips ledger on both engines: every change of a balance is a row, the rows add up to the
// balance, a refused move leaves no trace, and a claim with a reference credits once however
// many race for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "ledger_fixture.h"

using namespace services::backend;
using namespace backend_test;

namespace {

// Drives a storage's chip operations directly, without the API, and compares each result with the
// balance and the ledger rows it leaves. Chips reach an account by three ways here: MoveChips,
// ClaimDeviceBalance and RedeemPurchase. The first tests walk through tables of cases one at a
// time, the parallel ones let several threads hit one account and then check the totals.
// ExpectRowsAddUp ties both together, since the rows' running sum has to match the stored balance.
class LedgerTest : public LedgerFixture {};

constexpr std::int64_t NOW = 1'700'000'000;

// One account goes through all the steps, so each expected balance and row count builds on the
// steps above it. Inserting or reordering a step means recalculating those that follow.
TEST_P(LedgerTest, TheRowsAddUpToTheBalanceAfterAMixOfMoves) {
    const auto id = NewAccount("mix");
    // How each step reaches the balance: a move, a device's balance taken over, a purchase.
    enum class Kind { Move, Device, Purchase };
    // balance and rows are the totals after the step, not its change; a refused step repeats the
    // totals of the one before.
    struct Step {
        const char* what;
        Kind kind;
        std::int64_t amount;  // the move's amount, the device's chips, the purchase's chips
        ChipReason reason;
        std::string reference;  // a purchase's transaction
        ChipMoveOutcome outcome;
        std::int64_t balance;
        std::size_t rows;
    };
    using enum ChipReason;
    using enum ChipMoveOutcome;
    // A claim is told apart by reason and reference together: the cash-out reuses the buy-in's
    // "table-7 seat-2" and still moves, while the second "day-19675" daily reward doesn't. A move
    // of 0 still adds a row.
    const Step steps[] = {
        {"the device's balance at the first sign-in", Kind::Device, 2500, DeviceBalance,
         DEVICE_BALANCE_REFERENCE, Moved, 2500, 1},
        {"the daily reward", Kind::Move, 500, DailyReward, "day-19675", Moved, 3000, 2},
        {"the same day again", Kind::Move, 500, DailyReward, "day-19675", AlreadyRecorded, 3000, 2},
        {"the next day", Kind::Move, 500, DailyReward, "day-19676", Moved, 3500, 3},
        {"a buy-in", Kind::Move, -2000, BuyIn, "table-7 seat-2", Moved, 1500, 4},
        {"a buy-in over the balance", Kind::Move, -2000, BuyIn, "table-8 seat-1", OverBalance, 1500,
         4},
        {"the cash-out, its reference the buy-in's", Kind::Move, 3100, CashOut, "table-7 seat-2",
         Moved, 4600, 5},
        {"a purchase", Kind::Purchase, 10000, Purchase, "t-1", Moved, 14600, 6},
        {"the purchase again", Kind::Purchase, 10000, Purchase, "t-1", AlreadyRecorded, 14600, 6},
        {"the operator's correction", Kind::Move, -10600, Grant, "", Moved, 4000, 7},
        {"a device's balance again", Kind::Device, 4000, DeviceBalance, DEVICE_BALANCE_REFERENCE,
         AlreadyRecorded, 4000, 7},
        {"the operator takes it all", Kind::Move, -4000, Grant, "ticket 12", Moved, 0, 8},
        {"a loss of what is not there", Kind::Move, -1, SinglePlayer, "", OverBalance, 0, 8},
        {"a game that moved nothing", Kind::Move, 0, SinglePlayer, "game-1", Moved, 0, 9},
        {"more than an account holds", Kind::Move, MAX_CHIPS + 1, LoyaltyBonus, "", OverLimit, 0,
         9},
        {"up to the most", Kind::Move, MAX_CHIPS, LoyaltyBonus, "", Moved, MAX_CHIPS, 10},
        {"one more", Kind::Move, 1, DeviceBalance, "", OverLimit, MAX_CHIPS, 10},
        {"a purchase over the most", Kind::Purchase, 1, Purchase, "t-2", OverLimit, MAX_CHIPS, 10},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The three operations answer with outcome types of their own, so each is mapped to
        // ChipMoveOutcome to share one expectation.
        ChipMoveOutcome outcome = Moved;
        if (step.kind == Kind::Move) {
            const auto move = S().MoveChips(id, step.amount, step.reason, step.reference, NOW);
            outcome = move.outcome;
            EXPECT_EQ(move.balance, step.balance);
        } else if (step.kind == Kind::Device) {
            const auto claim = S().ClaimDeviceBalance(id, step.amount, NOW);
            // Whatever isn't Taken counts as AlreadyRecorded, so this table can't tell a second
            // claim from an account that has chips; the device test below does.
            outcome = claim.outcome == DeviceBalanceOutcome::Taken ? Moved : AlreadyRecorded;
            EXPECT_EQ(claim.balance, step.balance);
        } else {
            const auto r = S().RedeemPurchase(id, "standin", step.reference, "p", step.amount, NOW);
            // Any outcome besides Credited and AlreadyRedeemed ends up as OverLimit. The
            // purchase's balance is checked only through Balance() below.
            outcome = r.outcome == RedeemOutcome::Credited          ? Moved
                      : r.outcome == RedeemOutcome::AlreadyRedeemed ? AlreadyRecorded
                                                                    : OverLimit;
        }
        EXPECT_EQ(outcome, step.outcome);
        EXPECT_EQ(Balance(id), step.balance);
        EXPECT_EQ(S().Ledger(id).size(), step.rows);
        // Runs after refused steps too, so a row without its balance change, or the reverse, shows
        // at the step that caused it.
        ExpectRowsAddUp(id);
    }
    std::vector<std::tuple<std::int64_t, std::string, std::string>> rows;
    for (const auto& row : S().Ledger(id)) {
        rows.emplace_back(row.amount, row.reason, row.reference);
        EXPECT_EQ(row.time, NOW);
    }
    using Row = std::tuple<std::int64_t, std::string, std::string>;
    // The ten rows are the moves that went through, in order. The purchase's reference is the
    // provider and the transaction joined, "standin:t-1". The amounts before the last add up to 0,
    // which is why a full MAX_CHIPS still fits.
    EXPECT_EQ(rows, (std::vector<Row>{{2500, "device-balance", "first-sign-in"},
                                      {500, "daily-reward", "day-19675"},
                                      {500, "daily-reward", "day-19676"},
                                      {-2000, "buy-in", "table-7 seat-2"},
                                      {3100, "cash-out", "table-7 seat-2"},
                                      {10000, "purchase", "standin:t-1"},
                                      {-10600, "grant", ""},
                                      {-4000, "grant", "ticket 12"},
                                      {0, "single-player", "game-1"},
                                      {MAX_CHIPS, "loyalty-bonus", ""}}));
    // A claim is once per account: another account's same claim is its own.
    const auto other = NewAccount("other");
    // The same reason and reference as a row of the first account, yet it credits 500 here.
    EXPECT_EQ(S().MoveChips(other, 500, DailyReward, "day-19675", NOW), (ChipMove{Moved, 500}));
    EXPECT_EQ(S().Ledger(other).size(), 1u);
    // The chips statistic is the ledger's: no statistic change records it.
    EXPECT_TRUE(S().StatisticChanges(id).empty());
}

TEST_P(LedgerTest, ARefusedMoveLeavesTheLedgerAndTheBalanceAsTheyWere) {
    struct Case {
        const char* what;
        bool unknownAccount;
        std::int64_t amount;
        ChipReason reason;
        std::string reference;
        ChipMoveOutcome outcome;
    };
    using enum ChipReason;
    using enum ChipMoveOutcome;
    // Each case starts from 500 chips, 400 granted plus 100 claimed. So -501 would leave -1, and
    // MAX_CHIPS - 499 would end at MAX_CHIPS + 1. The claim of -1000 breaks two rules at once and
    // fixes which answer wins: AlreadyRecorded, not OverBalance.
    const Case cases[] = {
        {"one more than the balance", false, -501, BuyIn, "table-1", OverBalance},
        {"a loss of more than the balance, no reference", false, -501, SinglePlayer, "",
         OverBalance},
        {"over the most an account holds", false, MAX_CHIPS - 499, Grant, "x", OverLimit},
        {"a claim recorded before", false, 100, DailyReward, "day-1", AlreadyRecorded},
        {"a claim recorded before that would go below 0 too", false, -1000, DailyReward, "day-1",
         AlreadyRecorded},
        {"an unknown account", true, 100, Grant, "x", UnknownAccount},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new account per case keeps the starting 500 and the "day-1" claim free of earlier
        // cases.
        const auto id = NewAccount("refused-" + std::to_string(++n));
        ASSERT_EQ(S().MoveChips(id, 400, Grant, "start", NOW).outcome, Moved);
        ASSERT_EQ(S().MoveChips(id, 100, DailyReward, "day-1", NOW).outcome, Moved);
        const auto target = c.unknownAccount ? std::string("nobody") : id;
        const auto before = S().Ledger(id);
        const auto move = S().MoveChips(target, c.amount, c.reason, c.reference, NOW + 1);
        EXPECT_EQ(move.outcome, c.outcome);
        // A refusal reports the balance as it stands, 500, and an unknown account reports 0.
        EXPECT_EQ(move.balance, c.unknownAccount ? 0 : 500);
        EXPECT_EQ(S().Ledger(id), before);
        EXPECT_EQ(Balance(id), 500);
        // The refused move must not create the account it named.
        EXPECT_TRUE(S().Ledger("nobody").empty());
        EXPECT_FALSE(S().Account("nobody"));
    }
}

// The chips move only with a reason: a statistics write naming them is refused whole.
TEST_P(LedgerTest, AStatisticsWriteNamingTheChipsWritesNothingAtAll) {
    const auto id = NewAccount("writer");
    ASSERT_EQ(S().MoveChips(id, 300, ChipReason::Grant, "", NOW).outcome, ChipMoveOutcome::Moved);
    const auto before = S().Ledger(id);
    // The refusal hangs on the name, not the value: a large number, zero and a negative one are
    // all turned away.
    for (const std::int64_t value : {std::int64_t{2147483647}, std::int64_t{0}, std::int64_t{-1}}) {
        SCOPED_TRACE(value);
        // "Wins" is listed first, so a write that stopped halfway at the chips would leave it
        // behind.
        EXPECT_THROW(S().UpdateStatistics(id, {{"Wins", 4}, {CHIPS_STATISTIC, value}}, NOW),
                     std::invalid_argument);
        EXPECT_EQ(S().Ledger(id), before);
        EXPECT_EQ(Balance(id), 300);
        // The one statistic left is the chips themselves, from the grant.
        EXPECT_EQ(S().Statistics(id).size(), 1u) << "the other statistic of the write stayed out";
    }
}

// A device's own balance becomes an account's once, and only while the account has no chips.
TEST_P(LedgerTest, ADevicesBalanceIsTakenOnceAndOnlyByAnAccountAtZero) {
    struct Case {
        const char* what;
        std::int64_t start;  // granted first; below 0: a device's balance of -start taken first
        bool played;         // then chips in and out again, down to 0
        bool unknownAccount;
        DeviceBalanceOutcome outcome;
        std::int64_t balance;
    };
    using enum DeviceBalanceOutcome;
    // The last two outcomes before the unknown account show that an earlier claim decides first:
    // with 5000 chips still there the answer is AlreadyTaken rather than AccountHasChips, and
    // being back at 0 doesn't open the claim again.
    const Case cases[] = {
        {"a new account", 0, false, false, Taken, 5000},
        {"an account back at 0 after play", 0, true, false, Taken, 5000},
        {"an account with chips", 800, false, false, AccountHasChips, 800},
        {"a second claim", -5000, false, false, AlreadyTaken, 5000},
        {"a second claim after losing it all", -5000, true, false, AlreadyTaken, 0},
        {"an unknown account", 0, false, true, UnknownAccount, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto id = NewAccount("device-" + std::to_string(++n));
        if (c.start > 0) S().MoveChips(id, c.start, ChipReason::Grant, "", NOW);
        // A negative start means a first claim of that size: -5000 claims 5000, with the
        // device-balance row that goes with it.
        if (c.start < 0) {
            ASSERT_EQ(S().ClaimDeviceBalance(id, -c.start, NOW).outcome, Taken);
        }
        if (c.played) {
            S().MoveChips(id, 300, ChipReason::CashOut, "", NOW);
            // Takes out whatever is there, 300 or 5300 depending on the start. The chips are the
            // account's only statistic, so index 0 is the balance.
            S().MoveChips(id, -S().Statistics(id)[0].value, ChipReason::BuyIn, "", NOW);
        }
        // Read after the preparation, so the comparison below sees only what the claim under test
        // did.
        const auto before = S().Ledger(id);
        const auto claim = S().ClaimDeviceBalance(c.unknownAccount ? "nobody" : id, 5000, NOW + 1);
        // An account that keeps its chips reports its own balance, 800, not the 5000 offered.
        EXPECT_EQ(claim, (DeviceBalanceClaim{c.outcome, c.balance}));
        if (c.outcome == Taken) {
            ASSERT_EQ(S().Ledger(id).size(), before.size() + 1);
            const auto row = S().Ledger(id).back();
            EXPECT_EQ(std::tie(row.amount, row.reason, row.reference, row.time),
                      std::make_tuple(5000, "device-balance", "first-sign-in", NOW + 1));
        } else {
            EXPECT_EQ(S().Ledger(id), before);
        }
        ExpectRowsAddUp(id);
        EXPECT_FALSE(S().Account("nobody"));
    }
    // Chips outside what a balance holds are our own mistake.
    const auto id = NewAccount("device-range");
    // Out-of-range amounts throw instead of returning an outcome. 0 and MAX_CHIPS + 1 are the
    // values next to the accepted range.
    EXPECT_THROW(S().ClaimDeviceBalance(id, 0, NOW), std::invalid_argument);
    EXPECT_THROW(S().ClaimDeviceBalance(id, MAX_CHIPS + 1, NOW), std::invalid_argument);
    EXPECT_TRUE(S().Ledger(id).empty());
}

// Several threads, each with its own claim of the same (account, reason, reference): on
// PostgreSQL each on a connection of its own, as on nodes of their own.
TEST_P(LedgerTest, ParallelIdenticalClaimsCreditOnce) {
    struct Claim {
        const char* what;
        // Called from several threads at once, so a claim must touch nothing shared but the
        // storage.
        std::function<bool(Storage&, const std::string&)> claim;  // true: it credited
    };
    const Claim claims[] = {
        {"a daily reward",
         [](Storage& s, const std::string& id) {
             return s.MoveChips(id, 500, ChipReason::DailyReward, "day-19675", NOW).outcome ==
                    ChipMoveOutcome::Moved;
         }},
        {"a purchase",
         [](Storage& s, const std::string& id) {
             return s.RedeemPurchase(id, "standin", "t-9", "p", 500, NOW).outcome ==
                    RedeemOutcome::Credited;
         }},
        {"a device's balance",
         [](Storage& s, const std::string& id) {
             return s.ClaimDeviceBalance(id, 500, NOW).outcome == DeviceBalanceOutcome::Taken;
         }},
    };
    int n = 0;
    for (const auto& c : claims) {
        SCOPED_TRACE(c.what);
        const auto id = NewAccount("claimer-" + std::to_string(++n));
        // Ints, not bools: std::vector<bool> packs its elements into shared words, and threads
        // writing neighbouring ones would race.
        std::vector<int> credited(8);
        std::vector<std::thread> threads;
        // i is captured by value because the loop changes it while threads run. The rest is by
        // reference, which holds because all threads are joined before these variables go out of
        // scope.
        for (std::size_t i = 0; i < credited.size(); ++i)
            threads.emplace_back([&, i] { credited[i] = c.claim(S(), id); });
        for (auto& t : threads) t.join();
        // Which thread wins is open; that exactly one does is the rule. Eight credits would have
        // made the balance 4000.
        EXPECT_EQ(std::count(credited.begin(), credited.end(), 1), 1);
        EXPECT_EQ(Balance(id), 500);
        EXPECT_EQ(S().Ledger(id).size(), 1u);
        ExpectRowsAddUp(id);
    }
}

// Sixteen debits of 100 compete for 1000 chips, so ten succeed and six are refused in whatever
// order they run. Reading the balance and writing it have to be one step, or two threads could
// spend the same chips.
TEST_P(LedgerTest, ParallelDebitsNeverTakeABalanceBelowZero) {
    const auto id = NewAccount("debits");
    ASSERT_EQ(S().MoveChips(id, 1000, ChipReason::Grant, "start", NOW).outcome,
              ChipMoveOutcome::Moved);
    std::vector<ChipMoveOutcome> outcomes(16);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread uses a reference of its own, so a refusal can only come from the
            // balance, and writes its own element, so no lock is needed.
            outcomes[i] =
                S().MoveChips(id, -100, ChipReason::BuyIn, "seat-" + std::to_string(i), NOW)
                    .outcome;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ChipMoveOutcome::Moved), 10);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ChipMoveOutcome::OverBalance), 6);
    EXPECT_EQ(Balance(id), 0);
    // The starting grant and the ten debits that went through; the six refused ones leave no row.
    EXPECT_EQ(S().Ledger(id).size(), 11u);
    ExpectRowsAddUp(id);
}

// Every test above runs once per engine, with the engine's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, LedgerTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         EngineParamName);

}  // namespace
